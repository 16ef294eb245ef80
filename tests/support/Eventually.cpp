#include "tests/support/Eventually.h"

#include <thread>

namespace vexil::test {

::testing::AssertionResult Eventually(const std::function<bool()>& condition,
                                      std::chrono::milliseconds bound,
                                      std::chrono::milliseconds interval) {
  const std::chrono::milliseconds given = bound * VEXIL_TEST_SLOWDOWN;
  const auto end = std::chrono::steady_clock::now() + given;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return ::testing::AssertionFailure() << "still not so after " << given.count() << " ms";
    }
    std::this_thread::sleep_for(interval);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vexil::test
