/*
 * Holds the sync controller's shared state: the lists of active work per action, the sync folders,
 * the gate for analysis jobs and the copies of paused transfers. Lookups walk a list under its
 * lock; those that answer a counted reference take it before the lock is released, so the object
 * outlives its removal from the list. TSync owns these parts and, when destroyed, stops the queue
 * workers and threads first and empties the folder list last, since the threads work on the lists.
 */
#include "model/SyncController.h"

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Format.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/TransferRow.h"
#include "platform/Clock.h"

namespace vexil {
namespace {

// Waits at most `bound` (real time: a bound on real threads) until no thread
// of these kinds is counted; true when none is.
bool WaitForThreadKinds(std::initializer_list<std::atomic<int> TThreadCount::*> kinds,
                        std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  // Each kind is a pointer to a counter member of TThreadCount, read from the one global
  // gThreadCount; a single counter above zero is enough to go on waiting.
  const auto running = [&] {
    for (const auto kind : kinds) {
      if ((gThreadCount.*kind).load() > 0) return true;
    }
    return false;
  };
  while (running()) {
    // The counters are checked before the deadline, so a bound of 0 still answers true when no
    // such thread runs.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The folder list's read lock for one scope.
struct Reading : TListLock<TSyncList> {
  explicit Reading(TSyncList& list) : TListLock(list, TLockType::ltLockForRead, "Folders") {}
};

// The id and kind an entry of the active lists is known by.
struct TEntryKey {
  std::int64_t id = 0;
  bool isFile = false;
  bool known = false;
};

// An error entry is known by the id of its synced item, not by an id of its own. An entry of
// another class comes back with known false, so Matches refuses it even for id 0.
TEntryKey KeyOf(TSharedObject* entry) {
  if (const auto* error = dynamic_cast<TSTaskError*>(entry)) {
    return {error->STask_id, error->isFile, true};
  }
  if (const auto* transfer = dynamic_cast<TDownloadTask*>(entry)) {
    return {transfer->id, transfer->isFile, true};
  }
  if (const auto* item = dynamic_cast<TSyncTask*>(entry)) return {item->id, item->isFile, true};
  return {};
}

bool Matches(TSharedObject* entry, std::int64_t id, bool isFile) {
  const TEntryKey key = KeyOf(entry);
  return key.known && key.id == id && key.isFile == isFile;
}

// An active list's lock for one scope.
struct ListLock : TListLock<TActiveList> {
  ListLock(TActiveList& list, TLockType type) : TListLock(list, type, "TActiveTasks") {}
};

}  // namespace

TActiveTasks::~TActiveTasks() {
  ClearLists();
}

// Callers must check for nullptr, the answer for an action without a list. shtaNone stands for the
// error list.
TActiveList* TActiveTasks::GetActionList(TSyncHistoryTaskAction Action) {
  using A = TSyncHistoryTaskAction;
  switch (Action) {
    case A::shtaNone:
      return &Error;
    case A::shtaAdded:
      return &Add;
    case A::shtaDeleted:
      return &Delete;
    case A::shtaUploaded:
      return &UActive;
    case A::shtaDownloaded:
      return &DActive;
    case A::shtaRenamedOld:
      return &Rename;
    case A::shtaMoved:
      return &Move;
    case A::shtaRestored:
      return &Restore;
    default:
      return nullptr;
  }
}

TOwnedRef<TSharedObject> TActiveTasks::GetTaskById(TSyncHistoryTaskAction Action, std::int64_t id,
                                                   bool isFile) {
  try {
    TActiveList* list = GetActionList(Action);
    if (list == nullptr) return {};
    const ListLock reading(*list, TLockType::ltLockForRead);
    for (int i = 0; i < list->Count(); ++i) {
      TSharedObject* entry = list->GetItems(i);
      if (!Matches(entry, id, isFile)) continue;
      if (auto* transfer = dynamic_cast<TDownloadTask*>(entry)) transfer->fromActive = true;
      // The reference is added while the read lock is held; otherwise another thread could take
      // the entry out through DeleteTaskById and free it before the caller has it.
      entry->AddRef();
      return TOwnedRef<TSharedObject>(entry);
    }
    return {};
  } catch (...) {
    LogCaught("TActiveTasks.GetTaskById", std::to_string(static_cast<int>(Action)));
    return {};
  }
}

TOwnedRef<TSharedObject> TActiveTasks::DeleteTaskById(TSyncHistoryTaskAction Action,
                                                      std::int64_t id, bool isFile) {
  try {
    TActiveList* list = GetActionList(Action);
    if (list == nullptr) return {};
    const ListLock writing(*list, TLockType::ltLockForWrite);
    // Walks from the end, so of several matching entries the last one added goes, whereas
    // GetTaskById answers the first. One call removes one entry.
    for (int i = list->Count() - 1; i >= 0; --i) {
      TSharedObject* entry = list->GetItems(i);
      if (!Matches(entry, id, isFile)) continue;
      list->Delete(i);
      // No AddRef here: the reference the list held passes to the result, and the entry lives on
      // only as long as the caller keeps it.
      return TOwnedRef<TSharedObject>(entry);
    }
    return {};
  } catch (...) {
    LogCaught("TActiveTasks.DeleteTaskById");
    return {};
  }
}

bool TActiveTasks::AddTask(TSyncHistoryTaskAction Action, TOwnedRef<TSharedObject> entry) {
  TActiveList* list = GetActionList(Action);
  if (list == nullptr || !entry) return false;
  const ListLock writing(*list, TLockType::ltLockForWrite);
  // release hands the caller's reference over to the list. When the method answers false instead,
  // the reference is given back as the parameter goes out of scope.
  list->Add(entry.release());
  return true;
}

void TActiveTasks::ClearLists() {
  for (TActiveList* list : {&UActive, &DActive, &Error, &Move, &Add, &Delete, &Rename, &Restore}) {
    list->ClearItems();
  }
  // The counts and sums describe the transfers in UActive and DActive, so they go back to zero
  // together with the lists.
  UCount = 0;
  USummSize = 0;
  DCount = 0;
  DSummSize = 0;
}

void TActiveTasks::ShowErrorsInfo() {
  try {
    if (Error.Count() == 0) return;
    // The texts are copied out under the lock so that the balloon is shown after it is released,
    // without holding up threads that write to the list.
    std::vector<std::string> texts;
    {
      const ListLock reading(Error, TLockType::ltLockForRead);
      for (int i = 0; i < Error.Count(); ++i) {
        const auto* entry = dynamic_cast<TSTaskError*>(Error.GetItems(i));
        // An error whose text equals prevText is left out, so an unchanged message is not
        // announced again.
        if (entry != nullptr && entry->showMsg && entry->text != entry->prevText) {
          texts.push_back(entry->text);
        }
      }
    }
    if (texts.empty()) return;
    // One text is shown in its own words; three texts give the translated count message with the
    // number 3.
    const std::string text = texts.size() == 1
                                 ? texts.front()
                                 : Format(TranslatedText("SyncTranslation", "countwarnsfound"),
                                          {static_cast<int>(texts.size())});
    if (!text.empty()) TMyProc::ShowBalloonHint(text, THintTypeEx::htSingleError, false);
  } catch (...) {
    LogCaught("TActiveTasks.ShowErrorsInfo");
  }
}

TSyncList::~TSyncList() {
  ClearItems();
}

TSyncFolder* TSyncList::GetSFolder(std::int64_t SFolder_id) {
  try {
    const Reading reading(*this);
    TSyncFolder* found = nullptr;
    for (int i = 0; i < Count(); ++i) {
      TSyncFolder* folder = GetItems(i);
      if (folder->ID == SFolder_id && folder->Status() != TSyncFolderStatus::sfsDeleted) {
        // There is no early exit, so when several folders match, the last one in the list wins.
        found = folder;
      }
    }
    return found;
  } catch (...) {
    LogCaught("TSyncList.GetSFolder2");
    return nullptr;
  }
}

TSyncFolderRef TSyncList::GetSFolderRef(std::int64_t SFolder_id) {
  // GetSFolder takes the same read lock again inside this one. The outer lock is what keeps the
  // folder in the list between the lookup and the moment the result holds its reference.
  const Reading reading(*this);
  return TSyncFolderRef(GetSFolder(SFolder_id));
}

TSyncFolder* TSyncList::GetSFolder(const std::string& directory) {
  try {
    const Reading reading(*this);
    TSyncFolder* found = nullptr;
    for (int i = 0; i < Count(); ++i) {
      TSyncFolder* folder = GetItems(i);
      if (folder->Status() != TSyncFolderStatus::sfsDeleted &&
          TMyProc::PathIsAtOrBelow(directory, folder->PCFolder)) {
        found = folder;
      }
    }
    return found;
  } catch (...) {
    LogCaught("TSyncList.GetSFolder");
    return nullptr;
  }
}

TSyncFolderRef TSyncList::GetSFolderRef(const std::string& directory) {
  const Reading reading(*this);
  return TSyncFolderRef(GetSFolder(directory));
}

TSyncFolderRef TSyncList::FirstSFolderRef() {
  const Reading reading(*this);
  // The reference is empty for an empty list. The status is not looked at here, unlike in
  // GetSFolder.
  return TSyncFolderRef(Count() > 0 ? GetItems(0) : nullptr);
}

void ReportMissingFactory(const char* name) {
  if (TLog* log = gLog.Get()) {
    log->AddText(std::string("Nothing makes the sync controller's ") + name, "TSync");
  }
}

void TAnalyzeProcess::Enter() {
  // Held during the whole wait, so one caller polls and the others queue on the mutex. A job that
  // ends must therefore lower busyJobs without taking cs, or the wait would not finish.
  const std::lock_guard queue(cs);
  // The limit is read anew in each round, so a changed option takes effect within about half a
  // second. With a limit of 2 and two busy jobs the caller waits until one ends.
  while (busyJobs.load() >= UserOptions().Sync.AnalyzeJobsCount) {
    CheckExit(true);
    Clock().Sleep(std::chrono::milliseconds(500));
  }
  busyJobs.fetch_add(1);
}

namespace {

// How long the destructor waits for its threads to end.
constexpr int kThreadStopBoundMs = 5000;

// Leaves Action out: RemoveFromPausedTasks drops a copy whatever its action, while IsInPausedTasks
// compares the action as well.
bool SameTransfer(const TDownloadTask& a, const TDownloadTask& b) {
  return a.id == b.id && a.isFile == b.isFile;
}

}  // namespace

void TSync::AddToPausedTasks(const TDownloadTask& D) {
  const std::lock_guard guard(csPTasks);
  // The list keeps its own clone, so the caller's task may change or go away afterwards. Adding
  // the same transfer twice stores two copies.
  PausedTasks.Add(D.Clone());
}

bool TSync::IsInPausedTasks(const TDownloadTask& D) {
  const std::lock_guard guard(csPTasks);
  for (int i = 0; i < PausedTasks.Count(); ++i) {
    const TDownloadTask* copy = PausedTasks.GetItems(i);
    if (SameTransfer(*copy, D) && copy->Action == D.Action) return true;
  }
  return false;
}

bool TSync::RemoveFromPausedTasks(const TDownloadTask& D) {
  const std::lock_guard guard(csPTasks);
  for (int i = 0; i < PausedTasks.Count(); ++i) {
    TDownloadTask* copy = PausedTasks.GetItems(i);
    if (!SameTransfer(*copy, D)) continue;
    PausedTasks.Delete(i);
    // Delete only unlinks the copy; Free then gives back the reference the list had. Just the
    // first match goes, so a transfer added twice needs two calls.
    copy->Free();
    return true;
  }
  return false;
}

// The lookup goes through the global: it answers nothing once the
// controller is gone, and a second controller changes nothing.
TSync::TSync() {
  // The lambda captures nothing, so LocalDisk can call it at any time without holding a pointer to
  // this controller.
  LocalDisk::SetRootOf([](const std::string& path) {
    TSync* sync = gSync.Get();
    if (sync == nullptr) return std::string();
    // The reference keeps the folder alive while PCFolder is copied, even if another thread
    // removes it from the list meanwhile.
    const TSyncFolderRef folder = sync->List.GetSFolderRef(path);
    return folder.get() != nullptr ? folder.get()->PCFolder : std::string();
  });
}

TSync::~TSync() {
  if (showSyncSummaryThread) showSyncSummaryThread->Stop();
  // The queue workers stop first: their passes use the folders and the lists.
  DeleteQueueMan.Free();
  MoveQueueMan.Free();
  IconQueueMan.Free();
  AttribQueueMan.Free();
  // The threads use the lists: they end (or are left to end on their own,
  // never killed) before the lists go.
  if (ActiveThreads.TerminateAllThreads(kThreadStopBoundMs) != 0) {
    if (TLog* log = gLog.Get()) log->AddText("Threads still running at exit", "TSync.Destroy");
  }
  // The transfer process's queue threads free themselves and read the
  // account, the options and the program's state, which go after the
  // controller; the ones the threads above queued last are among them.
  if (!WaitForThreadKinds({&TThreadCount::DownloadFinishedQueue, &TThreadCount::GetItemInfoQueue,
                           &TThreadCount::CancelUploadFileQueue},
                          std::chrono::milliseconds(kThreadStopBoundMs))) {
    if (TLog* log = gLog.Get())
      log->AddText("Queue threads still running at exit", "TSync.Destroy");
  }
  List.ClearItems();
}

// The caller must hold the List lock. FActiveSFolder is only compared, not followed, until it is
// found in the list, so a pointer to a removed folder does no harm; the first folder then stands
// in, or nullptr when there is none.
TSyncFolder* TSync::FindActive() {
  for (int i = 0; i < List.Count(); ++i) {
    if (List.GetItems(i) == FActiveSFolder) return FActiveSFolder;
  }
  return List.Count() > 0 ? List.GetItems(0) : nullptr;
}

TSyncFolder* TSync::GetActiveSFolder() {
  const Reading reading(List);
  // The lock ends with the return, so the plain pointer does not keep the folder alive;
  // GetActiveSFolderRef does.
  return FindActive();
}

TSyncFolderRef TSync::GetActiveSFolderRef() {
  const Reading reading(List);
  return TSyncFolderRef(FindActive());
}

void TSync::SetActiveSFolder(TSyncFolder* folder) {
  // The list's lock also guards FActiveSFolder, which FindActive reads under the read lock.
  List.Lock();
  FActiveSFolder = folder;
  List.UnLock();
}

void TSync::RemoveSFolder(TSyncFolder* folder) {
  List.Lock();
  List.Remove(folder);
  List.UnLock();
  // Cleared so that a later folder created at the same address is not taken for the active one.
  // Until then FindActive no longer finds the pointer in the list and answers the first folder.
  if (FActiveSFolder == folder) SetActiveSFolder(nullptr);
}

}  // namespace vexil
