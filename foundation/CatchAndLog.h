#pragma once

#include <string>
#include <utility>

namespace vexil {

// Logs the exception being handled under `context`; never raises.
void LogCurrentException(const std::string& context, const std::string& addOn = "") noexcept;

// The rule of the stateless helpers: run `body`, and when it raises, log the
// exception under `context` and answer `neutral` instead.
template <class R, class F>
R CatchAndLog(const char* context, R neutral, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    LogCurrentException(context);
    return neutral;
  }
}

}  // namespace vexil
