#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/DateTime.h"
#include "foundation/Globals.h"
#include "foundation/SharedObject.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "transfer/LoadProcess.h"

namespace vexil {

class TDownloadTask;
enum class TSyncTaskAction : int;

// The sync engine's transfer process. It runs at most one scheduler thread,
// which starts the ready sync transfers of the DTask table within the job
// limits and ends by itself once nothing is ready and no file thread runs.
// Counters are changed by the file and segment threads with atomic adds and
// read without a lock. Start and Finish may be called from any thread.
// Tasks are started through the sync process host (SyncProcessHost.h).
class TSyncProcess : public TLoadProcess {
 public:
  // Seconds Finish waits for the scheduler at most (then a little more).
  static constexpr int kFinishWaitSeconds = 10;

  TSyncProcess();
  ~TSyncProcess() override;

  // Starts the scheduler unless it runs or the program is stopping; its
  // messages go to sHandle.
  void Start(WindowHandle sHandle);
  // Stops all sync transfers: ready and failed rows become stopped, active
  // tasks are asked to stop, and a running scheduler is waited for, at most
  // a little over 10 s (it keeps the process alive if it runs on).
  void Finish() override;
  // Tells the main window when the value changes.
  void SetActive(bool value) override;

  std::atomic<int> busyUJobs{0}, busyDJobs{0};
  std::atomic<int> USegmentsInLoad{0}, DSegmentsInLoad{0};
  std::atomic<TDateTime> DStartTime{0}, UStartTime{0};
  std::atomic<std::int64_t> DLoadSize{0}, ULoadSize{0};
  std::atomic<double> DAvgSpeed{0}, UAvgSpeed{0}, UCurSpeed{0}, DCurSpeed{0};
  std::mutex csUSegments, csDSegments;

 private:
  friend class TSyncProcessThread;
  // A Start that came after the scheduler's last pick: the ending scheduler
  // starts the next one, so the new task is not left waiting.
  bool FStartAgain = false;  // under cs
  WindowHandle FStartHandle = 0;
};

// The scheduler: picks the next ready sync transfer and hands it to its
// file thread. Frees itself when it ends; holds its process until then.
class TSyncProcessThread : public TThread {
 public:
  // Under the process's cs: marks the process active and resets its run.
  TSyncProcessThread(std::shared_ptr<TSyncProcess> process, WindowHandle sourceHandle);
  ~TSyncProcessThread() override;

 protected:
  void Execute() override;

 private:
  // The first ready row for the direction (staNone: either), oldest first,
  // uploads highest id first; empty when none or on an error (logged).
  TOwnedRef<TDownloadTask> GetNextListItem(TSyncTaskAction direction);
  TOwnedRef<TDownloadTask> Pick(TSyncTaskAction direction, bool& pickedNone);
  int JobsRunning() const;
  void Post(std::uint32_t msg, WParam wParam);

  std::shared_ptr<TSyncProcess> process_;
  WindowHandle sourceHandle_;
  TThreadCounter counter_{&TThreadCount::SyncProcess};
};

}  // namespace vexil
