#pragma once

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

namespace vexil::test {

// Polls `condition` on real time until it holds or `bound` has passed; for
// waits on another thread (time rules of the program run on the fake clock
// instead). Used as EXPECT_TRUE(Eventually(...)), so the failure shows the
// awaited expression and how long it was given. A condition that costs
// much (a tree read through the network) is asked every `interval`. In the
// thread checker's build, which runs the code several times slower, the
// bound is stretched by the build's slowdown (VEXIL_TEST_SLOWDOWN in
// cmake/Vexil.cmake), as CTest's time limits are.
::testing::AssertionResult Eventually(
    const std::function<bool()>& condition,
    std::chrono::milliseconds bound = std::chrono::seconds(10),
    std::chrono::milliseconds interval = std::chrono::milliseconds(1));

}  // namespace vexil::test
