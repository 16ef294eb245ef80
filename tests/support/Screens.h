#pragma once

#include <filesystem>
#include <string>

namespace vexil::test {

// The folder of the window grabs, "screens" in the build folder (made on
// first use), and the file of one grab: "<window class>-<state>.png".
std::filesystem::path ScreensDir();
std::filesystem::path ScreenFile(const std::string& WindowClass, const std::string& State);
// The folder in the source tree that keeps the control trees of the grabs
// (tests/windowdumps, WindowDump.h).
std::filesystem::path WindowDumpsDir();

}  // namespace vexil::test
