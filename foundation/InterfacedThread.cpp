/*
 * Gives up one reference; the count is returned from a local because the object may be gone.
 */
#include "foundation/InterfacedThread.h"

namespace vexil {

int TInterfacedThread::_Release() {
  const int count = FRefCount.fetch_sub(1) - 1;
  if (count == 0) {
    delete this;
  }
  return count;
}

}  // namespace vexil
