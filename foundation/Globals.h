#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/PointerSet.h"

namespace vexil {

class TLog;
class TDesktop;
class TUserOptions;
class TAccount;
class TSync;
class TSizeManager;
class TFileTypesList;
class TIniParams;
class TCheckObjectListEx;

namespace detail {
using Destroyer = void (*)(void*);
// Runs `destroy` on `obj`; a failure is logged under `methodFormat` (one %s
// for the call stack), never passed on.
void SafeDestroy(void* obj, Destroyer destroy, const char* methodFormat) noexcept;
}  // namespace detail

// Frees the object and leaves the variable nil; the variable is cleared
// before the destructor runs, and a failing destructor is logged, not raised.
template <class T>
void SafeFreeAndNil(T*& obj) noexcept {
  T* old = obj;
  obj = nullptr;
  if (old) {
    detail::SafeDestroy(
        old, [](void* p) { delete static_cast<T*>(p); }, "SafeFreeAndNil [%s]");
  }
}

// Drops an interface reference the same way.
template <class T>
void SafeFreeAndNilIntf(std::shared_ptr<T>& intf) noexcept {
  auto* old = new std::shared_ptr<T>(std::move(intf));
  intf.reset();
  detail::SafeDestroy(
      old, [](void* p) { delete static_cast<std::shared_ptr<T>*>(p); }, "SafeFreeAndNilIntf [%s]");
}

// One process-wide object. The creator hands it over with its complete type
// (so the slot can free it without knowing it); readers go through Get (may
// be nil) or Guarded (raises TExitException once the object is gone).
template <class T>
class TGlobal {
 public:
  constexpr TGlobal() = default;
  TGlobal(const TGlobal&) = delete;
  TGlobal& operator=(const TGlobal&) = delete;

  T* Get() const noexcept { return ptr_.load(std::memory_order_acquire); }
  T& Guarded() const {
    T* p = Get();
    if (!p) throw TExitException();
    return *p;
  }
  template <class U>
  void Set(std::unique_ptr<U> obj) {
    Adopt(obj.release(), [](void* p) { delete static_cast<U*>(static_cast<T*>(p)); });
  }
  // Takes `obj`, which `destroy` frees.
  void Adopt(T* obj, detail::Destroyer destroy) {
    Free();
    destroy_ = destroy;
    ptr_.store(obj, std::memory_order_release);
  }
  // SafeFreeAndNil of the object: cleared first, then destroyed; logged on failure.
  void Free() noexcept {
    T* old = ptr_.exchange(nullptr, std::memory_order_acq_rel);
    if (old) detail::SafeDestroy(old, destroy_, "SafeFreeAndNil [%s]");
  }

 private:
  std::atomic<T*> ptr_{nullptr};
  detail::Destroyer destroy_ = nullptr;
};

// One process-wide object whose users keep it through a call that may take
// long (a message post, a sleep, a dialog): Get and Guarded hand out a
// counted reference, so freeing the slot never destroys the object under a
// running call; the last reference frees it (a failing destructor is logged).
// Readers get the live object or nil (Guarded: TExitException); any thread.
template <class T>
class TSharedGlobal {
 public:
  constexpr TSharedGlobal() = default;
  TSharedGlobal(const TSharedGlobal&) = delete;
  TSharedGlobal& operator=(const TSharedGlobal&) = delete;

  std::shared_ptr<T> Get() const {
    std::lock_guard guard(lock_);
    return ptr_;
  }
  std::shared_ptr<T> Guarded() const {
    std::shared_ptr<T> p = Get();
    if (!p) throw TExitException();
    return p;
  }
  void Set(std::unique_ptr<T> obj) {
    Set(std::shared_ptr<T>(obj.release(), [](T* p) {
      detail::SafeDestroy(
          p, [](void* q) { delete static_cast<T*>(q); }, "SafeFreeAndNil [%s]");
    }));
  }
  // Takes a reference its owner made (a test's object with a no-op deleter).
  void Set(std::shared_ptr<T> obj) {
    std::shared_ptr<T> old;
    {
      std::lock_guard guard(lock_);
      old = std::exchange(ptr_, std::move(obj));
    }
  }
  // Empties the slot; the object goes with its last reference.
  void Free() noexcept { Set(std::shared_ptr<T>()); }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<T> ptr_;
};

inline TGlobal<TLog> gLog;
inline TGlobal<TDesktop> gDesktop;
inline TGlobal<TUserOptions> gUserOptions;
inline TGlobal<TAccount> gAccount;
inline TGlobal<TSync> gSync;
inline TGlobal<TSizeManager> gSizeManager;
inline TGlobal<TFileTypesList> gFileTypesList;
inline TGlobal<TIniParams> gIniParams;
inline TGlobal<TCheckObjectListEx> gCheckObjectList;

// Guarded accessors: the global object, or TExitException once it is gone.
inline TLog& Log() {
  return gLog.Guarded();
}
inline TDesktop& Desktop() {
  return gDesktop.Guarded();
}
inline TUserOptions& UserOptions() {
  return gUserOptions.Guarded();
}
inline TAccount& Account() {
  return gAccount.Guarded();
}
inline TSync& Sync() {
  return gSync.Guarded();
}
inline TSizeManager& SizeManager() {
  return gSizeManager.Guarded();
}

// True when the application state is gone, stopping, or nobody is signed
// in; with ARaise raises TUnjoinException instead of returning true.
bool CheckUnjoin(bool ARaise);
// True when the application is stopping (state gone or its stop flag set);
// with ACheckLogin and not stopping, the result of CheckUnjoin(ARaise).
// With ARaise a true result raises TExitException (or TUnjoinException).
bool CheckExit(bool ARaise, bool ACheckLogin = false);

// Frees the objects made at program start, in the order the program needs:
// account, file-type table, user options, application state, free-space
// guard, live-object registry.
void FreeGlobals() noexcept;

// The live-object registry: threads that hold an object by plain pointer
// ask it whether the object still exists before they touch it. Checks share
// its lock; registrations exclude each other. Every history entry of a run
// is registered, three per file of a sync up: the addresses lie in one flat
// table.
class TCheckObjectListEx {
 public:
  TCheckObjectListEx() : objects_(16384) {}
  bool CheckObject(const void* obj) const;
  void RegObject(const void* obj);
  void UnRegObject(const void* obj);

 private:
  mutable std::shared_mutex FLock;
  TPointerSet objects_;
};

// Creates the objects of program start that this layer owns (the live-object
// registry); the layers above add theirs with gAccount.Set(...) and so on.
void CreateGlobals();

class ECheckObject : public Exception {
 public:
  using Exception::Exception;
};
void RegObject(const void* obj);
void UnRegObject(const void* obj);
// True when the registry holds `obj`; otherwise logs the call stack under
// "CheckObject" and returns false.
bool CheckObject(const void* obj);
// Raises ECheckObject when CheckObject is false.
void AssertObject(const void* obj);

// Live worker-thread objects by kind. Each worker thread's constructor adds
// one to its kind's field and its destructor subtracts one.
// clang-format off
#define VEXIL_THREAD_KINDS(X) \
  X(MoveSFolder) X(CheckSiteHistory) X(SyncQueue) X(GetAccountData) X(GetStartData) X(SignUp) \
  X(Login) X(CheckUpdate) X(GetItemDirectLink) X(GetMyItemPreview) X(FinishProcesses) \
  X(CreateFolder) X(Copy) X(UnlinkAccount) X(Menu) X(StartSync) X(CreateSFolder) \
  X(GetSTaskMD5) X(SyncFinished) X(SyncProcess) X(ShowSyncSummary) X(FolderMonitor) \
  X(UploadFileInWork) X(UploadFile) X(UploadProcess) X(AnalyzeSTask) X(SetDTaskLoaded) \
  X(AnalyzeSFolder) X(UploadSegment) X(UploadFileSetLoad) X(UploadFileCheckMD5) \
  X(UploadFileBeforeWork) X(UploadFileWaitForWork) X(DownloadFinished) X(DownloadSegment) \
  X(DownloadFileInWork) X(DownloadFile) X(DownloadProcess) X(UploadCancelFile) \
  X(GetItemExifInfo) X(HandleMonitorEvents) X(SaveSHTask) X(SaveDTask) X(SaveSTask) \
  X(FillSHistoryList) X(FillLogList) X(GetProperties) X(FillDirectLinks) X(FillPlainLinks) \
  X(GetFileDescription) X(SetFileDescription) X(GetItemMp3Info) X(GetProgramUpdate) \
  X(CheckSubdomain) X(SetProperties) X(SetDirDescription) X(GetDirDescription) X(GetLinks) \
  X(GetDTask) X(GetSpeedStatuses) X(GetActiveStatuses) X(LoadSyncData) X(ClearLog) \
  X(UpdateDir2) X(AddSTaskSTatus) X(VerifyEmail) X(GetAccountFreeSpace) \
  X(BreakSynchronization) X(FillAccountDir) X(CheckDTaskSha1) X(FillTaskList) X(FillRecycle) \
  X(RestartErrors) X(DownloadFinishedQueue) X(GetItemInfoQueue) X(CancelUploadFileQueue) \
  X(FileVersionRestore) X(FillFileVersion) X(FileVersionDelete) X(RecycleRestore) \
  X(RecycleDelete) X(RecycleDeleteAll) X(StartFolderSharing) X(StartFileSharing) \
  X(GetDTaskMD5) X(SaveFileProperties) X(GetDirItemsAsSTask) X(IgnoreEventsAutoClean) \
  X(GASender) X(RetryTask) X(Remind) X(ExplorerRun) X(GetIcon) X(GetActiveInvites) \
  X(Uninvite) X(SharingDir) X(SetInvitesPermissions) X(MacSystemStatusBarItem) X(FreeAndNil) \
  X(MacUpdateShellItems) X(CheckProxy) X(UpdateRegular) X(PingLauncher) X(LastUpdatedFiles) \
  X(UpdateLocalFile)
// clang-format on

struct TThreadCount {
#define VEXIL_THREAD_FIELD(name) std::atomic<int> name{0};
  VEXIL_THREAD_KINDS(VEXIL_THREAD_FIELD)
#undef VEXIL_THREAD_FIELD

  // Every kind with its current count, in declaration order.
  std::vector<std::pair<std::string, int>> Snapshot() const;
};

inline TThreadCount gThreadCount;

// Counts one worker thread of a kind for its lifetime:
//   TThreadCounter counter_{&TThreadCount::UploadFile};
class TThreadCounter {
 public:
  explicit TThreadCounter(std::atomic<int> TThreadCount::*kind) : kind_(kind) {
    (gThreadCount.*kind_).fetch_add(1);
  }
  ~TThreadCounter() { (gThreadCount.*kind_).fetch_sub(1); }
  TThreadCounter(const TThreadCounter&) = delete;
  TThreadCounter& operator=(const TThreadCounter&) = delete;

 private:
  std::atomic<int> TThreadCount::*kind_;
};

}  // namespace vexil
