/*
 * Polls a condition on the calling thread, sleeping between attempts, until it holds or a
 * steady-clock deadline, multiplied by the build's slowdown factor, has passed.
 */
#include "tests/support/Eventually.h"

#include <thread>

#include "tests/support/Slowdown.h"

namespace vexil::test {

std::chrono::milliseconds Stretched(std::chrono::milliseconds span) {
  return span * VEXIL_TEST_SLOWDOWN;
}

::testing::AssertionResult Eventually(const std::function<bool()>& condition,
                                      std::chrono::milliseconds bound,
                                      std::chrono::milliseconds interval) {
  const std::chrono::milliseconds given = Stretched(bound);
  const auto end = std::chrono::steady_clock::now() + given;
  while (!condition()) {
    // The deadline is looked at only after the condition has failed, so even a zero bound asks it
    // once.
    if (std::chrono::steady_clock::now() > end) {
      return ::testing::AssertionFailure() << "still not so after " << given.count() << " ms";
    }
    std::this_thread::sleep_for(interval);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vexil::test
