#pragma once

// The toolkit's VNC screen of a program scenario: the program is told to
// draw on one, and the test keeps parts of what it showed as grabs.

#include <string>

#include <gtest/gtest.h>

#include "tests/program/ProgramComputer.h"
#include "tests/support/Sandbox.h"
#include "tests/support/VncScreen.h"

namespace vexil::test {

// The computer's next start draws on a VNC screen of `width` x `height` on
// the loopback `port`. The screen keeps its frame buffers until the process
// ends; the leak checker of the sanitizer builds is told so (its
// suppressions file is written in `sandbox`).
void DrawOnVncScreen(TProgramComputer& computer, Sandbox& sandbox, int port, int width, int height);

// The part of `frame` in `box` as screens/<window class>-<state>.png; fails
// unless it was written and is not of one colour.
::testing::AssertionResult SaveScreenPart(const VncScreen::TFrame& frame,
                                          const VncScreen::TBox& box,
                                          const std::string& windowClass, const std::string& state);

}  // namespace vexil::test
