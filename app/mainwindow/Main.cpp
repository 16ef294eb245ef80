#include "app/mainwindow/Main.h"

#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "platform/WindowEndpoint.h"

namespace vexil {
namespace {

std::string Flag(bool value) {
  return value ? "True" : "False";
}

}  // namespace

TfMain::TfMain(ISyncFormController* Controller) : TSyncForm(Controller) {
  setObjectName("TfMain");
  setWindowTitle("Vexil");
}

TfMain::~TfMain() {
  if (busWindow_ != 0) Bus().DestroyWindow(busWindow_);
}

void TfMain::OnCreate() {
  try {
    busWindow_ = Bus().CreateWindow(
        MainLoop(), [](Message& message) { return MainController().WindowProc(message); });
    SetHandle(busWindow_);
    CreateDesktop();
    if (!MainController().OnFormCreate(this)) return;
    endpoint_ = WindowEndpoint::Listen("TfMain", busWindow_);
    if (!endpoint_ && gLog.Get())
      Log().AddText("The main window's endpoint is not open", "TfMain.FormCreate");
  } catch (...) {
    if (gLog.Get()) LogCaught("TfMain.FormCreate");
  }
}

void TfMain::OnDestroy() {
  endpoint_.reset();
}

void TfMain::OnShow() {
  MainController().OnFormShow();
}

void TfMain::SetTranslation() {
  setWindowTitle("Vexil");
  Record("SetTranslation()");
}

void TfMain::SetFolderStatusTimerEnabled(bool Value) {
  Record("SetFolderStatusTimerEnabled(" + Flag(Value) + ")");
}

void TfMain::SetActiveStatusTimerEnabled(bool Value) {
  Record("SetActiveStatusTimerEnabled(" + Flag(Value) + ")");
}

void TfMain::SetAvgSpeedTimerEnabled(bool Value) {
  Record("SetAvgSpeedTimerEnabled(" + Flag(Value) + ")");
}

void TfMain::SetSiteHistoryTimerInterval(int Ms) {
  Record("SetSiteHistoryTimerInterval(" + std::to_string(Ms) + ")");
}

void TfMain::SetSiteHistoryTimerEnabled(bool Value) {
  Record("SetSiteHistoryTimerEnabled(" + Flag(Value) + ")");
}

void TfMain::SetExpandFreeSpaceVisible(bool Value) {
  Record("SetExpandFreeSpaceVisible(" + Flag(Value) + ")");
}

void TfMain::ShowAccountStatus(bool AJoined) {
  Record("ShowAccountStatus(" + Flag(AJoined) + ")");
}

void TfMain::FillSpaceBar(bool AToShow) {
  Record("FillSpaceBar(" + Flag(AToShow) + ")");
}

void RegisterMainFormClass() {
  TSyncFormClasses::Register("TfMain", [](ISyncFormController* creator) -> ISyncForm* {
    return creator ? TSyncForm::Make<TfMain>(creator) : TSyncForm::Make<TfMain>();
  });
}

}  // namespace vexil
