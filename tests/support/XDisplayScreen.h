#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace vexil::test {

// An X display of the test's own with no window manager (Xvfb, on the
// first free display number, which it picks itself), shown on a VNC screen
// on a free loopback port (x11vnc), so that a test sees and presses what
// an X program shows as VncScreen does. Both servers end with the object.
// Test thread only; Ready() is false when either did not come up in time.
class XDisplayScreen {
 public:
  XDisplayScreen(const std::filesystem::path& dir, int width, int height,
                 std::chrono::milliseconds bound = std::chrono::seconds(30));
  ~XDisplayScreen();
  XDisplayScreen(const XDisplayScreen&) = delete;
  XDisplayScreen& operator=(const XDisplayScreen&) = delete;

  bool Ready() const { return !display_.empty() && port_ != 0; }
  // The display's name for DISPLAY (":N").
  const std::string& Display() const { return display_; }
  // The VNC screen's port on 127.0.0.1.
  int Port() const { return port_; }

 private:
  std::unique_ptr<ChildProcess> xserver_;
  std::unique_ptr<ChildProcess> vnc_;
  std::string display_;
  int port_ = 0;
};

}  // namespace vexil::test
