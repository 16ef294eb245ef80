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
//
// A block handed on at once is kept to about a quarter second's bytes at
// the rate (BlockOf): a wait of many seconds after one large block would
// leave the peer without a byte for that long, and a server that reads a
// request's body gives up on a silence of a few seconds.
class TBandwidthLimiter {
 public:
  explicit TBandwidthLimiter(std::int64_t bitsPerSecond = 0) : rate_(bitsPerSecond) {}

  void SetRate(std::int64_t bitsPerSecond) { rate_.store(bitsPerSecond); }
  std::int64_t Rate() const { return rate_.load(); }

  // The most of `wanted` bytes to hand on at once at the current rate:
  // about a quarter second's bytes, never fewer than kMinBlock; `wanted`
  // itself without a limit.
  std::size_t BlockOf(std::size_t wanted) const;
  // The wait owed for a block of `bytes` at the current rate.
  IClock::Duration WaitFor(std::size_t bytes) const;
  // Waits that long, in slices of at most a second, asking `stop` before
  // each slice so that a long wait can be given up; false when `stop` (or a
  // wake of the clock) ended the wait early.
  bool Pass(std::size_t bytes, const std::function<bool()>& stop = {}) const;

  static constexpr std::size_t kMinBlock = 256;

 private:
  std::atomic<std::int64_t> rate_;
};

}  // namespace vexil
