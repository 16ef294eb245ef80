#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/forms/SyncForm.h"
#include "app/mainwindow/IMainForm.h"

namespace vexil {

class WindowEndpoint;
class WindowTimer;

// The hidden main window (class "TfMain", caption "Vexil"): the mailbox of
// the user interface. Its create handler makes the application state and runs
// the controller's start-up; as the first instance it then owns its window
// on the message bus and the endpoint through which other processes find and
// address it. Main thread.
class TfMain : public TSyncForm, public IMainForm {
 public:
  explicit TfMain(ISyncFormController* Controller);
  ~TfMain() override;

  void OnCreate() override;
  void OnDestroy() override;
  void OnShow() override;

  // The calls of the operations whose controls the window does not have yet,
  // each as "Name(arguments)".
  const std::vector<std::string>& Calls() const { return calls_; }

  void SetTranslation() override;
  void SetFolderStatusTimerEnabled(bool Value) override;
  void SetActiveStatusTimerEnabled(bool Value) override;
  void SetAvgSpeedTimerEnabled(bool Value) override;
  void SetSiteHistoryTimerInterval(int Ms) override;
  void SetSiteHistoryTimerEnabled(bool Value) override;
  void SetExpandFreeSpaceVisible(bool Value) override;
  void ShowAccountStatus(bool AJoined) override;
  void FillSpaceBar(bool AToShow) override;

 private:
  enum TTimerId : WParam { kFolderStatus = 1, kActiveStatus, kAvgSpeed, kSiteHistory };
  void Record(const std::string& call) { calls_.push_back(call); }
  void MakeTimers();
  WindowTimer* Timer(TTimerId id) const;
  // The tick of a timer goes to its controller handler.
  void OnTimer(WParam id);
  std::vector<std::string> calls_;
  std::vector<std::unique_ptr<WindowTimer>> timers_;
  WindowHandle busWindow_ = 0;
  std::unique_ptr<WindowEndpoint> endpoint_;
};

// Makes "TfMain" a window class the controllers can create.
void RegisterMainFormClass();

}  // namespace vexil
