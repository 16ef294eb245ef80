#pragma once

#include <memory>

class QSocketNotifier;

namespace vexil {

// Lets the Qt event loop of the main thread drain the program's main message
// loop: every message queued for a window on it is handled by the Qt loop
// soon after, on the main thread. One instance, made after the application
// object and freed before it, on the main thread.
//
// A posting thread only bumps a counter (an eventfd) that the Qt loop
// watches; no Qt object is made on one thread and run or freed on another,
// so everything a message carries is handed over through the message loop's
// own lock, where the thread checker sees the order.
class TQtMessageLoop {
 public:
  TQtMessageLoop();
  ~TQtMessageLoop();
  TQtMessageLoop(const TQtMessageLoop&) = delete;
  TQtMessageLoop& operator=(const TQtMessageLoop&) = delete;

 private:
  class TWake;
  std::shared_ptr<TWake> wake_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vexil
