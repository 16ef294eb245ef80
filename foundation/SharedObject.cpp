#include "foundation/SharedObject.h"

#include <cassert>

namespace vexil {

// A new reference comes from a holder's own, so it needs no ordering: the
// holder's accesses are ordered by its own Free.
void TSharedObject::AddRef() {
  FRefCount.fetch_add(1, std::memory_order_relaxed);
}

// Each Free releases what its holder wrote; the last one acquires all of it
// before the object is destroyed.
void TSharedObject::Free() {
  const int before = FRefCount.fetch_sub(1, std::memory_order_acq_rel);
  assert(before > 0 && "TSharedObject freed more often than it was referenced");
  if (before == 1) {
    delete this;
  }
}

}  // namespace vexil
