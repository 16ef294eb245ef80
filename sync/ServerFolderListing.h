#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/LocalItem.h"
#include "foundation/MyList.h"
#include "model/MyItem.h"
#include "model/SyncedItemRow.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

class IMyWeb;

// At most this many listing threads of all listings together are alive;
// beyond it folders are listed inside the threads that exist.
inline constexpr int kMaxListingThreads = 101;

// The whole content of a server folder tree as new synced items of the local
// `directory`, in no particular order (a folder's items are under
// directory/name of that folder). Each folder is listed on a thread of its
// own while there are fewer than kMaxListingThreads. A folder's listing is
// kept in the listing cache of sync.db, so that a listing repeated after a
// failure asks the server only for the folders it did not get; a complete
// listing empties the cache.
//
// A sub-folder that the service answers for but cannot list (its listing
// fails while the folder itself is there: it holds a name the listing
// cannot carry, for one) is left out with everything below it: its own
// entry is marked unlisted (IsUnlisted) and the rest of the tree goes on.
//
// Answers the list (the caller owns it and its items) with errorCode -1, or
// nil with errorCode: the server's error code (0 or above) of the first
// folder that failed, 0 after any other failure or when the program stops.
// A negative folder id gives an empty list, starts no thread and leaves
// errorCode as the caller set it. progressHandle (0: none) hears WM_SET_ANALYZE_PROGRESS (wParam
// afsGetSiteItems, lParam the folders met so far) for every sub-folder met;
// the count and the handle are process-wide, so listings at the same time
// share them. Any worker thread calls; it blocks until the listing ends.
std::unique_ptr<TSyncTaskList> GetDirItemsAsSTasks(const std::string& directory, int& errorCode,
                                                   WindowHandle progressHandle, std::int64_t dirId);
std::unique_ptr<TSyncTaskList> GetDirItemsAsSTasks(const std::string& directory, int& errorCode,
                                                   std::int64_t dirId);

// Marks a folder entry of a listing as one the service could not list: an
// error stop with Errors.getFolderContent. IsUnlisted tells such an entry.
void MarkUnlisted(TSyncTask& folder);
bool IsUnlisted(const TSyncTask& entry);

// New synced items of `directory` for the server items that are neither in
// the recycle bin nor deleted; nil (logged) after a failure. The list is read
// under its read lock.
std::unique_ptr<TSyncTaskList> DirItemsToSTasks(TMyList<TMyItem>* items,
                                                const std::string& directory);
// New synced items for a disk listing (name, directory, kind, size, and the
// local date as dateLocal); nil for nil or (logged) after a failure.
std::unique_ptr<TSyncTaskList> LocalItemsToSTasks(TMyList<TLocalItem>* items);

// One folder of a listing and, through its children, the folders below it.
// The root thread is freed by its creator, children free themselves; a
// thread's destructor returns only once its own children have ended, so the
// root's destruction ends the whole tree. All threads of one listing add to
// the same result list (under its write lock) and report to the same error
// code, which stops the listing once it is 0 or above.
class TGetDirItemsAsSTaskThread : public TThread {
 public:
  // Counts the thread in the program's thread counters (unless `counted`:
  // made for a place ReserveThread counted), and as a child of AParentTh
  // (nil for the root).
  TGetDirItemsAsSTaskThread(std::int64_t DirID, std::string Directory, TSyncTaskList& ResItems,
                            TGetDirItemsAsSTaskThread* AParentTh, bool counted = false);
  ~TGetDirItemsAsSTaskThread() override;

  TSyncTaskList& ResItems() const { return FResItems; }
  // The listing's error code: -1 while everything went well.
  int ErrorCode() const { return FErrorCode->load(); }
  // The children still running.
  int ThPool() const;

  // Counts one more listing thread when fewer than kMaxListingThreads are
  // alive; false (nothing counted) otherwise.
  static bool ReserveThread();
  // True on a listing thread: its only wait on the program's clock is the
  // short pause after starting a child, so a clock that tests hold still can
  // let that pause pass and keep every other wait held.
  static bool PausesOnThisThread();

 protected:
  void Execute() override;

 private:
  void GetDirItems(std::int64_t dirId, const std::string& directory);
  // The cached listing of the folder, else the server's (then cached); nil
  // when the folder ends here (left out, or the listing failed).
  std::unique_ptr<TMyOwnedList<TMyItem>> FetchListing(std::int64_t dirId,
                                                      const std::string& directory);
  static bool ExistsOnServer(const IMyWeb& web, std::int64_t dirId);
  // Marks the folder's entry unlisted (logged).
  void LeaveOut(std::int64_t dirId, const std::string& directory);
  void ListSubFolders(const TMyList<TMyItem>& listing, const std::string& directory);
  bool Stopped() const { return Terminated() || ErrorCode() >= 0; }
  void ReportError(int code) { FErrorCode->exchange(code); }
  void ChildStarted();
  void ChildEnded();
  void WaitForChildren();

  std::int64_t FDirID;
  std::string FDirectory;
  TGetDirItemsAsSTaskThread* FParentTh;
  TSyncTaskList& FResItems;
  std::atomic<int> FOwnErrorCode{-1};
  std::atomic<int>* FErrorCode;  // the root's
  std::int64_t FRootDirID;       // the folder the listing is of
  mutable std::mutex FPoolLock;
  std::condition_variable FPoolEmpty;
  int FThPool = 0;
};

}  // namespace vexil
