#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexil::test {

// The desktop's tray as a program meets it on a bus: the status notifier
// watcher ("org.kde.StatusNotifierWatcher" at /StatusNotifierWatcher) with a
// tray host registered, which keeps the items that register with it, and
// the host's side of a click on an item's icon (its Activate call). Serves
// the bus on a thread of its own from construction on; the other members
// are for the test's thread. Ready() is false when the bus or the name could
// not be had.
class TrayHost {
 public:
  explicit TrayHost(std::string address);
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  bool Ready() const { return ready_; }
  // The items registered so far, as the watcher names them: the item's bus
  // name, a "/" and its object path.
  std::vector<std::string> Items() const;
  // A press on the item's icon at the screen point, as the host reports it
  // (Activate); false when the item did not answer.
  bool Activate(const std::string& item, int x, int y) const;
  // The texts of the item's tooltip as the host shows them when the pointer
  // rests on the icon (its title and its text, one line each, empty ones
  // left out); "" when the item did not answer.
  std::string ToolTip(const std::string& item) const;

 private:
  void Serve();
  void Handle(DBusMessage* message);
  void ReplyProperty(DBusMessage* message, const std::string& name);
  // Sends `call` on a connection of its own (the serving thread reads the
  // host's) and hands the reply to `read`; false when none came.
  bool CallItem(DBusMessage* call, const std::function<void(DBusMessage*)>& read) const;

  const std::string address_;
  DBusConnection* bus_ = nullptr;
  bool ready_ = false;
  mutable std::mutex lock_;
  std::vector<std::string> items_;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

}  // namespace vexil::test
