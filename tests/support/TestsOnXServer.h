#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace vexil::test {

// The temporary folder the test program started with, before a sandbox
// took its place: a child run with it makes its sandbox where an offscreen
// run's lies, so a path a window cuts to its room is cut alike.
inline const std::filesystem::path kTempAtStart = std::filesystem::temp_directory_path();

// The tests of `Program` that `Filter` matches, run again on a real X
// server: an Xvfb display of their own (its files in `DisplayDir`) with a
// session bus of their own, each test in a child of its own (the xcb
// platform, the machine's font configuration as the desktop's programs read
// it, the temporary folder kTempAtStart), as CTest runs them offscreen, so
// that what one test leaves never shows in the next one's grabs. Success
// when each passed; a failure names the test and shows its report, which
// names the window, the control and both widths. Test thread.
::testing::AssertionResult PassOnXServer(const std::filesystem::path& Program,
                                         const std::string& Filter,
                                         const std::filesystem::path& DisplayDir);

}  // namespace vexil::test
