// The proxy check of new settings from the preferences: a test thread per
// request, the newest one's end taking the settings over or switching the
// proxy off.
#include "app/controller/CheckProxyThread.h"
#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "app/mainwindow/IMainForm.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"

namespace vexil {

void TMainController::CheckProxyOptions(const TProxyOptions& AProxy) {
  try {
    const TProxyOptions copy = AProxy;
    CancelCheckingProxyOptions();
    auto* thread = new TCheckProxyThread;
    newestProxyCheck_ = thread->State();
    thread->ProxyOpt = copy;
    const std::weak_ptr<bool> alive = alive_;
    thread->OnTerminate = [this, alive](TThread& ended) {
      if (alive.lock()) OnCheckProxyOptionsTerminate(ended);
    };
    thread->Start();
  } catch (...) {
    LogAt("TMainController.CheckProxyOptions");
  }
}

void TMainController::CancelCheckingProxyOptions() {
  try {
    if (newestProxyCheck_) newestProxyCheck_->Terminate();
  } catch (...) {
    // Nothing to cancel any more.
  }
}

void TMainController::OnCheckProxyOptionsTerminate(TThread& Sender) {
  try {
    const auto* check = dynamic_cast<const TCheckProxyThread*>(&Sender);
    if (check != nullptr && !check->Aborted) TakeProxyCheckResult(*check);
  } catch (...) {
    LogAt("TMainController.OnCheckProxyOptionsTerminate");
  }
  // Only the newest test's end lets go of it, so the reference never
  // outlives the test it names.
  if (newestProxyCheck_ == Sender.State()) newestProxyCheck_.reset();
}

void TMainController::TakeProxyCheckResult(const TCheckProxyThread& Check) {
  TUserOptions& options = UserOptions();
  if (!Check.ResultText.empty()) {
    // The edits keep what was typed; only the switch goes off.
    if (auto* form = dynamic_cast<IMainForm*>(CurrentSyncForm())) form->SetUseProxyChecked(false);
    options.Proxy.UseProxy = false;
    if (!CheckExit(false, true)) SetError(Check.ResultText, htError);
  } else {
    options.Proxy = Check.ProxyOpt;
  }
  options.Save();
  proxyChanged = false;
  // Pooled API objects take the settings each time they are handed out;
  // the sync controller's two long-lived ones are told now.
  if (TSync* sync = gSync.Get()) {
    if (sync->HistoryMyWeb) ApplyMyWebSettings(sync->HistoryMyWeb.get());
    if (sync->FinishMyWeb) ApplyMyWebSettings(sync->FinishMyWeb.get());
  }
}

}  // namespace vexil
