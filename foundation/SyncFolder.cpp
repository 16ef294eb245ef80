/*
 * Keeps a list of the disk changes the program makes itself, and keeps a sync folder alive while
 * other threads use it. An entry leaves the list when it is matched by path and action, withdrawn
 * by address, or dropped by a sweeper thread as too old. List and sweeper meet only through a
 * shared tie: the list clears the tie's owner under its lock, and the sweeper checks the owner
 * under that lock before each use. A folder's destructor waits for the reference count that
 * TSyncFolderRef raises and lowers.
 */
#include "foundation/SyncFolder.h"

#include <chrono>
#include <optional>

#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "platform/Clock.h"

namespace vexil {
namespace {

constexpr int kReservedEntries = 2000;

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
// TDateTime counts days, so five minutes are 5 / 1440, about 0.00347.
constexpr TDateTime kEntryLifetime = 5 * kOneMinute;

}  // namespace

TIgnoreEvent::TIgnoreEvent(std::string tPath, TSyncHistoryTaskAction TAction)
    : FTime(Now()), Path(std::move(tPath)), Action(TAction) {}

TIgnoreEvents::TIgnoreEvents() : FTie(std::make_shared<TIgnoreEventsTie>()) {
  SetCapacity(kReservedEntries);
  SetDuplicates(TDuplicates::dupAccept);
  FTie->owner = this;
  auto* sweeper = new TIgnoreEventsAutoClean(FTie);
  // The shared state is taken before Start: the sweeper frees itself, so its pointer may be dead
  // once it runs.
  FAutoCleanTh = sweeper->State();
  sweeper->Start();
}

TIgnoreEvents::~TIgnoreEvents() {
  FAutoCleanTh->Terminate();
  {
    // Waits out a sweep in progress; once owner is null the sweeper no longer reaches this list.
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
    // Compared by address without reading Event, which may have been freed already when its entry
    // was consumed.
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
    // Backwards, so that a deletion shifts only entries already looked at.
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
    while (!Terminated() && OwnerRunsSignedIn()) {
      if (!lastSweep) lastSweep = Clock().SteadyNow();
      Clock().Sleep(std::chrono::milliseconds(1000));
      // Short sleeps let a stop be noticed after about a second, while sweeps stay a minute apart.
      // An entry aged 4:30 at one sweep therefore goes at the next, aged about 5:30.
      if (Clock().SteadyNow() - *lastSweep >= std::chrono::minutes(1)) {
        lastSweep = Clock().SteadyNow();
        if (!Sweep()) return;
      }
    }
  } catch (...) {
    LogCaught("TIgnoreEventsAutoClean.Execute");
  }
}

// The program's state is read only under the tie and while the list is there:
// once the list has gone, so may the state, and the sweeper must not touch it.
bool TIgnoreEventsAutoClean::OwnerRunsSignedIn() {
  const std::lock_guard tied(FOwner->lock);
  return FOwner->owner != nullptr && !CheckExit(false, true);
}

bool TIgnoreEventsAutoClean::Sweep() {
  const std::lock_guard tied(FOwner->lock);
  if (FOwner->owner == nullptr) return false;
  FOwner->owner->DeleteOldItems(kEntryLifetime);
  return true;
}

TSyncFolder::TSyncFolder() {
  RegObject(this);
}

TSyncFolder::~TSyncFolder() {
  if (RefCount() > 0) {
    if (TLog* log = gLog.Get()) {
      log->AddText(GetCallStack(), "TSyncFolder.Destroy");
    }
    // Users in other threads finish their step first; a stopping program
    // does not wait for them.
    std::unique_lock lock(FRefLock);
    // The wait is timed because a stopping program does not signal FRefGone; CheckExit has to be
    // asked again every 10 ms.
    while (RefCount() > 0 && !CheckExit(false, true)) {
      FRefGone.wait_for(lock, std::chrono::milliseconds(10));
    }
  }
  UnRegObject(this);
}

void TSyncFolder::SetStatus(TSyncFolderStatus Value) {
  // The exchange stores the value and yields the old one in one step, so setting the same status
  // again posts nothing.
  if (FStatus.exchange(Value) == Value) return;
  if (const auto controller = gInterfaceController.Get()) {
    // The 64-bit ID travels in two halves: 4294967298 (2^32 + 2) is posted as 1 and 2.
    const auto id = static_cast<std::uint64_t>(ID);
    controller->PostMessage(controller->MainHandle(), WM_SFOLDER_STATUS,
                            static_cast<WParam>(id >> 32), static_cast<LParam>(id & 0xFFFFFFFFu));
  }
}

void TSyncFolder::IncRefCount() {
  FRefCount.fetch_add(1);
}

void TSyncFolder::DecRefCount() {
  // The waiting destructor tests the count under this lock too, so the last release cannot fall
  // between its test and its wait.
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
  // Without this test a self-move would give the reference back and still keep the pointer.
  if (this != &other) {
    if (folder_) folder_->DecRefCount();
    folder_ = std::exchange(other.folder_, nullptr);
  }
  return *this;
}

}  // namespace vexil
