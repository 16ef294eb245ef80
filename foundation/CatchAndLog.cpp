/*
 * Writes the exception being handled to the program's log or, while there is none, to the platform
 * log.
 */
#include "foundation/CatchAndLog.h"

#include <exception>

#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "platform/PlatformLog.h"

namespace vexil {

void LogCurrentException(const std::string& context, const std::string& addOn) noexcept {
  try {
    if (TLog* log = gLog.Get()) {
      log->AddCurrentException(context, addOn);
      return;
    }
    try {
      // Rethrown only to sort it by type; outside a catch handler this would end the program.
      throw;
    } catch (const TEmptyException&) {
      // A silent abort is never logged.
    } catch (const std::exception& e) {
      PlatformLog(context, e.what() + addOn);
    } catch (...) {
      PlatformLog(context, "unknown exception" + addOn);
    }
  } catch (...) {
  }
}

}  // namespace vexil
