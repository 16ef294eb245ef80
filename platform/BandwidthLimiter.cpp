#include "platform/BandwidthLimiter.h"

#include <algorithm>

namespace vexil {

IClock::Duration TBandwidthLimiter::WaitFor(std::size_t bytes) const {
  const std::int64_t rate = Rate();
  if (rate <= 0) return IClock::Duration(0);
  return IClock::Duration(static_cast<std::int64_t>(bytes) * 8 * 1000 / rate);
}

bool TBandwidthLimiter::Pass(std::size_t bytes, const std::function<bool()>& stop) const {
  constexpr IClock::Duration kSlice(1000);
  for (IClock::Duration left = WaitFor(bytes); left.count() > 0;) {
    if (stop && stop()) return false;
    const IClock::Duration slice = std::min(left, kSlice);
    if (!Clock().Sleep(slice)) return false;
    left -= slice;
  }
  return true;
}

}  // namespace vexil
