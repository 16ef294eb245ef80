// The program's build of the wrapper reports to the program's log; the shell
// extension's build does not compile this file.
#include "database/LumoSqlBuild.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"

namespace vexil::lumo {

void LogText(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddText(text, "<no>", false);
}

void LogDbg(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddDbgText(text);
}

void LogError(const std::string& context, const std::string& message) {
  if (TLog* log = gLog.Get()) log->AddException(context, TDBException(message));
}

void LogCurrent(const std::string& context) noexcept {
  LogCurrentException(context);
}

}  // namespace vexil::lumo
