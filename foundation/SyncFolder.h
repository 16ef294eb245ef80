#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/MyList.h"
#include "foundation/WindowMessages.h"
#include "platform/Thread.h"

namespace vexil {

// The kind of a change; also numbers the sync-queue actions and the ignore
// events. Stored as the ordinal.
enum class TSyncHistoryTaskAction : int {
  shtaNone,
  shtaAdded,
  shtaDeleted,
  shtaUploaded,
  shtaDownloaded,
  shtaRenamedOld,
  shtaRenamedNew,
  shtaMoved,
  shtaUpdated,
  shtaCopied,
  shtaLinked,
  shtaCanceled,
  shtaRestored
};

// A disk change the program is about to make itself inside a sync folder.
class TIgnoreEvent {
 public:
  TIgnoreEvent(std::string tPath, TSyncHistoryTaskAction TAction);

  TDateTime FTime;
  std::string Path;
  TSyncHistoryTaskAction Action;
};

class TIgnoreEventsAutoClean;

// The tie between an ignore list and its sweeper: the sweeper sweeps only
// under the tie's lock, and the list cuts the tie under it before it goes.
struct TIgnoreEventsTie {
  std::mutex lock;
  class TIgnoreEvents* owner = nullptr;
};

// A sync folder's list of the program's own disk changes, which its folder
// monitor drops instead of reporting them as the user's. The list owns its
// entries (Add takes ownership); a sweeper thread drops entries whose change
// never came.
class TIgnoreEvents : public TMyList<TIgnoreEvent> {
 public:
  TIgnoreEvents();
  ~TIgnoreEvents() override;

  // Removes and frees the first entry of that action whose path equals Path
  // without regard to case; true when one went.
  bool DeleteEvent(const std::string& Path, TSyncHistoryTaskAction Action);
  // Removes and frees this very entry if it is still listed (an entry the
  // monitor consumed meanwhile is gone already); true when it went.
  bool Withdraw(const TIgnoreEvent* Event);
  // Removes and frees every entry older than Delta (days).
  void DeleteOldItems(TDateTime Delta);

 private:
  std::shared_ptr<TIgnoreEventsTie> FTie;
  std::shared_ptr<TThreadState> FAutoCleanTh;  // the sweeper's state, to stop it
};

// The sweeper of one ignore list: every minute it drops the entries older
// than five minutes. Frees itself when it ends: when terminated, when the
// application stops or nobody is signed in, or when its list is gone.
class TIgnoreEventsAutoClean : public TThread {
 public:
  explicit TIgnoreEventsAutoClean(std::shared_ptr<TIgnoreEventsTie> AOwner);
  ~TIgnoreEventsAutoClean() override;

 protected:
  void Execute() override;

 private:
  // False when the list is gone.
  bool Sweep();
  bool OwnerRunsSignedIn();

  std::shared_ptr<TIgnoreEventsTie> FOwner;
};

// Stored as the ordinal.
enum class TSyncFolderStatus : int {
  sfsNew,
  sfsAnalyzing,
  sfsAnalyzed,
  sfsSynced,
  sfsError,
  sfsDeleted,
  sfsMoving,
  sfsNewReanalize
};

// One sync root: what the layers below the sync engine use of it. Other
// threads hold it by a counted reference (IncRefCount/DecRefCount, or
// TSyncFolderRef); the destructor waits until the last one is given back.
class TSyncFolder {
 public:
  TSyncFolder();
  ~TSyncFolder();
  TSyncFolder(const TSyncFolder&) = delete;
  TSyncFolder& operator=(const TSyncFolder&) = delete;

  std::int64_t ID = 0;
  std::int64_t siteSHId = -1;
  std::int64_t ParentID = 0;
  std::string Name;
  std::string PCFolder;  // the local root, without trailing "/"
  std::string AccountFolder;
  std::string HistoryUpdateHash;
  TIgnoreEvents IgnoreEvents;

  TSyncFolderStatus Status() const { return FStatus.load(); }
  // A change is posted to the main window (WM_SFOLDER_STATUS with the high
  // and the low 32 bits of ID) so that it shows the folder's new state.
  void SetStatus(TSyncFolderStatus Value);

  int RefCount() const { return FRefCount.load(); }
  void IncRefCount();
  void DecRefCount();

 private:
  std::atomic<TSyncFolderStatus> FStatus{TSyncFolderStatus::sfsNew};
  std::atomic<int> FRefCount{0};
  std::mutex FRefLock;
  std::condition_variable FRefGone;
};

// A counted reference on a sync folder for one scope; empty for nil.
class TSyncFolderRef {
 public:
  TSyncFolderRef() = default;
  // Takes a reference on `folder` (the caller knows it is alive).
  explicit TSyncFolderRef(TSyncFolder* folder);
  ~TSyncFolderRef();
  TSyncFolderRef(TSyncFolderRef&& other) noexcept;
  TSyncFolderRef& operator=(TSyncFolderRef&& other) noexcept;
  TSyncFolderRef(const TSyncFolderRef&) = delete;
  TSyncFolderRef& operator=(const TSyncFolderRef&) = delete;

  TSyncFolder* get() const { return folder_; }

 private:
  TSyncFolder* folder_ = nullptr;
};

}  // namespace vexil
