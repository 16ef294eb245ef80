#pragma once

#include <memory>
#include <thread>

#include "platform/MessageBus.h"
#include "platform/SystemMessages.h"

struct DBusConnection;

namespace vexil {

// Watches the login manager (org.freedesktop.login1 on the system bus) for
// the machine's sleep and shutdown and tells a window on the message bus the
// way the system messages do: PrepareForSleep(true) posts WM_POWERBROADCAST
// with PBT_APMQUERYSUSPEND, PrepareForSleep(false) with PBT_APMRESUMESUSPEND,
// PrepareForShutdown(true) posts WM_QUERYENDSESSION. Only signals sent by the
// owner of the login manager's name count. Its own thread reads the bus;
// Start and the destructor (which ends that thread) on any one thread.
class LogindWatch {
 public:
  // Null, with one platform log line, when the system bus cannot be reached.
  static std::unique_ptr<LogindWatch> Start(WindowHandle window);
  ~LogindWatch();
  LogindWatch(const LogindWatch&) = delete;
  LogindWatch& operator=(const LogindWatch&) = delete;

 private:
  LogindWatch(DBusConnection* bus, int wakeRead, int wakeWrite, WindowHandle window);
  void Run();
  // Hands every message that has arrived to the window; false once the bus
  // is gone.
  bool Drain();

  DBusConnection* bus_;
  int wakeRead_;
  int wakeWrite_;
  WindowHandle window_;
  std::thread thread_;
};

}  // namespace vexil
