#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Thread.h"

namespace vexil {

// Free bytes below which syncing is paused.
inline constexpr std::int64_t kFreeSpacePauseLimit = 104857600;
// Free bytes below which the user is warned; it also picks the polling
// period (10 s below it, 30 s at or above it).
inline constexpr std::int64_t kFreeSpaceWarnLimit = 524288000;

// Bytes the data folder's disk must have gained since a write there failed
// for want of space before writing goes on (or kFreeSpacePauseLimit free).
inline constexpr std::int64_t kDataDiskRoom = 1048576;
// How often a full data disk is measured.
inline constexpr int kDataDiskPollMs = 2000;

class TSizeThread;
class TDataDiskThread;

// What a manager and its watchers share, so that a watcher ending after its
// manager is gone touches nothing freed: the current watcher (nil when
// none), changed and read under `lock`.
struct TSizeWatchSlot {
  std::mutex lock;
  std::condition_variable ended;
  TSizeThread* current = nullptr;
};

// The free-space guard of the whole run (the global SizeManager()): it owns
// at most one watcher thread, which polls the free space of the active sync
// folder's disk while the sync transfer process runs. Start is called where
// the top-level sync folder is placed, IsAppFreeSpacePaused by the
// application state on any thread. Failures are logged under
// "TSizeManager.<method>"; IsAppFreeSpacePaused then answers false.
class TSizeManager {
 public:
  // How long the destructor waits for the watcher to end.
  static constexpr int kStopWaitMs = 5000;

  TSizeManager() = default;
  // Stops the watcher (see Stop).
  ~TSizeManager();
  TSizeManager(const TSizeManager&) = delete;
  TSizeManager& operator=(const TSizeManager&) = delete;

  // Starts a watcher unless one runs already: the running one keeps its
  // readings and its hold on the application.
  void Start();
  // Asks the watcher to end and waits (bounded) until it has; the program's
  // end calls it before it frees the state, options and account the watcher
  // reads, which go before the manager itself.
  void Stop();
  // True while the watcher or a full data disk holds the application in the
  // low-free-space state.
  bool IsAppFreeSpacePaused();
  // Whether a watcher runs.
  bool Running();

  // A write to the program's data folder (its databases, its log) failed
  // for want of space; any thread may call, also from inside a database
  // call. Syncing pauses in the low-free-space state, the user is told
  // "Not enough free space on the disk" once, and a watcher of the data
  // folder's disk lifts the pause once the disk has room again and has each
  // sync root analysed again over both sides. Calls while paused change
  // nothing.
  void DataDiskFull();
  bool DataDiskPaused() const { return dataFull_.load(); }

 private:
  friend class TDataDiskThread;
  void DataDiskRoom();

  const std::shared_ptr<TSizeWatchSlot> slot_ = std::make_shared<TSizeWatchSlot>();
  std::mutex dataLock_;
  std::atomic<bool> dataFull_{false};
  // Last, so that it has ended before the rest of the manager goes.
  std::unique_ptr<TDataDiskThread> dataWatch_;
};

// The watcher of a full data disk: measures the disk every kDataDiskPollMs
// on the program's clock and ends once it has room (telling its manager),
// when terminated or when the program stops.
class TDataDiskThread : public TThread {
 public:
  TDataDiskThread(TSizeManager& owner, std::string path, std::int64_t freeAtFailure);
  ~TDataDiskThread() override;

 protected:
  void Execute() override;

 private:
  bool HasRoom() const;

  TSizeManager& Owner;
  std::string Path;
  std::int64_t FreeAtFailure;
};

// The watcher: frees itself when it ends (terminated, the program stopping,
// the user signing out, or an unexpected error, logged under
// "TSizeThread.Execute"). Below kFreeSpacePauseLimit it sets the application
// state asLowFreeSpace on every pass and posts WM_FREE_SPACE_LOW once per
// pause; below kFreeSpaceWarnLimit it posts WM_FREE_SPACE_RUN_OUT once per
// episode (none after a pause of the same episode); a failed reading lifts
// the pause.
class TSizeThread : public TThread {
 public:
  explicit TSizeThread(std::shared_ptr<TSizeWatchSlot> owner);
  ~TSizeThread() override;

  bool IsOnPause() const { return FlagPaused.load(); }

 protected:
  void Execute() override;

 private:
  // One reading of the disk at `path` and what it decides.
  void Measure(const std::string& path);
  void DoPause(bool Value);
  void DoSendMessage();
  // Waits up to maxMs in steps of stepMs while the sync process is idle;
  // ends early when it becomes active or the watcher is to end.
  void SleepToActive(int maxMs, int stepMs);
  // Waits ms in 50 ms slices; false when the watcher is to end.
  bool Wait(int ms);
  bool ToEnd() const;
  // Leaves the slot as its body ends, unless a newer watcher took it, so a
  // Start from then on makes a new one.
  void LeaveSlot();

  std::shared_ptr<TSizeWatchSlot> Owner;
  std::int64_t CurrFreeSpace = 0;
  std::atomic<bool> FlagPaused{false};
  bool FlagLimitHigh = false;
  bool FlagLimitLow = false;
};

// True while the program's free-space guard holds the application (the disk
// of the active sync folder or of the data folder is nearly full); false
// while there is no guard.
bool IsAppFreeSpacePaused();

// Tells the program's free-space guard that the data folder's disk is full
// (nothing while there is no guard).
void ReportDataDiskFull();
// Whether the data folder's disk is held full (a write failed there for want
// of room and the watcher has not seen room since) or has less than
// kDataDiskRoom free: a write that failed there failed for want of room
// (SQLite reports a journal it could not write as an I/O error, not as a
// full disk). False when the disk is not held full and cannot be measured.
bool DataDiskHasNoRoom();

}  // namespace vexil
