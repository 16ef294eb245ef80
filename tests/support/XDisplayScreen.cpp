#include "tests/support/XDisplayScreen.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "tests/support/Eventually.h"
#include "tests/support/VncScreen.h"

namespace vexil::test {
namespace fs = std::filesystem;

XDisplayScreen::XDisplayScreen(const fs::path& dir, int width, int height,
                               std::chrono::milliseconds bound) {
  // The server writes the display number it took to the descriptor named;
  // the shell sends it to a file.
  const fs::path number = dir / "x-display";
  fs::remove(number);
  xserver_ = std::make_unique<ChildProcess>(
      "/bin/sh",
      std::vector<std::string>{"-c",
                               "exec Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 \"$2\" "
                               ">\"$1\" 2>/dev/null",
                               "sh", number.string(),
                               std::to_string(width) + "x" + std::to_string(height) + "x24"});
  std::string taken;
  const bool up = Eventually(
      [&] {
        std::ifstream in(number);
        taken.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !taken.empty() && taken.back() == '\n';
      },
      bound, std::chrono::milliseconds(50));
  if (!up) return;
  while (!taken.empty() && std::isspace(static_cast<unsigned char>(taken.back()))) {
    taken.pop_back();
  }
  display_ = ":" + taken;
  const int port = FreeLoopbackPort();
  if (port == 0) return;
  // No cursor in the picture: the grabs show the windows only. The viewer
  // reads the screen without shared memory: it is stopped by a kill, which
  // would leave its segments behind for good (some thirty a run, until the
  // system's limit refuses them to every later run).
  vnc_ = std::make_unique<ChildProcess>(
      "/usr/bin/x11vnc",
      std::vector<std::string>{"-display", display_, "-rfbport", std::to_string(port), "-localhost",
                               "-forever", "-shared", "-nopw", "-quiet", "-nocursor", "-noxdamage",
                               "-noshm", "-o", (dir / "x11vnc.log").string()});
  port_ = port;
}

XDisplayScreen::~XDisplayScreen() {
  vnc_.reset();
  xserver_.reset();
}

}  // namespace vexil::test
