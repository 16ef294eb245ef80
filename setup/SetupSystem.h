#pragma once

#include <functional>
#include <string>

// System tests of the setup and its one system-wide act, the shutdown.
namespace vexil::setup {

// wbAll: a file for every bitness.
enum class TWinBit { wbAll, wb32, wb64 };

// Whether this 64-bit program runs on a 64-bit system (the machine uname
// names): the installer then lays down the 64-bit files.
bool IsWow64();
TWinBit GetWinBit();
// Always true: the desktop generation the setup's rules know.
bool IsVistaOrLater();

// Asks the system to end the session with `flags`; a seam that tests (and
// the programs, which reboot through their own means) fill. False while it
// is empty.
using TShutdownHandler = std::function<bool(unsigned flags)>;
void SetShutdownHandler(TShutdownHandler handler);
bool ShutdownWindows(unsigned flags);

// The 1-based position of the last `ch` in `text` (without regard to ASCII
// case), searching back from the end, or from just before `start` when it
// is above 0; -1 when there is none.
int LastCharPos(const std::string& text, char ch, int start = 0);

}  // namespace vexil::setup
