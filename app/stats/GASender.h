#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/Globals.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace vexil {

// The one sender of analytics hits for the run (counted as GASender): takes
// payloads from any thread and posts them one at a time, in order, to the
// collection endpoint's "/collect". A post succeeds only with HTTP 200; after
// a success the next waits 1,000 ms, after a failure (any error, also a
// raised one) the same payload is posted again after 60,000 ms, as long as
// the run lasts. Pauses count from the start of the post before them, on
// the program clock, and end at once on Stop. At most kMaxQueued payloads wait; a new one beyond
// drops the oldest (one log line each time the queue fills). Payloads still waiting when the sender
// ends are dropped.
class TGASender : public TThread {
 public:
  static constexpr int kSuccessPauseMs = 1000;
  static constexpr int kRetryPauseMs = 60000;
  static constexpr size_t kMaxQueued = 10000;

  // Posts one payload; true when it was taken (status 200). May raise.
  using TPost = std::function<bool(const std::string& payload)>;

  explicit TGASender(TPost post);
  ~TGASender() override;

  void Send(std::string payload);
  // Ends the pauses and the wait for payloads; the thread ends after the
  // post under way.
  void Stop();
  size_t Queued() const;

 protected:
  void Execute() override;

 private:
  bool Next(std::string& payload);
  // Waits until `end` on the program clock; false when stopped meanwhile.
  bool PauseUntil(IClock::SteadyTime end);
  bool PostOnce(const std::string& payload);

  TThreadCounter counter_{&TThreadCount::GASender};
  TPost post_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool full_ = false;
  bool stopped_ = false;
};

}  // namespace vexil
