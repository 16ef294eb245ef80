/*
 * Runs the tray window for its form: fills the list of recently synced files, shows the status and
 * passes clicks on to the main controller. StartGetLastUpdatedFiles starts a
 * TLastUpdatedFilesThread at once or arms the form's timer. The thread writes its result into the
 * shared TTrayWinLastTasks under its lock; when it ends, the form is told to reload and can read
 * the rows through ShownRows. History records are reference counted, and code that keeps one
 * beyond a lock holds a reference of its own.
 */
#include "app/tray/TrayWinController.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/controller/MainController.h"
#include "app/controller/RecentFiles.h"
#include "database/SyncListLookups.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/FileTypes.h"
#include "foundation/InterfaceController.h"
#include "foundation/LazySingleton.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "serverapi/Account.h"
#include "sync/SyncHistory.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// The tray window's own close request (to its window only).
constexpr std::uint32_t WM_CLOSE_TRAY_WIN = WM_USER + 202;

TLazySingleton<TTrayWinController>& ControllerSlot() {
  static TLazySingleton<TTrayWinController> controller;
  return controller;
}

// Runs work and turns an exception into a log entry under context, so that it does not leave a
// window message or a thread's end handler. A return inside work leaves only the lambda, not the
// method around it.
template <class F>
void Guarded(const char* context, F&& work) {
  try {
    work();
  } catch (...) {
    LogCaught(context);
  }
}

// Takes a counted reference and hands it to the returned owner, so the task stays alive after the
// list it came from drops it.
TOwnedRef<TSyncHistoryTask> ShareOf(TSyncHistoryTask* task) {
  TSyncHistoryTask* held = nullptr;
  task->CreateRef(held);
  return TOwnedRef<TSyncHistoryTask>(held);
}

// A file of the history whose file is still on disk.
bool FileStillThere(const TSyncHistoryTask& task) {
  // With the error code, a path that cannot be examined counts as not there instead of throwing.
  std::error_code ec;
  return task.isFile && fs::is_regular_file(TMyProc::ToPath(task.directory, task.name), ec);
}

// A record is written when a change is taken up, before its file went to
// or came from the service: the file counts as recently synced only once
// its synced item is in sync (the service confirmed it), so a file whose
// upload fails or still runs is not listed.
bool ServiceHasIt(const TSyncHistoryTask& task) {
  const TOwnedRef<TSyncTask> item =
      GetSTask(Sync().List, task.name, task.directory, true, TSyncAnalysisType::satBoth, true);
  return item && item->Status == TSyncTaskStatus::stsSynced;
}

// How many of the newest files still on disk are looked up for the rows.
constexpr std::size_t kCandidates = 30;

// Asks the list of live objects about the pointer, so callers can test it before they read through
// it. Without that list any non-null pointer passes.
bool Alive(const TSyncHistoryTask* task) {
  const TCheckObjectListEx* live = gCheckObjectList.Get();
  return task != nullptr && (live == nullptr || live->CheckObject(task));
}

// Answers 0 when the file types are not loaded or do not know the extension.
int FileIconOf(const std::string& name) {
  const TFileTypesList* types = gFileTypesList.Get();
  const TFileType* type = types ? types->GetTypeByExt(ExtractFileExt(name)) : nullptr;
  return type ? type->TrayFileIcon : 0;
}

}  // namespace

// Takes no lock: the controller and its threads share the object, so it ends only when none of
// them holds it.
TTrayWinLastTasks::~TTrayWinLastTasks() {
  for (TSyncHistoryTask*& task : Tasks) {
    if (task != nullptr) task->Free();
    task = nullptr;
  }
}

void TTrayWinLastTasks::Clear() {
  const TScopedLock writing(CS, TLockType::ltLockForWrite);
  for (TSyncHistoryTask*& task : Tasks) {
    if (task != nullptr) task->Free();
    task = nullptr;
  }
}

// Shares ownership of the slots, so they outlive a controller that is freed while the thread runs.
TLastUpdatedFilesThread::TLastUpdatedFilesThread(std::shared_ptr<TTrayWinLastTasks> Owner)
    : Owner(std::move(Owner)) {
  SetFreeOnTerminate(true);
}

void TLastUpdatedFilesThread::Execute() {
  try {
    if (Terminated() || CheckExit(false, true)) return;
    // The newest files still on disk, each held, so that their synced items
    // are looked up with the list's lock released: a writer of the list may
    // wait for the lock inside a transaction that the look-up waits for.
    std::vector<TOwnedRef<TSyncHistoryTask>> candidates;
    bool exists = false;
    {
      TSyncHistoryList& recent = SyncHistory()->LastUpdates;
      const TListLock<TSyncHistoryList> reading(recent, TLockType::ltLockForRead, "LastUpdates");
      // Walks from the end, where the newest records are, until 30 files are held; an empty list
      // starts at -1 and is skipped.
      for (int i = recent.Count() - 1; i >= 0 && candidates.size() < kCandidates; --i) {
        TSyncHistoryTask* task = recent.GetItems(i);
        if (task != nullptr && FileStillThere(*task)) candidates.push_back(ShareOf(task));
      }
      // True even when no record passes the tests, which tells an empty history from one with
      // nothing to show.
      exists = recent.Count() > 0;
    }
    std::vector<TOwnedRef<TSyncHistoryTask>> shown;
    for (TOwnedRef<TSyncHistoryTask>& task : candidates) {
      if (shown.size() >= static_cast<std::size_t>(TTrayWinLastTasks::kSlots)) break;
      if (Terminated() || CheckExit(false, true)) return;
      if (ServiceHasIt(*task)) shown.push_back(std::move(task));
    }
    // Replaces the rows in one step: a reader under the same lock sees either the old set or the
    // new one. Clear locks for writing again on this thread, so the lock has to allow that.
    const TScopedLock writing(Owner->CS, TLockType::ltLockForWrite);
    Owner->Clear();
    for (std::size_t slot = 0; slot < shown.size(); ++slot)
      shown[slot]->CreateRef(Owner->Tasks[slot]);
    Owner->Exists = exists;
  } catch (const TExitException&) {
  } catch (...) {
    LogCaught("TLastUpdatedFilesThread.Execute");
  }
}

TShareTaskThread::TShareTaskThread(TOwnedRef<TSyncHistoryTask> Task) : Task(std::move(Task)) {
  SetFreeOnTerminate(true);
}

TShareTaskThread::~TShareTaskThread() = default;

// Searches away from the caller's thread and leaves the item in FoundTask for
// OnShareTaskProcTerminate. After an early return or a failure nothing is stored there, and the
// share form is not opened.
void TShareTaskThread::Execute() {
  try {
    if (Terminated() || CheckExit(false, true)) return;
    FoundTask = RecentFileItem(Task.get());
  } catch (const TExitException&) {
  } catch (...) {
    LogCaught("TShareTaskThread.Execute");
  }
}

TTrayWinController::TTrayWinController() : FLastTasks(std::make_shared<TTrayWinLastTasks>()) {}

TTrayWinController::~TTrayWinController() {
  _Tray = nullptr;
}

void TTrayWinController::AttachForm(ISyncForm* AForm) {
  TSyncFormController::AttachForm(AForm);
  if (TLog* log = gLog.Get()) log->AddDbgText("Create TrayWin form");
}

void TTrayWinController::DetachForm(ISyncForm* AForm) {
  TSyncFormController::DetachForm(AForm);
  if (TLog* log = gLog.Get()) log->AddDbgText("Destroy TrayWin form");
}

ITrayWinForm* TTrayWinController::Form() {
  return AttachedForm<ITrayWinForm>("TTrayWinController.GetTrayForm fail");
}

// Does nothing when a form exists already or no class is registered for it, so it can be called
// again.
void TTrayWinController::InitTrayWinForm() {
  Guarded("TTrayWinController.InitTrayWinForm", [&] {
    if (CurrentSyncForm() != nullptr || !TSyncFormClasses::Find(GetFormClass())) return;
    CreateSyncForm();
  });
}

void TTrayWinController::SetNiceDay() {
  Guarded("TTrayWinController.SetNiceDay", [&] {
    ITrayWinForm* form = Form();
    if (form == nullptr) return;
    const std::string greeting = TranslatedText("PopupMenus", "NiceDay");
    const TAccount* account = gAccount.Get();
    const TDesktop* desktop = gDesktop.Get();
    const std::string name = account ? account->Name.Get() : std::string();
    // The comma goes with the name, so without a name or a login the greeting stands alone.
    if (!name.empty() && desktop != nullptr && desktop->loggedIn()) {
      form->SetNiceDayText(greeting + ", ");
      form->SetNiceDayName(name);
    } else {
      form->SetNiceDayText(greeting);
      form->SetNiceDayName("");
    }
    form->AlignNiceDay();
  });
}

void TTrayWinController::OnFormCreate(ITrayWinForm* AForm) {
  Guarded("TTrayWinController.OnFormCreate", [&] {
    // The form may report itself before it is attached. The steps below reach it through the
    // controller, so it is attached first.
    if (CurrentSyncForm() != AForm) AttachForm(AForm);
    // A pending delayed request is dropped, since the forced one below covers it.
    UpdateFilesListFlag.exchange(0);
    StartGetLastUpdatedFiles(true);
  });
}

void TTrayWinController::OnFormShow() {
  Guarded("TfTrayWin.FormShow", [&] {
    ITrayWinForm* form = Form();
    if (form == nullptr) return;
    form->AlignToTray(_Tray ? _Tray->ClickRect() : TRect{});
    form->SetStatus(MainController().StatusesRec.TrayWinStatus);
  });
}

// Answers 1 for the messages it takes, also when the handler failed and was logged, and 0 for the
// rest.
LResult TTrayWinController::WindowProc(Message& AMessage) {
  switch (AMessage.msg) {
    case WM_CHANGE_LANGUAGE:
      Guarded("TfTrayWin.OnChangeLang", [&] {
        ITrayWinForm* form = Form();
        if (form == nullptr) return;
        form->SetTranslation();
        form->SetControls();
        SetNiceDay();
        StartGetLastUpdatedFiles(false);
      });
      return 1;
    case WM_CLOSE_TRAY_WIN:
    case WM_APP_DEACTIVATED:
      Guarded("TfTrayWin.Close", [&] {
        if (ISyncForm* form = CurrentSyncForm()) form->Close();
      });
      return 1;
    case WM_UPDATE_SFOLDER_STATUS:
      OnStatusUpdate();
      return 1;
    case WM_UPDATE_LAST_FILES:
      OnUpdateLastFiles();
      return 1;
    default:
      return 0;
  }
}

// A forced request starts the thread now. Otherwise the flag is set and the timer armed, and
// OnUpdateTimer does the work, so a burst of requests before one tick leads to a single look-up.
void TTrayWinController::StartGetLastUpdatedFiles(bool AForceUpdate) {
  Guarded("TTrayWinController.StartGetLastUpdatedFiles", [&] {
    if (AForceUpdate) {
      GetLastUpdatedFilesProc();
      return;
    }
    UpdateFilesListFlag.exchange(1);
    if (ITrayWinForm* form = Form()) form->SetUpdateTimerEnabled(true);
  });
}

void TTrayWinController::OnUpdateTimer() {
  Guarded("TTrayWinController.OnUpdateTimer", [&] {
    // Cleared before the work, so a request that comes in during this method sets it again and the
    // last step arms the timer once more.
    UpdateFilesListFlag.exchange(0);
    ITrayWinForm* form = Form();
    if (form == nullptr) return;
    form->SetUpdateTimerEnabled(false);
    if (gThreadCount.LastUpdatedFiles.load() == 0) GetLastUpdatedFilesProc();
    if (UpdateFilesListFlag.load() != 0) form->SetUpdateTimerEnabled(true);
  });
}

void TTrayWinController::GetLastUpdatedFilesProc() {
  Guarded("TTrayWinController.GetLastUpdatedFilesProc", [&] {
    auto* thread = new TLastUpdatedFilesThread(FLastTasks);
    // Looks the controller up again rather than capturing this, because it may have been freed
    // while the thread ran.
    thread->OnTerminate = [](TThread&) {
      if (TTrayWinController* controller = TrayWinControllerIfMade())
        controller->OnUpdatedFilesProcTerminate();
    };
    thread->Start();
  });
}

void TTrayWinController::OnUpdatedFilesProcTerminate() {
  Guarded("TTrayWinController.OnUpdatedFilesProcTerminate", [&] {
    if (ITrayWinForm* form = Form()) form->GetLastUpdatedFiles();
  });
}

void TTrayWinController::ClearLastTasks() {
  FLastTasks->Clear();
}

std::string TTrayWinController::GetItemDescription(const TSyncHistoryTask* ATask) {
  return CatchAndLog("TTrayWinController.GetItemDescription", std::string(), [&] {
    if (!Alive(ATask)) return std::string();
    return TMyProc::DateTimeAgo(ATask->TimeFinish) + ", " + TMyProc::BytesToText(ATask->size);
  });
}

void TTrayWinController::OnStatusUpdate() {
  Guarded("TfTrayWin.OnUpdateStatus", [&] {
    if (ITrayWinForm* form = Form()) form->SetStatus(MainController().StatusesRec.TrayWinStatus);
  });
}

void TTrayWinController::OnUpdateLastFiles() {
  StartGetLastUpdatedFiles(false);
}

// Builds the rows under the read lock and gives each its own reference, so they stay valid after
// the thread replaces the slots. Empty slots and files deleted since are left out, so there may be
// fewer rows than slots; after a failure the rows built so far are returned.
std::vector<TTrayWinRow> TTrayWinController::ShownRows() {
  std::vector<TTrayWinRow> rows;
  Guarded("TfTrayWin.GetLastUpdatedFiles", [&] {
    const TScopedLock reading(FLastTasks->CS, TLockType::ltLockForRead);
    for (TSyncHistoryTask* task : FLastTasks->Tasks) {
      TTrayWinRow row;
      if (!Alive(task) || !RowTexts(task, row.Title, row.Description)) continue;
      row.Task = ShareOf(task);
      row.FileIcon = FileIconOf(task->name);
      rows.push_back(std::move(row));
    }
  });
  return rows;
}

bool TTrayWinController::RowTexts(const TSyncHistoryTask* ATask, std::string& ATitle,
                                  std::string& ADescription) {
  if (!Alive(ATask) || !FileStillThere(*ATask)) return false;
  ATitle = ATask->name;
  ADescription = GetItemDescription(ATask);
  return true;
}

// Null for an empty slot. ASlot must be a valid index; the access is not guarded here, so an
// exception reaches the caller.
TOwnedRef<TSyncHistoryTask> TTrayWinController::LastTask(int ASlot) {
  const TScopedLock reading(FLastTasks->CS, TLockType::ltLockForRead);
  TSyncHistoryTask* task = FLastTasks->Tasks.at(static_cast<std::size_t>(ASlot));
  return task ? ShareOf(task) : nullptr;
}

void TTrayWinController::OnRowClick(const TSyncHistoryTask* ATask) {
  Guarded("TfTrayWin.OnTaskClick", [&] {
    if (Alive(ATask) && !CheckExit(false)) MainController().BrowseSyncTaskFolder(ATask);
  });
}

void TTrayWinController::OnbShareClick(const TSyncHistoryTask* ATask) {
  Guarded("TTrayWinController.OnbShareClick", [&] {
    if (!Alive(ATask) || CheckExit(false)) return;
    // The thread takes its own reference, as the row's task may be dropped before the search ends;
    // taking it needs the non-const pointer.
    auto* thread = new TShareTaskThread(ShareOf(const_cast<TSyncHistoryTask*>(ATask)));
    thread->OnTerminate = [](TThread& Sender) {
      if (TTrayWinController* controller = TrayWinControllerIfMade())
        controller->OnShareTaskProcTerminate(static_cast<TShareTaskThread&>(Sender));
    };
    thread->Start();
  });
}

void TTrayWinController::OnShareTaskProcTerminate(TShareTaskThread& Sender) {
  Guarded("TTrayWinController.OnShareTaskProcTerminate", [&] {
    if (Sender.FoundTask && !CheckExit(false))
      MainController().ShowFileShareForm(std::move(Sender.FoundTask));
  });
}

void TTrayWinController::OnStatusClick(TTrayWinLayout::TStatusClick AClick) {
  Guarded("TfTrayWin.lStatusClick", [&] {
    TMainController& main = MainController();
    switch (AClick) {
      case TTrayWinLayout::TStatusClick::scErrors:
        main.OnErrorStatusClick();
        break;
      case TTrayWinLayout::TStatusClick::scTransfers:
        // The transfers line of the tray status names uploads when there
        // are any, else downloads.
        if (!main.StatusesRec.uploadStatusText.empty()) {
          main.OnUploadStatusClick();
        } else {
          main.OnDownloadStatusClick();
        }
        break;
      case TTrayWinLayout::TStatusClick::scNone:
        break;
    }
  });
}

void TTrayWinController::OnAccClick() {
  Guarded("TfTrayWin.bAccClick", [] { MainController().OnLaunchCorvaneMenuClick(); });
}

void TTrayWinController::OnFolderClick() {
  Guarded("TfTrayWin.bFolderClick", [] { MainController().OnOpenFolderMenuClick(); });
}

void TTrayWinController::OnOtherTasksClick() {
  Guarded("TfTrayWin.bOtherTasksClick", [] { MainController().OnHistoryClick(); });
}

void TTrayWinController::OnOthersClick(int X, int Y) {
  Guarded("TfTrayWin.bOthers", [&] {
    TMainController& main = MainController();
    int count = 0;
    std::string text;
    bool visible = true;
    bool toShow = false;
    main.CalcProcessingStatus(count, text, visible, toShow);
    main.SetTrayPopupProps(count, text, visible, toShow);
  });
  // Outside the guard above, so the menu still opens when the processing status could not be
  // worked out.
  OnbOtherClick(X, Y);
}

void TTrayWinController::OnbOtherClick(int X, int Y) {
  Guarded("TfTrayWin.ShowOthersPopupMenu", [&] {
    if (ITrayWinForm* form = Form()) form->ShowOthersPopupMenu(X, Y);
  });
}

TTrayWinController& TrayWinController() {
  return ControllerSlot().Get();
}

// Unlike TrayWinController, this can answer null instead of making a controller, which is why the
// threads' end handlers use it.
TTrayWinController* TrayWinControllerIfMade() {
  return ControllerSlot().IfMade();
}

void FreeTrayWinController() noexcept {
  ControllerSlot().Free();
}

}  // namespace vexil
