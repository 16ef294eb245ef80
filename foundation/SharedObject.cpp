#include "foundation/SharedObject.h"

#include <cassert>

namespace vexil {

void TSharedObject::AddRef() {
  const std::lock_guard<std::mutex> guard(FLock);
  FRefCount.fetch_add(1, std::memory_order_acq_rel);
}

// The count changes under FLock so that a Free of one holder and an AddRef
// of another are serialized. The mutex is let go before the object is
// destroyed: once the count is 0 no holder is left to take it.
void TSharedObject::Free() {
  bool last = false;
  {
    const std::lock_guard<std::mutex> guard(FLock);
    const int before = FRefCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "TSharedObject freed more often than it was referenced");
    last = before == 1;
  }
  if (last) {
    delete this;
  }
}

}  // namespace vexil
