#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/MyCriticalSection.h"
#include "tests/support/Eventually.h"

namespace vexil::test {

// A thread that runs the steps given to it, one after the other, so that a
// test can take a lock on one thread and give it back on the same thread later.
class ThreadActor {
 public:
  ThreadActor() : FThread([this] { Loop(); }) {}
  ~ThreadActor() {
    {
      const std::lock_guard<std::mutex> guard(FMutex);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  ThreadActor(const ThreadActor&) = delete;
  ThreadActor& operator=(const ThreadActor&) = delete;
  ThreadActor(ThreadActor&&) = delete;
  ThreadActor& operator=(ThreadActor&&) = delete;

  std::thread::id Id() const { return FThread.get_id(); }

  // Queues a step; the future is ready once it has run.
  std::future<void> Post(std::function<void()> step) {
    std::packaged_task<void()> task(std::move(step));
    std::future<void> done = task.get_future();
    {
      const std::lock_guard<std::mutex> guard(FMutex);
      FSteps.push_back(std::move(task));
    }
    FChanged.notify_all();
    return done;
  }

  // Runs a step and waits (bounded) for it; false when it did not finish.
  bool Run(std::function<void()> step) { return Finishes(Post(std::move(step))); }

  static bool Finishes(std::future<void>& done) {
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
  static bool Finishes(std::future<void>&& done) { return Finishes(done); }
  static bool IsPending(const std::future<void>& done) {
    return done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
  }

 private:
  void Loop() {
    for (;;) {
      std::packaged_task<void()> step;
      {
        std::unique_lock<std::mutex> guard(FMutex);
        FChanged.wait(guard, [this] { return FStop || !FSteps.empty(); });
        if (FSteps.empty()) {
          return;
        }
        step = std::move(FSteps.front());
        FSteps.pop_front();
      }
      step();
    }
  }

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::packaged_task<void()>> FSteps;
  bool FStop = false;
  std::thread FThread;
};

// The node of thread `id` in `lock`, if it has one.
inline std::optional<TRWThreadNode> NodeOf(const TRWLock& lock, std::thread::id id) {
  for (int i = 0; i < lock.NodeCount(); ++i) {
    TRWThreadNode node = lock.GetRWNode(i);
    if (node.ThreadID() == id) {
      return node;
    }
  }
  return std::nullopt;
}

// True while thread `id` waits inside the lock.
inline bool IsWaiting(const TRWLock& lock, std::thread::id id) {
  const auto node = NodeOf(lock, id);
  return node && node->IsWait();
}

}  // namespace vexil::test
