#pragma once

namespace vexil {

// Lets the Qt event loop of the main thread drain the program's main message
// loop: every message queued for a window on it is handled by the Qt loop
// soon after, on the main thread. One instance, made after the application
// object and freed before it.
class TQtMessageLoop {
 public:
  TQtMessageLoop();
  ~TQtMessageLoop();
  TQtMessageLoop(const TQtMessageLoop&) = delete;
  TQtMessageLoop& operator=(const TQtMessageLoop&) = delete;
};

}  // namespace vexil
