#include "foundation/CatchAndLog.h"

#include <exception>

#include "platform/PlatformLog.h"

namespace vexil {

void LogCurrentException(const std::string& context, const std::string& addOn) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      PlatformLog(context, e.what() + addOn);
    }
  } catch (...) {
  }
}

}  // namespace vexil
