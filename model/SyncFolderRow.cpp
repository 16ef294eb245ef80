#include "model/SyncFolderRow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "platform/Clock.h"

namespace vexil {
namespace {

constexpr int kReservedEntries = 2000;

// The device and inode of the folder at path; nullopt when none is there.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FolderIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>(info.st_dev, info.st_ino);
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The list's write lock for one scope.
class Locked {
 public:
  explicit Locked(TMyList<TIgnoreEvent>& list) : list_(list) { list_.Lock(); }
  ~Locked() { list_.UnLock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  TMyList<TIgnoreEvent>& list_;
};
constexpr TDateTime kOneMinute = 1.0 / (24 * 60);
constexpr TDateTime kEntryLifetime = 5 * kOneMinute;

}  // namespace

TSyncHistoryTaskAction IgnoreActionOf(TFileAction Action) {
  using A = TSyncHistoryTaskAction;
  switch (Action) {
    case TFileAction::faAdded:
      return A::shtaAdded;
    case TFileAction::faRemoved:
      return A::shtaDeleted;
    case TFileAction::faModified:
      return A::shtaUpdated;
    case TFileAction::faRenamedOld:
      return A::shtaRenamedOld;
    case TFileAction::faRenamedNew:
      return A::shtaRenamedNew;
  }
  return A::shtaNone;
}

TIgnoreEvent::TIgnoreEvent(std::string tPath, TSyncHistoryTaskAction TAction)
    : FTime(Now()), Path(std::move(tPath)), Action(TAction) {}

TIgnoreEvents::TIgnoreEvents() : FTie(std::make_shared<TIgnoreEventsTie>()) {
  SetCapacity(kReservedEntries);
  SetDuplicates(TDuplicates::dupAccept);
  FTie->owner = this;
  auto* sweeper = new TIgnoreEventsAutoClean(FTie);
  FAutoCleanTh = sweeper->State();
  sweeper->Start();
}

TIgnoreEvents::~TIgnoreEvents() {
  FAutoCleanTh->Terminate();
  {
    const std::lock_guard cut(FTie->lock);
    FTie->owner = nullptr;
  }
  ClearItems();
}

bool TIgnoreEvents::DeleteEvent(const std::string& Path, TSyncHistoryTaskAction Action) {
  try {
    const Locked locked(*this);
    for (int i = 0; i < Count(); ++i) {
      TIgnoreEvent* event = GetItems(i);
      // Local paths compare exactly: "/s/a" and "/s/A" are two files.
      if (event->Action == Action && event->Path == Path) {
        Delete(i);
        delete event;
        return true;
      }
    }
  } catch (...) {
    LogCaught("TIgnoreEvents.DeleteEvent");
  }
  return false;
}

bool TIgnoreEvents::Withdraw(const TIgnoreEvent* Event) {
  const Locked locked(*this);
  for (int i = 0; i < Count(); ++i) {
    if (GetItems(i) == Event) {
      Delete(i);
      delete Event;
      return true;
    }
  }
  return false;
}

void TIgnoreEvents::DeleteOldItems(TDateTime Delta) {
  try {
    const Locked locked(*this);
    const TDateTime now = Now();
    for (int i = Count() - 1; i >= 0; --i) {
      TIgnoreEvent* event = GetItems(i);
      if (now - event->FTime > Delta) {
        Delete(i);
        delete event;
      }
    }
  } catch (...) {
    LogCaught("TIgnoreEvents.DeleteOldItems");
  }
}

TIgnoreEventsAutoClean::TIgnoreEventsAutoClean(std::shared_ptr<TIgnoreEventsTie> AOwner)
    : FOwner(std::move(AOwner)) {
  gThreadCount.IgnoreEventsAutoClean.fetch_add(1);
  SetFreeOnTerminate(true);
}

TIgnoreEventsAutoClean::~TIgnoreEventsAutoClean() {
  gThreadCount.IgnoreEventsAutoClean.fetch_sub(1);
}

void TIgnoreEventsAutoClean::Execute() {
  try {
    // The clock is asked only once the program runs signed in.
    std::optional<IClock::SteadyTime> lastSweep;
    while (!Terminated() && Look(lastSweep)) {
      Clock().Sleep(std::chrono::milliseconds(1000));
    }
  } catch (...) {
    LogCaught("TIgnoreEventsAutoClean.Execute");
  }
}

// The program's state and its clock are read only under the tie and while
// the list is there: once the list has gone, so may the state and a test's
// clock, and the sweeper must touch neither.
bool TIgnoreEventsAutoClean::Look(std::optional<IClock::SteadyTime>& lastSweep) {
  const std::lock_guard tied(FOwner->lock);
  if (FOwner->owner == nullptr || CheckExit(false, true)) return false;
  const IClock::SteadyTime now = Clock().SteadyNow();
  if (!lastSweep) {
    lastSweep = now;
  } else if (now - *lastSweep >= std::chrono::minutes(1)) {
    lastSweep = now;
    FOwner->owner->DeleteOldItems(kEntryLifetime);
  }
  return true;
}

TSyncFolder::TSyncFolder() {
  RegObject(this);
}

TSyncFolder::~TSyncFolder() {
  // The monitor goes first, so that it hands no more changes to the folder.
  StopMonitor();
  if (RefCount() > 0) {
    if (TLog* log = gLog.Get()) {
      log->AddText(GetCallStack(), "TSyncFolder.Destroy");
    }
  }
  {
    // Holders end their step and give the folder back; a stopping program
    // only makes them end sooner (their waits raise the silent stop). The
    // wait never gives up: a folder freed under a holder would leave it a
    // dangling pointer. The lock is taken also when no holder is left: the
    // last one may still be inside DecRefCount, holding it.
    std::unique_lock lock(FRefLock);
    FRefGone.wait(lock, [this] { return RefCount() <= 0; });
  }
  UnRegObject(this);
  const std::lock_guard cs(CS);
  FRootSyncTask.reset();
}

void TSyncFolder::SetStatus(TSyncFolderStatus Value) {
  if (FStatus.exchange(Value) == Value) return;
  if (const auto controller = gInterfaceController.Get()) {
    const auto id = static_cast<std::uint64_t>(ID);
    controller->PostMessage(controller->MainHandle(), WM_UPDATE_SFOLDER_STATUS,
                            static_cast<WParam>(id >> 32), static_cast<LParam>(id & 0xFFFFFFFFu));
  }
}

bool TSyncFolder::IsActive() const {
  using S = TSyncFolderStatus;
  const S status = Status();
  return status != S::sfsNew && status != S::sfsAnalyzing && status != S::sfsDeleted &&
         status != S::sfsMoving;
}

void TSyncFolder::StartMonitor() {
  ::vexil::Synchronize([this] {
    try {
      // The program's end tells the monitors to stop once; one started after
      // that (by main-thread work the end still runs while it waits for the
      // workers) would run on until the wait gives up.
      if (const TDesktop* desktop = gDesktop.Get(); desktop && desktop->stopProcess) return;
      const std::lock_guard lock(FMonitorLock);
      if (MonitorThread) return;
      const auto controller = gInterfaceController.Get();
      if (!controller) return;
      std::shared_ptr<IFolderMonitor> monitor = controller->CreateFolderMonitorInstance(this);
      if (!monitor) return;
      try {
        monitor->Start();
        MonitorThread = std::move(monitor);
      } catch (...) {
        SafeFreeAndNilIntf(monitor);
        throw;
      }
    } catch (...) {
      LogCaught("TSyncFolder.StartMonitor");
    }
  });
}

void TSyncFolder::StopMonitor() {
  std::shared_ptr<IFolderMonitor> monitor;
  {
    const std::lock_guard lock(FMonitorLock);
    monitor = std::move(MonitorThread);
  }
  if (!monitor) return;
  try {
    monitor->Stop();
  } catch (...) {
    // A monitor that fails to stop still goes with its last reference.
  }
  // The monitor may join its own threads when it goes; it never goes on the
  // caller's thread, which may be one of the threads it would wait for.
  std::thread releaser([held = std::move(monitor)]() mutable { SafeFreeAndNilIntf(held); });
  releaser.join();
}

TOwnedRef<TSyncTask> TSyncFolder::CachedRoot(const std::function<TOwnedRef<TSyncTask>()>& readRow) {
  std::uint64_t drops = 0;
  {
    const std::lock_guard cs(CS);
    if (FRootSyncTask) return TOwnedRef<TSyncTask>(FRootSyncTask->Clone());
    drops = FRootDrops;
  }
  TOwnedRef<TSyncTask> read = readRow();
  if (!read) return TOwnedRef<TSyncTask>();
  TOwnedRef<TSyncTask> copy(read->Clone());
  const std::lock_guard cs(CS);
  // A row written meanwhile is read again by the next call.
  if (!FRootSyncTask && drops == FRootDrops) FRootSyncTask = std::move(read);
  return copy;
}

void TSyncFolder::UpdateRootSTask() {
  const std::lock_guard cs(CS);
  FRootSyncTask.reset();
  ++FRootDrops;
}

bool TSyncFolder::MonitorRuns() const {
  const std::lock_guard lock(FMonitorLock);
  return static_cast<bool>(MonitorThread);
}

void TSyncFolder::LockFolder() {
  CatchAndLog("TSyncFolder.LockFolder", 0, [&] {
    const std::lock_guard guard(CS);
    if (FIsLocked.load()) return 0;
    const std::string ini = TMyProc::ToPath(PCFolder, "desktop.ini");
    if (!IsRegularFile(ini)) return 0;
    hIniFile = ::open(ini.c_str(), O_RDONLY | O_CLOEXEC);
    FIsLocked.store(hIniFile >= 0);
    return 0;
  });
}

void TSyncFolder::UnlockFolder() {
  CatchAndLog("TSyncFolder.UnlockFolder", 0, [&] {
    const std::lock_guard guard(CS);
    if (!FIsLocked.exchange(false)) return 0;
    ::close(hIniFile);
    hIniFile = -1;
    return 0;
  });
}

void TSyncFolder::NoteRootIdentity() {
  const auto identity = FolderIdentity(PCFolder);
  if (!identity) return;
  FRootDevice.store(identity->first);
  FRootInode.store(identity->second);
}

bool TSyncFolder::RootIsSameFolder() const {
  const auto identity = FolderIdentity(PCFolder);
  if (!identity) return false;
  const std::uint64_t inode = FRootInode.load();
  return inode == 0 || (identity->first == FRootDevice.load() && identity->second == inode);
}

void TSyncFolder::IncRefCount() {
  FRefCount.fetch_add(1);
}

void TSyncFolder::DecRefCount() {
  const std::lock_guard lock(FRefLock);
  if (FRefCount.fetch_sub(1) == 1) FRefGone.notify_all();
}

TSyncFolderRef::TSyncFolderRef(TSyncFolder* folder) : folder_(folder) {
  if (folder_) folder_->IncRefCount();
}

TSyncFolderRef::~TSyncFolderRef() {
  if (folder_) folder_->DecRefCount();
}

TSyncFolderRef::TSyncFolderRef(TSyncFolderRef&& other) noexcept
    : folder_(std::exchange(other.folder_, nullptr)) {}

TSyncFolderRef& TSyncFolderRef::operator=(TSyncFolderRef&& other) noexcept {
  if (this != &other) {
    if (folder_) folder_->DecRefCount();
    folder_ = std::exchange(other.folder_, nullptr);
  }
  return *this;
}

}  // namespace vexil
