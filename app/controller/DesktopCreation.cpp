#include "app/controller/DesktopCreation.h"

#include <memory>

#include "app/controller/DesktopOperations.h"
#include "app/controller/MainController.h"
#include "app/stats/SyncTester.h"
#include "database/DB.h"
#include "foundation/AppRegistry.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcCredentials.h"
#include "model/SyncController.h"
#include "platform/Thread.h"
#include "serverapi/Account.h"
#include "serverapi/ConnectionGate.h"
#include "sync/SizeManager.h"

namespace vexil {
namespace {

// The main window shows the sign-in state; a worker's change is handed to
// the main thread. Nothing to show before the controller exists.
void ShowAccountStatus(bool joined) {
  if (!MainControllerExists()) return;
  Synchronize([joined] {
    if (MainControllerExists()) MainController().ShowAccountStatus(joined);
  });
}

// The test interface's event writer exists only in the program's run.
void SendTestEvent(const std::string& Msg) {
  if (const auto tester = gSyncTester.Get()) tester->SendEvent(Msg);
}

// While linked, a database error of any thread reaches the main controller,
// which unlinks when the per-user database is broken.
void SetDBErrorHandler(bool install) {
  const auto db = GlobalDB();
  if (!db) return;
  if (!install) {
    db->SetDBErrorHandler(nullptr);
    return;
  }
  db->SetDBErrorHandler([](int code, const std::string& text, const std::string& query) {
    if (MainControllerExists()) MainController().OnDBError(code, text, query);
  });
}

void InstallServices(TDesktopServices& services) {
  services.StatusThatApplies.Set(AppStatusThatApplies);
  services.SetDBErrorHandler.Set(SetDBErrorHandler);
  services.SetPausedFlag.Set(SetPausedFlag);
  services.ShowAccountStatus.Set(ShowAccountStatus);
  services.SendTestEvent.Set(SendTestEvent);
}

}  // namespace

std::string SignUpParam(const TDesktop& desktop) {
  const std::string version = VersionTag(desktop.Version);
  if (desktop.Registry && desktop.Registry->GetSourceInStat()) {
    return "!!!sync_" + desktop.Registry->GetInstallSource() + version + "!!:";
  }
  return "!!!sync" + version + "!!:";
}

TApplicationStatus AppStatusThatApplies() {
  const TApplicationStatus gate = GateStatusThatApplies();
  if (gate != TApplicationStatus::asNormal) return gate;
  return IsAppFreeSpacePaused() ? TApplicationStatus::asLowFreeSpace : TApplicationStatus::asNormal;
}

void CreateDesktop() {
  gDesktop.Set(std::make_unique<TDesktop>());
  TDesktop& desktop = Desktop();
  const auto controller = InterfaceController();
  ReadHostOverride(desktop, ExeFolder());
  desktop.wsdlType = TWSDLType::wtJax;
  desktop.OSType = TInterfaceController::GetOSVersion();
  desktop.volumeSN = controller->GetVolumeSN(ExeFolder());
  desktop.volumeSNMD5 = TMyProc::GetStringMD5(desktop.volumeSN);
  desktop.Registry = controller->CreateRegistryInstance();
  desktop.Fonts = controller->CreateFontsInstance();
  desktop.signUpParam = SignUpParam(desktop);
  InstallServices(desktop.Services);
  Account().LimitStatus->StartCheckLimitStatusThread();
}

}  // namespace vexil
