#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/MyList.h"
#include "foundation/SharedObject.h"
#include "platform/Event.h"

namespace vexil {

class TDownloadTask;
class TQueueThread;
class TQueueItem;

// One queue of a process: its worker thread while it runs (the thread frees
// itself) and the lock under which items are added and the thread decides
// to end, so that no item is added to a thread that has decided to end.
struct TQueueSlot {
  std::mutex cs;
  TQueueThread* thread = nullptr;
  std::condition_variable ended;  // signalled when the thread leaves the slot
};

// The run-time home of the transfers of one kind: the counters of the jobs
// and segments in load, the disk space still needed, and the queues whose
// threads report finished downloads and cancelled uploads to the server.
// Always held by shared_ptr (make it with std::make_shared): each queue
// thread (and the scheduler of the sync process) holds the process until it
// has ended, so a process is never freed under a running thread. Any thread
// may call; queue operations log their failures and never raise.
class TLoadProcess : public std::enable_shared_from_this<TLoadProcess> {
 public:
  TLoadProcess();
  virtual ~TLoadProcess();
  TLoadProcess(const TLoadProcess&) = delete;
  TLoadProcess& operator=(const TLoadProcess&) = delete;

  bool Active() const { return FActive.load(); }
  virtual void SetActive(bool value) = 0;

  // Queues the server-side cancel of an upload (ids above 0 only); with
  // addToDB it is also kept in CancelQueue until the server took it.
  void AddToCancelUploadQueue(std::int64_t id, const std::string& name, bool addToDB);
  // Queues every kept cancel again (after the next sign-in).
  void ResumeCancelUploadQueue();
  void AddToDownloadFinishedQueue(std::int64_t id);
  void AddToGetItemInfoQueue(std::int64_t id, bool isFile);

  // The first live task of ActiveTasks with that id (and kind unless
  // ignoreIsFile), with a reference for the caller; empty when none.
  TOwnedRef<TDownloadTask> GetActiveTaskByID(std::int64_t id, bool isFile, bool ignoreIsFile);
  // Stops every task of ActiveTasks, the last first.
  void StopDTasks();
  // Ready and failed rows become stopped, then StopDTasks.
  virtual void Finish();
  // How long the end of the program waits for a queue thread that is still
  // talking to the server.
  static constexpr std::chrono::seconds kQueueEndBound{5};
  // Waits at most `bound` until no queue thread runs; true when none does.
  // A thread that is still busy keeps the process alive until it ends.
  bool WaitForQueues(std::chrono::milliseconds bound);

  // A file thread's end of its job: counts it out of `jobs` (busyJobs, or a
  // direction's count of the sync process) and wakes the scheduler that may
  // wait for a free place.
  void LeaveJob(std::atomic<int>& jobs);
  // The scheduler's pause: at most MSec, over as soon as a job ends, with
  // the stop checks of TMyProc::MySleep.
  void WaitForJobEnd(int MSec);

  std::atomic<int> SegmentsInLoad{0};  // segment threads now transferring
  std::atomic<int> busyJobs{0};        // file threads now running
  std::atomic<std::int64_t> NeedSpace{0};
  std::atomic<int> stopingJobs{0};
  std::recursive_mutex cs;  // guards starting the scheduler
  std::mutex csSegments;
  TMyList<TDownloadTask> ActiveTasks;  // each item holds the list's reference

 protected:
  std::atomic<bool> FActive{false};
  // The database step of Finish: ready and failed rows become stopped
  // (while an account is signed in).
  void StopReadyAndFailedRows();

 private:
  friend class TQueueThread;
  friend class TCancelUploadFileQueueThread;
  template <class Thread>
  void Enqueue(TQueueSlot& slot, std::unique_ptr<TQueueItem> item, const char* context);
  // Cancels whose server call failed: sent again with the next round.
  std::vector<std::pair<std::int64_t, std::string>> TakeFailedCancels();
  void KeepFailedCancel(std::int64_t id, const std::string& name);

  TEvent jobEnded_{false};
  TQueueSlot CancelUploadFileQueue;
  TQueueSlot DownloadFinishedQueue;
  TQueueSlot GetItemInfoQueue;
  std::mutex csFailedCancels;
  std::vector<std::pair<std::int64_t, std::string>> failedCancels_;
};

}  // namespace vexil
