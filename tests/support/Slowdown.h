#pragma once

#include <chrono>

namespace vexil::test {

// A span of real time that a test gives other threads to be under way at
// once (a service's delayed answer that keeps them busy), stretched by the
// build's slowdown (VEXIL_TEST_SLOWDOWN in cmake/Vexil.cmake) as the bounded
// waits of Eventually.h are.
std::chrono::milliseconds Stretched(std::chrono::milliseconds span);

}  // namespace vexil::test
