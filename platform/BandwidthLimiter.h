#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Clock.h"

namespace vexil {

// Holds a transfer to a rate: after each block of n bytes sent or received
// the transfer waits n × 8 × 1,000 / rate milliseconds (rate in bits per
// second; 0 means no limit). The rate may be changed from any thread while a
// transfer runs; the next block waits by the new rate. The waits go through
// the program's clock.
class TBandwidthLimiter {
 public:
  explicit TBandwidthLimiter(std::int64_t bitsPerSecond = 0) : rate_(bitsPerSecond) {}

  void SetRate(std::int64_t bitsPerSecond) { rate_.store(bitsPerSecond); }
  std::int64_t Rate() const { return rate_.load(); }

  // The wait owed for a block of `bytes` at the current rate.
  IClock::Duration WaitFor(std::size_t bytes) const;
  // Waits that long, in slices of at most a second, asking `stop` before
  // each slice so that a long wait can be given up; false when `stop` (or a
  // wake of the clock) ended the wait early.
  bool Pass(std::size_t bytes, const std::function<bool()>& stop = {}) const;

 private:
  std::atomic<std::int64_t> rate_;
};

}  // namespace vexil
