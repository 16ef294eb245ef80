// The listing of a whole server folder tree as synced items, on a tree of
// threads, and the two conversions of listings into synced items.
#include "sync/ServerFolderListing.h"

#include <chrono>
#include <utility>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/Clock.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

constexpr auto kPauseAfterStart = std::chrono::milliseconds(10);

// Set on the listing's own threads, for PausesOnThisThread.
thread_local bool t_listing = false;

// The progress of the listing that started last.
std::atomic<int> gFoldersMet{0};
std::atomic<WindowHandle> gProgressHandle{0};

// Counts one more folder and posts the new total; the count advances even when no window is to be
// told. Several listing threads call it at once, and the atomic addition gives each its own
// number.
void FolderMet() {
  const int met = gFoldersMet.fetch_add(1) + 1;
  const WindowHandle handle = gProgressHandle.load();
  if (handle == 0) return;
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(handle, WM_SET_ANALYZE_PROGRESS,
                            static_cast<WParam>(TAnalyzeFolderStatus::afsGetSiteItems),
                            static_cast<LParam>(met));
  }
}

std::unique_ptr<TSyncTaskList> NewTaskList() {
  auto list = std::make_unique<TSyncTaskList>();
  list->SetDuplicates(TDuplicates::dupAccept);
  return list;
}

// Moves the items of `from` to the end of `to`.
void MoveTasks(TSyncTaskList& from, TSyncTaskList& to) {
  // The threads of a tree append to one shared list, so the target is locked; `from` belongs to
  // the calling thread.
  const TListLock<TSyncTaskList> writing(to, TLockType::ltLockForWrite, "FResItems");
  for (int i = 0; i < from.Count(); ++i) to.Add(from.GetItems(i));
  // The items now belong to `to`; `from` has to forget them without freeing them, unlike the
  // ClearItems used for discarded results.
  from.Clear();
}

}  // namespace

// Lists the tree under `dirId` and returns its items, or nil when any part failed, so that a
// partial tree is not taken for a whole one. A negative id gives an empty list without starting a
// thread or writing errorCode.
std::unique_ptr<TSyncTaskList> GetDirItemsAsSTasks(const std::string& directory, int& errorCode,
                                                   WindowHandle progressHandle,
                                                   std::int64_t dirId) {
  try {
    std::unique_ptr<TSyncTaskList> result = NewTaskList();
    gFoldersMet.store(0);
    gProgressHandle.store(progressHandle);
    if (dirId < 0) return result;
    {
      // Its destruction waits for the whole tree, whose threads store what
      // they fetch: the caller's transaction must not keep them waiting.
      TGetDirItemsAsSTaskThread root(dirId, directory, *result, nullptr);
      WaitOutsideTransactions([&] {
        root.Start();
        root.WaitFor();
      });
      // Complete by now: Execute returns after the thread's children have ended, and they after
      // theirs.
      errorCode = root.ErrorCode();
    }
    // Negative means that no thread reported a failure; the reported codes start at 0, which also
    // stands for no answer and for exceptions.
    if (errorCode < 0) {
      // After a complete listing the cache goes, so that the next one asks the server anew.
      GlobalDB()->ClearSiteDirItems();
      return result;
    }
    // The cache keeps what was fetched for the next attempt.
    result->ClearItems();
    return nullptr;
  } catch (...) {
    LogCurrentException("GetDirItemsAsSTasks");
    // Keeps the caller from reading an earlier negative value as success.
    errorCode = 0;
    return nullptr;
  }
}

std::unique_ptr<TSyncTaskList> GetDirItemsAsSTasks(const std::string& directory, int& errorCode,
                                                   std::int64_t dirId) {
  return GetDirItemsAsSTasks(directory, errorCode, 0, dirId);
}

void MarkUnlisted(TSyncTask& folder) {
  folder.stopType = TSyncStopType::sstError;
  folder.SetErrorType(TSyncErrorType::setOther);
  folder.SetErrorText(TranslatedText("Errors", "getFolderContent"));
}

// Recognises the mark set by MarkUnlisted by the error stop alone; the error type and text are not
// looked at.
bool IsUnlisted(const TSyncTask& entry) {
  return !entry.isFile && entry.stopType == TSyncStopType::sstError;
}

std::unique_ptr<TSyncTaskList> DirItemsToSTasks(TMyList<TMyItem>* items,
                                                const std::string& directory) {
  std::unique_ptr<TSyncTaskList> tasks = NewTaskList();
  try {
    // Nil rather than an empty list, which would say that the folder has no content.
    if (items == nullptr) return nullptr;
    const TListLock<TMyList<TMyItem>> reading(*items, TLockType::ltLockForRead, "dirItems");
    for (int i = 0; i < items->Count(); ++i) {
      const TMyItem* item = items->GetItems(i);
      if (item->Removed()) continue;
      TOwnedRef<TSyncTask> task(new TSyncTask());
      task->GetFromMyItem(*item);
      task->directory = directory;
      tasks->Add(task.release());
    }
    return tasks;
  } catch (...) {
    tasks->ClearItems();
    LogCurrentException("DirItemsToSTasks");
    return nullptr;
  }
}

// Fills in what the local disk knows: name, place, kind, size and local date. The other fields
// stay as the constructor leaves them. Nil for a nil list or after a failure.
std::unique_ptr<TSyncTaskList> LocalItemsToSTasks(TMyList<TLocalItem>* items) {
  if (items == nullptr) return nullptr;
  std::unique_ptr<TSyncTaskList> tasks = NewTaskList();
  try {
    const TListLock<TMyList<TLocalItem>> reading(*items, TLockType::ltLockForRead, "localItems");
    for (int i = 0; i < items->Count(); ++i) {
      const TLocalItem* item = items->GetItems(i);
      TOwnedRef<TSyncTask> task(new TSyncTask());
      task->name = item->name;
      task->directory = item->directory;
      task->isFile = item->isFile;
      task->size = item->size;
      task->dateLocal = item->date;
      tasks->Add(task.release());
    }
    return tasks;
  } catch (...) {
    LogCurrentException("LocalItemsToSTasks");
    tasks->ClearItems();
    return nullptr;
  }
}

// ---- The listing threads ----

TGetDirItemsAsSTaskThread::TGetDirItemsAsSTaskThread(std::int64_t DirID, std::string Directory,
                                                     TSyncTaskList& ResItems,
                                                     TGetDirItemsAsSTaskThread* AParentTh,
                                                     bool counted)
    : FDirID(DirID),
      FDirectory(std::move(Directory)),
      FParentTh(AParentTh),
      FResItems(ResItems),
      FErrorCode(AParentTh != nullptr ? AParentTh->FErrorCode : &FOwnErrorCode),
      FRootDirID(AParentTh != nullptr ? AParentTh->FRootDirID : DirID) {
  // ReserveThread has already counted a thread made with `counted` set. The destructor takes off
  // one in either case, so each thread must be counted exactly once.
  if (!counted) gThreadCount.GetDirItemsAsSTask.fetch_add(1);
  // Registered before the thread starts, so that the parent's wait cannot overlook a child that
  // has not run yet.
  if (FParentTh != nullptr) FParentTh->ChildStarted();
}

TGetDirItemsAsSTaskThread::~TGetDirItemsAsSTaskThread() {
  // Children use this object's pool and, through it, the error code of the root, so it must
  // outlive them.
  WaitForChildren();
  gThreadCount.GetDirItemsAsSTask.fetch_sub(1);
  // Last: the parent may go once its pool is empty.
  if (FParentTh != nullptr) FParentTh->ChildEnded();
}

// Claims a place for one more listing thread, false when the limit is reached. The count is shared
// by all listings of the process. If two threads race for the last place, one exchange succeeds;
// the other fails, reloads the count, finds the limit reached and gets false. Adding first and
// checking later could exceed the limit for a while.
bool TGetDirItemsAsSTaskThread::ReserveThread() {
  std::atomic<int>& alive = gThreadCount.GetDirItemsAsSTask;
  int count = alive.load();
  while (count < kMaxListingThreads) {
    if (alive.compare_exchange_weak(count, count + 1)) return true;
  }
  return false;
}

int TGetDirItemsAsSTaskThread::ThPool() const {
  const std::lock_guard guard(FPoolLock);
  return FThPool;
}

void TGetDirItemsAsSTaskThread::ChildStarted() {
  const std::lock_guard guard(FPoolLock);
  ++FThPool;
}

void TGetDirItemsAsSTaskThread::ChildEnded() {
  const std::lock_guard guard(FPoolLock);
  // Notified with the lock held: the waiting parent may be destroyed as soon as it sees an empty
  // pool, and the lock keeps it from returning before the notification is done.
  if (--FThPool == 0) FPoolEmpty.notify_all();
}

void TGetDirItemsAsSTaskThread::WaitForChildren() {
  std::unique_lock guard(FPoolLock);
  FPoolEmpty.wait(guard, [&] { return FThPool == 0; });
}

bool TGetDirItemsAsSTaskThread::PausesOnThisThread() {
  return t_listing;
}

void TGetDirItemsAsSTaskThread::Execute() {
  t_listing = true;
  GetDirItems(FDirID, FDirectory);
  // Makes the end of a thread mean the end of its whole subtree, which the wait for the root
  // relies on.
  WaitForChildren();
}

// Gets one folder's listing from the cache or else from the server. Nil means that the folder was
// left out or a failure was reported, so the caller has nothing more to report.
std::unique_ptr<TMyOwnedList<TMyItem>> TGetDirItemsAsSTaskThread::FetchListing(
    std::int64_t dirId, const std::string& directory) {
  const std::shared_ptr<TSQLiteDB> db = GlobalDB();
  std::unique_ptr<TMyOwnedList<TMyItem>> listing;
  if (db->GetSiteDirItems(dirId, listing)) return listing;
  // Without a server object the code stays at -1, passes both checks below and ends at the missing
  // listing, reported as 0.
  int code = -1;
  const IMyWeb web = AcquireMyWeb();
  if (web) listing = web->getItems(dirId, code);
  // The root is never left out, as nothing would remain to list; its failure fails the whole
  // listing.
  if (code == 0 && dirId != FRootDirID && ExistsOnServer(web, dirId)) {
    LeaveOut(dirId, directory);
    return nullptr;
  }
  if (code >= 0) {
    ReportError(code);
    return nullptr;
  }
  // No answer is no listing: reporting the folder as empty would have its
  // local content taken for deleted on the server.
  if (!listing) {
    ReportError(0);
    return nullptr;
  }
  // Reached by real answers alone, so a failed request does not enter the cache.
  db->AddSiteDirItems(dirId, listing.get());
  return listing;
}

// The service answers for the folder though it cannot list it (a name in it
// that its listing cannot carry, for one): the rest of the tree goes on.
bool TGetDirItemsAsSTaskThread::ExistsOnServer(const IMyWeb& web, std::int64_t dirId) {
  if (!web) return false;
  bool isError = false;
  const TOwnedRef<TMyItem> folder = web->getItemInfo(dirId, false, isError);
  // A failed query counts as not existing, which makes the caller report the error instead of
  // leaving the folder out.
  return !isError && folder && !folder->Removed();
}

void TGetDirItemsAsSTaskThread::LeaveOut(std::int64_t dirId, const std::string& directory) {
  Log().AddText("The service cannot list " + directory + ": it is left out with its content",
                "TGetDirItemsAsSTaskThread.GetDirItems");
  const TListLock<TSyncTaskList> writing(FResItems, TLockType::ltLockForWrite, "FResItems");
  for (int i = 0; i < FResItems.Count(); ++i) {
    TSyncTask& entry = *FResItems.GetItems(i);
    // The entry is there because GetDirItems adds a folder's items before going down into them. A
    // file with the same id is passed over.
    if (entry.isFile || entry.id != dirId) continue;
    MarkUnlisted(entry);
    return;
  }
}

void TGetDirItemsAsSTaskThread::GetDirItems(std::int64_t dirId, const std::string& directory) {
  try {
    if (Terminated()) return;
    const std::unique_ptr<TMyOwnedList<TMyItem>> listing = FetchListing(dirId, directory);
    if (!listing || Terminated()) return;
    const std::unique_ptr<TSyncTaskList> tasks = DirItemsToSTasks(listing.get(), directory);
    // A folder whose items are missing leaves the listing incomplete.
    if (!tasks) throw TMyException("DirItemsToSTasks");
    CheckExit(true, true);
    // Must come before the descent: LeaveOut looks up a subfolder's entry in the shared list.
    MoveTasks(*tasks, FResItems);
    ListSubFolders(*listing, directory);
  } catch (const TEmptyException&) {
    // Not logged, but still reported, so that the interrupted listing does not pass for a complete
    // one.
    ReportError(0);
  } catch (...) {
    LogCurrentException("TGetDirItemsAsSTaskThread.GetDirItems");
    ReportError(0);
  }
}

void TGetDirItemsAsSTaskThread::ListSubFolders(const TMyList<TMyItem>& listing,
                                               const std::string& directory) {
  for (int i = 0; i < listing.Count(); ++i) {
    CheckExit(true, true);
    if (Stopped()) return;
    const TMyItem* item = listing.GetItems(i);
    if (item->isFile || item->Removed()) continue;
    FolderMet();
    const std::string subDirectory = TMyProc::ToPath(directory, item->name);
    if (!ReserveThread()) {
      // With no place free, the subfolder is listed on this thread. Waiting for a place instead
      // could block for good, since parents keep theirs while they wait for their children.
      GetDirItems(item->id, subDirectory);
      continue;
    }
    auto* child = new TGetDirItemsAsSTaskThread(item->id, subDirectory, FResItems, this, true);
    // Once started, the child frees itself and must not be touched here again; its destructor
    // gives back its place and signs off from this thread's pool.
    child->SetFreeOnTerminate(true);
    try {
      child->Start();
    } catch (...) {
      // A thread that did not start will not free itself. Deleting it undoes both counts;
      // otherwise WaitForChildren would never return.
      delete child;
      throw;
    }
    Clock().Sleep(kPauseAfterStart);
  }
}

}  // namespace vexil
