/*
 * Runs a background thread that sums up finished sync activity in a short hint for the user. A
 * signal on the shared start event wakes the thread, which then holds back until transfers have
 * stopped and enough time has passed since the previous summary. It walks the sync history from
 * the end of the list towards the start, adds what is new to the counts, prunes the list, and
 * builds and shows the text. One reading of whether the sync process is active governs a whole
 * pass: while it is active, transfer entries and their counts are carried over to the next pass.
 */
#include "sync/SyncSummary.h"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcThreads.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcNames.h"
#include "model/SyncHistoryRow.h"
#include "platform/System.h"
#include "sync/SyncHistory.h"
#include "transfer/SyncProcess.h"

namespace vexil {
namespace {

using A = TSyncHistoryTaskAction;

constexpr int kLowerNiceness = 5;
constexpr int kStepMs = 500;
constexpr int kQuietSeconds = 14;
constexpr std::uint32_t kFileInfoMinMs = 1000;
constexpr std::uint32_t kFileInfoMaxMs = 30000;

std::string TaskHint(const char* key) {
  return TranslatedText("TaskHint", key);
}

// The local shared_ptr keeps the process object alive during the call, even if Sync().Process is
// replaced meanwhile.
bool ProcessActive() {
  const std::shared_ptr<TSyncProcess> process = Sync().Process;
  return process && process->Active();
}

bool TransfersRun() {
  return gThreadCount.UploadFile.load() > 0 || gThreadCount.DownloadFile.load() > 0;
}

// Whole seconds between two times.
std::int64_t SecondsBetween(TDateTime a, TDateTime b) {
  // TDateTime counts days, hence the factor 86400. The small addend absorbs rounding: times 15 s
  // apart may come out as 14.9999999, which floor would turn into 14.
  return static_cast<std::int64_t>(std::floor(std::fabs(a - b) * 86400.0 + 1e-6));
}

// One part of the composed text: "<files> <filesWord>[ and ]<folders>
// <foldersWord> <verb>", each count only when above 0; empty when both are 0.
std::string Part(int files, const std::string& filesWord, int folders,
                 const std::string& foldersWord, const std::string& verb) {
  if (files <= 0 && folders <= 0) return "";
  std::string text;
  if (files > 0) text = std::to_string(files) + " " + filesWord;
  if (files > 0 && folders > 0) text += " " + TaskHint("andMy") + " ";
  if (folders > 0) text += std::to_string(folders) + " " + foldersWord;
  return text + " " + verb;
}

}  // namespace

// ---- The counts ----

TSummarySyncHint::TSummarySyncHint() {
  FUpdatedFileList.reserve(256);
}

// FUpdatedFileList is left alone on purpose of the matching in CountEntry: an id noted in one pass
// can still meet its download in a later one.
void TSummarySyncHint::Clear(bool processActive) {
  for (int* count :
       {&sNewFiles, &sNewFolders, &sDeletedFiles, &sDeletedFolders, &sRenamedFiles,
        &sRenamedFolders, &sMovedFiles, &sMovedFolders, &sChangedFiles, &sChangedFolders,
        &sUpdatedFiles, &sCopiedFiles, &sCopiedFolders, &sRestoredFiles, &sRestoredFolders}) {
    *count = 0;
  }
  if (processActive) return;
  sUploadedFiles = 0;
  sDownloadedFiles = 0;
}

// ---- The start event ----

void TSummaryStart::ShowSummary() {
  const std::lock_guard guard(lock_);
  FStartEvent = true;
  set_.notify_all();
}

// Terminate comes before the wake-up, so that the waiting thread finds the stop already set and
// does not begin a pass.
void TSummaryStart::Stop() {
  thread_->Terminate();
  ShowSummary();
}

// Returns true when a pass should run and false when the thread should end. The event is a flag,
// not a counter: several signals before the wake-up give one pass, and a signal during a pass
// stays set and starts another.
bool TSummaryStart::WaitForStart() {
  std::unique_lock guard(lock_);
  // The program's stop is polled: nothing signals it.
  while (!FStartEvent && !thread_->Terminated() && !CheckExit(false)) {
    set_.wait_for(guard, std::chrono::milliseconds(kStepMs));
  }
  FStartEvent = false;
  return !thread_->Terminated() && !CheckExit(false);
}

// ---- The thread ----

std::shared_ptr<ISyncSummaryThread> TShowSyncSummaryThread::Create(TSync& sync) {
  auto* thread = new TShowSyncSummaryThread(Now());
  // Copied before Start: the thread frees itself when it ends, so its pointer must not be used
  // once it runs. The caller's reference keeps the event alive beyond the thread.
  std::shared_ptr<TSummaryStart> start = thread->FStart;
  sync.ActiveThreads.Add(thread);
  thread->Start();
  return start;
}

// Taking the creation time as the previous summary time keeps entries that finished earlier out of
// the first count, and measures the first quiet period from here.
TShowSyncSummaryThread::TShowSyncSummaryThread(TDateTime created)
    : FStart(std::make_shared<TSummaryStart>(State())), FPrevSummaryTime(created) {
  SetFreeOnTerminate(true);
}

void TShowSyncSummaryThread::Execute() {
  try {
    LowerCurrentThreadPriority(kLowerNiceness);
    // The controller may not be reachable yet: the record is new anyway.
    FSummSHint.Clear(false);
    while (FStart->WaitForStart()) {
      // The inner try lets the thread outlive a failed pass: the error is logged and the next
      // signal is awaited. A TEmptyException ends the thread without a log entry.
      try {
        Pass();
      } catch (const TEmptyException&) {
        return;
      } catch (...) {
        LogCurrentException("TShowSyncSummaryThread.Execute(1)");
      }
    }
  } catch (const TEmptyException&) {
  } catch (...) {
    LogCurrentException("TShowSyncSummaryThread.Execute");
  }
}

void TShowSyncSummaryThread::Pass() {
  WaitForQuiet();
  Count();
  Compose();
  FPrevSummaryTime = Now();
  // A stop may have cut the count short, so its result is not shown.
  if (Terminated()) return;
  Show();
  // The reading the count and the pruning went by: the transfers kept in
  // the list are the ones whose counts are kept.
  FSummSHint.Clear(FProcessActive);
}

// Checks for a stop on both sides of the sleep; the exception leaves the loops of WaitForQuiet and
// the whole pass at once.
void TShowSyncSummaryThread::Wait() {
  if (Terminated()) throw TExitException();
  TMyProc::MySleep(kStepMs);
  if (Terminated()) throw TExitException();
}

// Sleeps at least once, then until no transfer runs, then until the previous summary is 15 whole
// seconds old: at 14.9 s the difference is floored to 14 and the wait goes on.
void TShowSyncSummaryThread::WaitForQuiet() {
  Wait();
  while (TransfersRun()) Wait();
  while (SecondsBetween(Now(), FPrevSummaryTime) <= kQuietSeconds) Wait();
}

void TShowSyncSummaryThread::Count() {
  FTotal = 0;
  FHint.clear();
  FProcessActive = ProcessActive();
  const std::shared_ptr<TSyncHistory> history = SyncHistory();
  TMyOwnedList<TSyncHistoryTask>& tasks = history->Tasks;
  if (tasks.Count() == 0) return;
  const TListLock<TMyOwnedList<TSyncHistoryTask>> reading(tasks, TLockType::ltLockForRead,
                                                          "TShowSyncSummaryThread");
  FLastFileName.clear();
  try {
    // Goes from the end of the list and stops at the first entry that CountEntry reports as
    // already covered by the previous summary.
    for (int i = tasks.Count() - 1; i >= 0 && !Terminated(); --i) {
      const TSyncHistoryTask* entry = tasks.GetItems(i);
      if (entry != nullptr && !CountEntry(*entry)) break;
    }
  } catch (...) {
    // The list is pruned after a failed walk too, so entries do not pile up; the error then goes
    // on to Execute.
    PruneHistory();
    throw;
  }
  PruneHistory();
}

// Returns false only to stop the walk. Folders and local actions other than downloads return true
// without being counted. Transfers kept by PruneHistory are not counted twice, since they finished
// before the previous summary time.
bool TShowSyncSummaryThread::CountEntry(const TSyncHistoryTask& entry) {
  if (entry.TimeFinish <= FPrevSummaryTime) return false;
  if (!entry.isFile) return true;
  if (entry.Source == TSyncQueueSource::sqsLocal && entry.Action != A::shtaDownloaded) return true;
  TSummarySyncHint& s = FSummSHint;
  switch (entry.Action) {
    case A::shtaAdded:
      return true;
    case A::shtaDeleted:
      ++s.sDeletedFiles;
      FirstText(entry, "Deleted");
      break;
    case A::shtaUploaded:
      FLastFileName = TMyProc::ToPath(entry.directory, entry.name);
      if (!TLocalProc::IsScreenshotByPathAndExt(FLastFileName)) ++s.sUploadedFiles;
      break;
    case A::shtaDownloaded:
      // An id marked by shtaUpdated turns a download into an update. Erasing the mark lets it
      // count for one download only; a further download of the same id counts as added.
      if (s.FUpdatedFileList.erase(entry.id) > 0) {
        ++s.sUpdatedFiles;
        FirstText(entry, "updated");
      } else {
        ++s.sDownloadedFiles;
        FirstText(entry, "added");
      }
      break;
    case A::shtaRenamedOld:
    case A::shtaMoved:
      // Renames and moves also share sChangedFiles, the count Compose prints: 2 renames and 1 move
      // give 3 changed files.
      ++(entry.Action == A::shtaMoved ? s.sMovedFiles : s.sRenamedFiles);
      ++s.sChangedFiles;
      FirstText(entry, "changed");
      break;
    case A::shtaUpdated:
      s.FUpdatedFileList.insert(entry.id);
      break;
    case A::shtaCopied:
      ++s.sCopiedFiles;
      FirstText(entry, "copied");
      break;
    case A::shtaRestored:
      ++s.sRestoredFiles;
      FirstText(entry, "restored");
      break;
    default:
      break;
  }
  // Must follow the switch, because FirstText takes FTotal == 0 to mean the first counted entry.
  ++FTotal;
  return true;
}

void TShowSyncSummaryThread::FirstText(const TSyncHistoryTask& entry, const char* verb) {
  if (FTotal == 0) FHint = "'" + entry.name + "' " + TaskHint(verb);
}

// Under the count's read lock: the write lock is taken inside it.
void TShowSyncSummaryThread::PruneHistory() {
  TMyOwnedList<TSyncHistoryTask>& tasks = SyncHistory()->Tasks;
  const TListLock<TMyOwnedList<TSyncHistoryTask>> writing(tasks, TLockType::ltLockForWrite,
                                                          "TShowSyncSummaryThread");
  // Runs backwards so that a deletion does not shift the indexes still to be visited. Empty slots
  // are removed as well.
  for (int i = tasks.Count() - 1; i >= 0; --i) {
    TSyncHistoryTask* entry = tasks.GetItems(i);
    const bool transfer = entry != nullptr &&
                          (entry->Action == A::shtaUploaded || entry->Action == A::shtaDownloaded);
    if (FProcessActive && transfer) continue;
    tasks.Delete(i);
    if (entry != nullptr) entry->Free();
  }
}

void TShowSyncSummaryThread::Compose() {
  // With a single counted entry, FHint keeps the text from FirstText, which names the file; from
  // two on it is replaced by the totals.
  if (FTotal <= 1) return;
  const TSummarySyncHint& s = FSummSHint;
  const std::string files = TaskHint("Files");
  const std::string folders = TaskHint("Folders");
  std::vector<std::string> parts = {
      Part(s.sNewFiles, TaskHint("newFiles"), s.sNewFolders, TaskHint("newFolders"),
           TaskHint("added")),
      Part(s.sUpdatedFiles, files, 0, folders, TaskHint("updated")),
  };
  // Transfer totals wait until the process is idle. With 3 uploads counted in an active pass and 2
  // in the next, idle one, the line says 5.
  if (!FProcessActive) {
    parts.push_back(Part(s.sUploadedFiles, files, 0, folders, TaskHint("uploaded")));
    parts.push_back(Part(s.sDownloadedFiles, files, 0, folders, TaskHint("downloaded")));
  }
  parts.push_back(Part(s.sDeletedFiles, files, s.sDeletedFolders, folders, TaskHint("Deleted")));
  parts.push_back(Part(s.sChangedFiles, files, s.sChangedFolders, folders, TaskHint("changed")));
  parts.push_back(Part(s.sCopiedFiles, files, s.sCopiedFolders, folders, TaskHint("copied")));
  parts.push_back(Part(s.sRestoredFiles, files, s.sRestoredFolders, folders, TaskHint("restored")));
  FHint.clear();
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // The break goes before each part but the first, so the text has none at its end.
    if (!FHint.empty()) FHint += "\r\n";
    FHint += part;
  }
}

void TShowSyncSummaryThread::Show() {
  const bool screenshot = UserOptions().General.HandleScreenshots &&
                          TLocalProc::IsScreenshotByPathAndExt(FLastFileName);
  // An upload sets no text in FHint, so a lone one is announced here through its path. The count
  // is tested besides FTotal because it may include uploads from earlier passes.
  if (FTotal == 1 && FSummSHint.sUploadedFiles == 1 && !FLastFileName.empty() && !screenshot) {
    const std::shared_ptr<IHintManager> hints = HintManager();
    if (hints) {
      const auto item = hints->AddFileInfoHint(
          Format(TranslatedText("Messages", "FileInfoHeaderMsg"), {"Vexil"}), FLastFileName);
      if (item) {
        item->ViewMinTimeout = kFileInfoMinMs;
        item->ViewMaxTimeout = kFileInfoMaxMs;
      }
    }
    const auto controller = InterfaceController();
    controller->PostMessage(controller->MainHandle(), WM_SHOW_HINT_EX, 0, 0);
  } else if (!FHint.empty()) {
    TMyProc::ShowBalloonHint(FHint, htSummaryInfo, false);
  }
}

}  // namespace vexil
