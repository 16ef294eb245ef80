#pragma once

// The grabs' fit check, run again on a real X server: a test program that
// includes this (once) runs, for each row of its table, the tests of one
// window at the desktop's default font or one point larger in a child of
// their test program on an Xvfb display of their own (PassOnXServer); the
// grabs are kept as screens/<window class>-<state>-x11.png with kept dumps
// of their own. A failure shows the child's report, which names the window,
// the control and both widths. The table:
//   INSTANTIATE_TEST_SUITE_P(<Program>, FitOnXServerTest, ::testing::Values(
//       TWindowCheck{"<Window>LargerFont", "<filter>"}, ...), WindowCheckName);

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"
#include "tests/support/TestsOnXServer.h"

namespace vexil::test {

struct TWindowCheck {
  const char* window;
  const char* tests;              // the child's filter: the window's tests that grab it
  const char* program = nullptr;  // the test program that holds them; none: this one
};

inline std::string WindowCheckName(const ::testing::TestParamInfo<TWindowCheck>& Info) {
  return Info.param.window;
}

class FitOnXServerTest : public ::testing::TestWithParam<TWindowCheck> {
 protected:
  Sandbox sandbox;
};

TEST_P(FitOnXServerTest, ShowsEveryTextWhole) {
#if defined(__SANITIZE_THREAD__)
  // The fit is a matter of fonts and places, which the ASan phase checks on
  // the same X server; the xcb platform's event thread is not instrumented.
  GTEST_SKIP() << "the X server's fit check runs in the ASan phase";
#endif
  const TWindowCheck& check = GetParam();
  const std::filesystem::path program = check.program != nullptr
                                            ? std::filesystem::path(check.program)
                                            : std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_TRUE(PassOnXServer(program, check.tests, sandbox.Dir("display"))) << check.window;
}

}  // namespace vexil::test
