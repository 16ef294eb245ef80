#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Thread.h"

namespace vexil {

// What every background queue's worker shares: its run loop, the waiting
// rule that collects requests into batches, and the suspension while there
// is nothing to do. The list itself belongs to TBackgroundQueueThread below.
//
// The run loop processes the list, then waits for more: up to 2 s, polled
// every 100 ms on the program's clock, for the list to grow; entries that
// arrived start a new wait unless 25 or more are waiting; a wait without
// new entries processes a list that is not empty and suspends on an empty
// one until Resume. It leaves when terminated, when the program stops or
// nobody is signed in. A failure of a pass is logged under the worker's
// context and the loop goes on. Resume and Count may be called from any
// thread; the rest runs on the worker's own thread.
class TQueueThreadBase : public TThread {
 public:
  // Starts the thread: on what the list holds now, or suspended until the
  // first request when it holds nothing.
  void Launch();
  // Wakes a suspended worker, which then processes what its list holds.
  void Resume();
  std::size_t Count() const;
  // True while it waits, suspended, for a request.
  bool Suspended() const;

  static constexpr int kCollectMs = 2000;
  static constexpr int kPollMs = 100;
  static constexpr std::size_t kStartAtOnce = 25;

 protected:
  // The concrete worker's destructor calls it: terminated, woken and waited
  // for before its members go.
  void Stop();
  // Terminated, or the program stops or nobody is signed in.
  bool Ending() const;

  void Execute() override;
  // One pass over what the list holds.
  virtual void ProcessList() = 0;
  // The log context of a failed pass.
  virtual const char* Context() const = 0;
  // Around a suspension, and once the loop has ended.
  virtual void Suspending() {}
  virtual void Resumed() {}
  virtual void Finishing() {}
  // Called with the list's lock held.
  virtual std::size_t Size() const = 0;

  mutable std::mutex listLock_;

 private:
  // False when the worker is to end instead of processing.
  bool WaitForMore();
  // True when the list grew beyond `start` within one collection wait.
  bool Collect(std::size_t start);
  bool Suspend();

  std::condition_variable resumed_;
  bool resume_ = false;
  bool suspended_ = false;
  bool startSuspended_ = false;
};

// A worker over a list of entries, oldest first.
template <class Entry>
class TBackgroundQueueThread : public TQueueThreadBase {
 public:
  void Add(Entry entry) {
    const std::lock_guard guard(listLock_);
    list_.push_back(std::move(entry));
  }

 protected:
  // Up to `limit` entries from the head of the list.
  std::vector<Entry> Take(std::size_t limit) {
    const std::lock_guard guard(listLock_);
    std::vector<Entry> taken;
    while (!list_.empty() && taken.size() < limit) {
      taken.push_back(std::move(list_.front()));
      list_.pop_front();
    }
    return taken;
  }
  std::vector<Entry> TakeAll() { return Take(static_cast<std::size_t>(-1)); }
  // The first entry and every following one while `same`(previous, next).
  template <class Same>
  std::vector<Entry> TakeRun(Same same) {
    const std::lock_guard guard(listLock_);
    std::vector<Entry> taken;
    while (!list_.empty() && (taken.empty() || same(taken.back(), list_.front()))) {
      taken.push_back(std::move(list_.front()));
      list_.pop_front();
    }
    return taken;
  }
  // Puts entries back at the head, in their order.
  void PutBack(std::vector<Entry> entries) {
    const std::lock_guard guard(listLock_);
    list_.insert(list_.begin(), std::make_move_iterator(entries.begin()),
                 std::make_move_iterator(entries.end()));
  }
  std::size_t Size() const override { return list_.size(); }

 private:
  std::deque<Entry> list_;
};

// The manager of an in-memory queue (icons, attributes): owns its worker,
// which it makes and starts with itself and stops when it goes. Any thread
// queues; queueing appends and wakes the worker, and answers false without
// a worker.
template <class Worker>
class TCommonOperationQueueMan {
 public:
  TCommonOperationQueueMan() : OperationQueueThread(std::make_unique<Worker>()) {
    OperationQueueThread->Launch();
  }
  virtual ~TCommonOperationQueueMan() { OperationQueueThread.reset(); }
  TCommonOperationQueueMan(const TCommonOperationQueueMan&) = delete;
  TCommonOperationQueueMan& operator=(const TCommonOperationQueueMan&) = delete;

  template <class Entry>
  bool Queue(Entry AEntry) {
    if (!OperationQueueThread) return false;
    OperationQueueThread->Add(std::move(AEntry));
    OperationQueueThread->Resume();
    return true;
  }

  std::unique_ptr<Worker> OperationQueueThread;
};

}  // namespace vexil
