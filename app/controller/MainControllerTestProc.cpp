// The main controller's part of the file-based test interface.
#include "app/controller/MainController.h"
#include "app/stats/SyncTestCommand.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/UserOptions.h"

namespace vexil {

void TMainController::OnTestProc(const std::string& Cmd) {
  namespace command = SyncTestCommand;
  try {
    // Only the word that LoggedWord picks is written to the log, not the command with its
    // arguments.
    Log().AddText(command::LoggedWord(Cmd), "SyncTester", false);
    switch (command::KindOf(Cmd)) {
      case command::TKind::Unjoin:
        // Unlinks without the question that OnUnlinkClick asks first.
        DoUnlink(false);
        break;
      case command::TKind::CloseApp:
        SyncExit();
        break;
      case command::TKind::Login:
        command::ApplyLoginEntries(command::LoginEntries(Cmd), FCmdParams);
        // This must follow ApplyLoginEntries, because it reads the desktop's parameters from the
        // FCmdParams that the entries were just applied to.
        LoadParamStr(FCmdParams, Desktop().Params);
        UserOptions().Load();
        break;
      case command::TKind::None:
        break;
    }
  } catch (...) {
    if (gLog.Get()) LogCaught("TMainController.OnTestProc");
  }
}

}  // namespace vexil
