/*
 * Send puts payloads in a mutex-guarded queue, and the worker in Execute takes the front one and
 * posts it with the mutex released, so a slow post does not hold up callers. One condition
 * variable serves both of the worker's waits, for a payload and for the end of a pause. Stop sets
 * stopped_, which nothing resets, and wakes either wait.
 */
#include "app/stats/GASender.h"

#include <chrono>

#include "foundation/Log.h"
#include "platform/Clock.h"

namespace vexil {
namespace {

// How often a pause looks at the program clock (which a test may move).
constexpr std::chrono::milliseconds kSlice{50};

}  // namespace

TGASender::TGASender(TPost post) : post_(std::move(post)) {}

TGASender::~TGASender() {
  // The worker's waits test stopped_, so it is set before waiting for the thread, which uses the
  // members until it ends.
  Stop();
  TerminateAndWait();
}

void TGASender::Send(std::string payload) {
  bool filled = false;
  {
    const std::lock_guard lock(mutex_);
    if (queue_.size() >= kMaxQueued) {
      queue_.pop_front();
      // The exchange yields true only for the first drop since the queue was last below the limit;
      // Next clears the flag on taking a payload.
      filled = !std::exchange(full_, true);
    }
    queue_.push_back(std::move(payload));
  }
  changed_.notify_all();
  TLog* log = gLog.Get();
  if (filled && log) {
    log->AddText("The usage statistics queue is full: the oldest hits are dropped",
                 "TGASender.Send", false);
  }
}

void TGASender::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  Terminate();
  changed_.notify_all();
}

size_t TGASender::Queued() const {
  const std::lock_guard lock(mutex_);
  return queue_.size();
}

bool TGASender::Next(std::string& payload) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
  if (stopped_) return false;
  // From here the payload is the worker's own, so a full queue cannot drop it between retries.
  payload = std::move(queue_.front());
  queue_.pop_front();
  if (queue_.size() < kMaxQueued) full_ = false;
  return true;
}

bool TGASender::PauseUntil(IClock::SteadyTime end) {
  std::unique_lock lock(mutex_);
  while (!stopped_ && Clock().SteadyNow() < end) changed_.wait_for(lock, kSlice);
  return !stopped_;
}

bool TGASender::PostOnce(const std::string& payload) {
  try {
    return post_(payload);
  } catch (...) {
    return false;  // counts as a failed post, tried again later
  }
}

void TGASender::Execute() {
  std::string payload;
  while (Next(payload)) {
    // A pause counts from the start of the post before it.
    IClock::SteadyTime started = Clock().SteadyNow();
    while (!PostOnce(payload)) {
      // A post that fails after 5,000 ms is repeated 55,000 ms later.
      if (!PauseUntil(started + std::chrono::milliseconds(kRetryPauseMs))) return;
      started = Clock().SteadyNow();
    }
    if (!PauseUntil(started + std::chrono::milliseconds(kSuccessPauseMs))) return;
  }
}

}  // namespace vexil
