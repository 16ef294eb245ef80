#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/SyncFormController.h"
#include "app/tray/TrayWinForm.h"
#include "app/tray/TrayWinLayout.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyCriticalSection.h"
#include "foundation/SharedObject.h"
#include "model/SyncHistoryRow.h"
#include "platform/Thread.h"

namespace vexil {

class ICorvaneTrayIcon;
class TSyncTask;

// The recent files the tray window shows: up to three records of the sync
// history's recent updates, newest first, each slot holding one share of its
// record. Written by the refresh thread under the writer lock, read by the
// window under the reader lock; a holder that takes both takes the history's
// list first. Shared by the controller and its threads, so a thread that
// outlives the controller still has it.
struct TTrayWinLastTasks {
  static constexpr int kSlots = 3;

  ~TTrayWinLastTasks();
  // Gives back the shares of the three slots (writer lock).
  void Clear();

  std::array<TSyncHistoryTask*, kSlots> Tasks{};
  std::atomic<bool> Exists{false};  // the recent updates were not empty
  TMyCriticalSection CS;
};

// Refills the recent files from the sync history's recent updates: the
// newest existing files, at most three, never folders. Does nothing while
// the program stops or nobody is signed in. Frees itself; counted as
// LastUpdatedFiles while it exists. Failures are logged under
// "TLastUpdatedFilesThread.Execute".
class TLastUpdatedFilesThread : public TThread {
 public:
  explicit TLastUpdatedFilesThread(std::shared_ptr<TTrayWinLastTasks> Owner);

 protected:
  void Execute() override;

 private:
  std::shared_ptr<TTrayWinLastTasks> Owner;
  TThreadCounter counter_{&TThreadCount::LastUpdatedFiles};
};

// Finds the synced file of a recent record for its Share button: only a
// record still among the recent updates, by its name and folder. Frees
// itself; the end handler reads FoundTask (nil: none).
class TShareTaskThread : public TThread {
 public:
  explicit TShareTaskThread(TOwnedRef<TSyncHistoryTask> Task);
  ~TShareTaskThread() override;

  TOwnedRef<TSyncHistoryTask> Task;
  TOwnedRef<TSyncTask> FoundTask;

 protected:
  void Execute() override;
};

// One row of the tray window as its controller gives it: a share of the
// record, its texts before they are fitted, and its file-type picture (the
// index into the file-icon list).
struct TTrayWinRow {
  TOwnedRef<TSyncHistoryTask> Task;
  std::string Title;
  std::string Description;
  int FileIcon = 0;
};

// The controller of the tray window (window class "TfTrayWin"): one for the
// run (TrayWinController()). The tray icon registers itself here while it
// exists; the window is made on demand when its class is registered, and
// freed when it closes. It keeps the recent files between windows, asks for
// them again when they change (at most one refresh each 2 s, never two at
// once), and carries out the window's clicks through the main controller.
// Main thread, except FormHandle (any thread). Every operation logs its
// failure under its own name and leaves the window usable.
class TTrayWinController : public TSyncFormController {
 public:
  static constexpr int kRows = TTrayWinLastTasks::kSlots;

  TTrayWinController();
  ~TTrayWinController() override;

  std::string GetFormClass() override { return kTrayWinForm; }
  // Log the window's coming and going.
  void AttachForm(ISyncForm* AForm) override;
  void DetachForm(ISyncForm* AForm) override;
  // The attached window; nil without one. EInvalidCast "TTrayWinController.
  // GetTrayForm fail" for a window that is no tray window.
  ITrayWinForm* Form();

  void SetTray(ICorvaneTrayIcon* Value) { _Tray = Value; }
  ICorvaneTrayIcon* Tray() const { return _Tray; }

  // Makes the window when none is attached; nothing while no window class
  // "TfTrayWin" is registered.
  void InitTrayWinForm();
  // The greeting: "<NiceDay>, <the account's name>" while signed in with a
  // named account, else the greeting alone; only with a window.
  void SetNiceDay();

  // The window's events. Creation starts a refresh at once.
  void OnFormCreate(ITrayWinForm* AForm);
  // Placed beside the tray icon, with the main controller's tray status.
  void OnFormShow();
  TCloseAction OnFormClose() { return caFree; }
  // The window's messages: the language (texts, layout, then a refresh),
  // its close request and the program's loss of activation (close), the
  // status and the recent files changed. 0 for any other.
  LResult WindowProc(Message& AMessage);

  // A refresh request: forced, a refresh thread starts now; otherwise the
  // request is noted and the window's 2-second timer switched on.
  void StartGetLastUpdatedFiles(bool AForceUpdate);
  // The timer's tick: starts a refresh unless one runs; a request that came
  // meanwhile switches the timer on again.
  void OnUpdateTimer();
  void GetLastUpdatedFilesProc();
  void OnUpdatedFilesProcTerminate();
  // Gives back the recent files' shares.
  void ClearLastTasks();
  // "<how long ago>, <size>" of a live record; empty for none.
  std::string GetItemDescription(const TSyncHistoryTask* ATask);
  void OnStatusUpdate();
  void OnUpdateLastFiles();

  // The rows to show now: the recent files that are live files still on
  // disk, in slot order, each with a share of its record.
  std::vector<TTrayWinRow> ShownRows();
  // The texts of a record a row shows, for the 30-second rewrite; false
  // when the record died or its file went.
  bool RowTexts(const TSyncHistoryTask* ATask, std::string& ATitle, std::string& ADescription);
  bool LastTasksExists() const { return FLastTasks->Exists.load(); }
  // A share of the record in a slot (0..2), nil when empty.
  TOwnedRef<TSyncHistoryTask> LastTask(int ASlot);

  // The window's clicks. A row opens the file manager on its file while
  // the record is still among the recent updates.
  void OnRowClick(const TSyncHistoryTask* ATask);
  // Share: finds the synced file on a thread, then opens its sharing window.
  void OnbShareClick(const TSyncHistoryTask* ATask);
  void OnShareTaskProcTerminate(TShareTaskThread& Sender);
  void OnStatusClick(TTrayWinLayout::TStatusClick AClick);
  void OnAccClick();
  void OnFolderClick();
  void OnOtherTasksClick();
  // The tray-menu button: the tray menu is prepared from the status
  // summary, then popped up at X, Y.
  void OnOthersClick(int X, int Y);
  void OnbOtherClick(int X, int Y);

  // Set (1) while a refresh was asked for that the timer has not served.
  std::atomic<int> UpdateFilesListFlag{0};

 private:
  ICorvaneTrayIcon* _Tray = nullptr;
  std::shared_ptr<TTrayWinLastTasks> FLastTasks;
};

// The one tray-window controller, made on first use.
TTrayWinController& TrayWinController();
// The controller when it exists; never makes one.
TTrayWinController* TrayWinControllerIfMade();
void FreeTrayWinController() noexcept;

}  // namespace vexil
