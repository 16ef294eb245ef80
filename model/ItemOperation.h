#pragma once

#include <utility>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"

namespace vexil {

// The failure rule of the synced item's operations: anything `body` raises
// is logged under `context` (silent exceptions not) and answers `neutral`,
// except a database error, which was logged where it arose and goes on to
// the caller, so that the caller's transaction fails as a whole.
template <class R, class F>
R ItemOperation(const char* context, R neutral, F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (const TDBException&) {
    throw;
  } catch (...) {
    LogCurrentException(context);
    return neutral;
  }
}

}  // namespace vexil
