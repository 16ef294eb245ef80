#pragma once

#include <functional>
#include <memory>
#include <thread>

// The Print key of an X11 display, grabbed on the root window over a
// connection of its own (so the host's connection and its error handling stay
// untouched). A thread of the object reads the connection and calls `pressed`
// on that thread for every press. The key is let go and the connection closed
// when the object goes.
class TPrintKeyGrab {
 public:
  // Null when no X11 display can be reached (none named, Wayland alone) or
  // another client holds the key.
  static std::unique_ptr<TPrintKeyGrab> Start(std::function<void()> pressed);
  ~TPrintKeyGrab();
  TPrintKeyGrab(const TPrintKeyGrab&) = delete;
  TPrintKeyGrab& operator=(const TPrintKeyGrab&) = delete;

 private:
  struct TConnection;
  TPrintKeyGrab(std::unique_ptr<TConnection> connection, std::function<void()> pressed);
  void Watch();

  std::unique_ptr<TConnection> connection_;
  std::function<void()> pressed_;
  int wake_ = -1;
  std::thread thread_;
};
