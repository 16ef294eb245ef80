/*
 * Receives launcher signals through libdbus and decodes them into plain structs that a test can
 * compare. The listener subscribes on a connection of its own and takes messages in only when its
 * updates are asked for; no background thread reads the bus. The session type connects a listener
 * to its bus first and then publishes the bus address in the environment, so code that looks up
 * the session bus afterwards reaches the same one. Check readiness first, because a failed set-up
 * raises nothing and just yields no updates.
 */
#pragma once

#include <dbus/dbus.h>

#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/PrivateDbus.h"

namespace vexil::test {

// Listens on a bus for the launcher entry API's Update signals and keeps
// each with its application address and properties (doubles and booleans).
// The match is in place when the constructor returns. Test thread only.
class LauncherEntryListener {
 public:
  using Value = std::variant<double, bool>;
  struct Update {
    std::string appUri;
    std::map<std::string, Value> properties;
    // Raises when the signal lacked the property or sent it with the other type, so an absent
    // value can't pass for 0 or false.
    double Progress() const { return std::get<double>(properties.at("progress")); }
    bool Visible() const { return std::get<bool>(properties.at("progress-visible")); }
    bool Urgent() const { return std::get<bool>(properties.at("urgent")); }
  };

  explicit LauncherEntryListener(const std::string& address) {
    // A private connection isn't shared with other libdbus users in the process, which is what
    // allows the destructor to close it.
    bus_ = dbus_connection_open_private(address.c_str(), nullptr);
    if (!bus_ || !dbus_bus_register(bus_, nullptr)) return;
    DBusError error;
    dbus_error_init(&error);
    // Passing an error object makes libdbus wait for the bus's reply; with null the request would
    // only be queued, and a signal sent right afterwards could be missed.
    dbus_bus_add_match(bus_, "type='signal',interface='com.canonical.Unity.LauncherEntry'", &error);
    ready_ = !dbus_error_is_set(&error);
    dbus_error_free(&error);
  }
  ~LauncherEntryListener() {
    if (!bus_) return;
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
  }
  LauncherEntryListener(const LauncherEntryListener&) = delete;
  LauncherEntryListener& operator=(const LauncherEntryListener&) = delete;

  bool Ready() const { return ready_; }
  // Every Update received so far (reads what has arrived).
  const std::vector<Update>& Updates() {
    if (!ready_) return updates_;
    // A timeout of 0 takes what is there without blocking, so a test that awaits a signal has to
    // call this repeatedly.
    dbus_connection_read_write(bus_, 0);
    while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
      if (dbus_message_is_signal(message, "com.canonical.Unity.LauncherEntry", "Update")) {
        updates_.push_back(Read(message));
      }
      dbus_message_unref(message);
    }
    return updates_;
  }

 private:
  // Expects a string followed by an array of string-to-variant entries. On any other shape it
  // returns what was decoded up to that point.
  static Update Read(DBusMessage* message) {
    Update update;
    DBusMessageIter args, dict;
    if (!dbus_message_iter_init(message, &args)) return update;
    const char* uri = nullptr;
    if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING) {
      dbus_message_iter_get_basic(&args, &uri);
      update.appUri = uri;
    }
    if (!dbus_message_iter_next(&args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) {
      return update;
    }
    dbus_message_iter_recurse(&args, &dict);
    while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
      DBusMessageIter entry, variant;
      dbus_message_iter_recurse(&dict, &entry);
      const char* key = nullptr;
      dbus_message_iter_get_basic(&entry, &key);
      dbus_message_iter_next(&entry);
      dbus_message_iter_recurse(&entry, &variant);
      // Values of other types are skipped, leaving their keys out of the map.
      if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_DOUBLE) {
        double d = 0;
        dbus_message_iter_get_basic(&variant, &d);
        update.properties[key] = d;
      } else if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
        // dbus_bool_t is 32 bits wide, so reading straight into a bool would write past it.
        dbus_bool_t b = false;
        dbus_message_iter_get_basic(&variant, &b);
        update.properties[key] = b != 0;
      }
      dbus_message_iter_next(&dict);
    }
    return update;
  }

  DBusConnection* bus_ = nullptr;
  bool ready_ = false;
  std::vector<Update> updates_;
};

// A bus of the test's own that is the session bus while alive, with a
// listener on it.
class LauncherEntrySession {
 public:
  LauncherEntrySession() {
    if (!bus.Address().empty()) setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  }
  ~LauncherEntrySession() { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  LauncherEntrySession(const LauncherEntrySession&) = delete;
  LauncherEntrySession& operator=(const LauncherEntrySession&) = delete;

  bool Ready() const { return !bus.Address().empty() && listener.Ready(); }

  // Must stay declared before the listener, whose initializer reads the address; destruction in
  // reverse order then disconnects the listener before the bus goes.
  PrivateDbus bus;
  LauncherEntryListener listener{bus.Address()};
};

}  // namespace vexil::test
