/*
 * Holds a transfer to a bit rate by limiting the block size and sleeping for as long as a block
 * should take at that rate. BlockOf and WaitFor both read the current rate, so a changed limit
 * applies from the next block on. A rate of zero or less means no limit.
 */
#include "platform/BandwidthLimiter.h"

#include <algorithm>

namespace vexil {

std::size_t TBandwidthLimiter::BlockOf(std::size_t wanted) const {
  const std::int64_t rate = Rate();
  if (rate <= 0) return wanted;
  // bits per second / 8 = bytes per second; a quarter of that.
  const auto quarter = static_cast<std::size_t>(rate / 32);
  // At 3,200,000 bits per second a quarter second is 100,000 bytes. The lower bound keeps blocks
  // from shrinking to nothing at very low rates, but a smaller request is still returned
  // unchanged.
  return std::min(wanted, std::max(quarter, kMinBlock));
}

IClock::Duration TBandwidthLimiter::WaitFor(std::size_t bytes) const {
  const std::int64_t rate = Rate();
  if (rate <= 0) return IClock::Duration(0);
  // Gives milliseconds: 100,000 bytes at 3,200,000 bits per second take 250. Multiplying before
  // dividing keeps the fraction from being lost too early.
  return IClock::Duration(static_cast<std::int64_t>(bytes) * 8 * 1000 / rate);
}

bool TBandwidthLimiter::Pass(std::size_t bytes, const std::function<bool()>& stop) const {
  constexpr IClock::Duration kSlice(1000);
  // Sleeps in slices of at most a second so that a stop request is noticed soon: 2500 ms become
  // 1000, 1000 and 500. False means the wait was cut short, by stop or by the clock.
  for (IClock::Duration left = WaitFor(bytes); left.count() > 0;) {
    if (stop && stop()) return false;
    const IClock::Duration slice = std::min(left, kSlice);
    if (!Clock().Sleep(slice)) return false;
    left -= slice;
  }
  return true;
}

}  // namespace vexil
