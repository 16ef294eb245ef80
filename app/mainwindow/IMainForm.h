#pragma once

#include "app/forms/SyncFormController.h"

namespace vexil {

// The main window as its controller reaches it. Main thread. The window's
// preference, status and tray-menu controls are added with their pages;
// until then the window keeps what it was asked (see TfMain).
class IMainForm : public virtual ISyncForm {
 public:
  // Timers.
  virtual void SetFolderStatusTimerEnabled(bool Value) = 0;
  virtual void SetActiveStatusTimerEnabled(bool Value) = 0;
  virtual void SetAvgSpeedTimerEnabled(bool Value) = 0;
  virtual void SetSiteHistoryTimerInterval(int Ms) = 0;
  virtual void SetSiteHistoryTimerEnabled(bool Value) = 0;
  // Account page.
  virtual void SetExpandFreeSpaceVisible(bool Value) = 0;
  virtual void ShowAccountStatus(bool AJoined) = 0;
  // Whole window.
  virtual void FillSpaceBar(bool AToShow) = 0;
};

}  // namespace vexil
