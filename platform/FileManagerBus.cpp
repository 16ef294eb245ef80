// The file manager's D-Bus interface (org.freedesktop.FileManager1).
#include <dbus/dbus.h>

#include <cstdlib>
#include <memory>

#include "platform/Opener.h"
#include "platform/PlatformLog.h"
#include "platform/Trash.h"

namespace vexil {
namespace {

constexpr int kReplyTimeoutMs = 3000;
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

struct ConnectionCloser {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A private connection to the session bus; none without a bus address (the
// library would otherwise try to start a bus of its own).
std::unique_ptr<DBusConnection, ConnectionCloser> SessionBus(DBusError& error) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return nullptr;
  std::unique_ptr<DBusConnection, ConnectionCloser> bus(
      dbus_connection_open_private(address, &error));
  if (bus && !dbus_bus_register(bus.get(), &error)) bus.reset();
  return bus;
}

}  // namespace

bool ShowItemInFileManager(const std::string& path) {
  if (path.empty()) return false;
  DBusError error;
  dbus_error_init(&error);
  auto bus = SessionBus(error);
  bool shown = false;
  if (bus) {
    Message call(
        dbus_message_new_method_call(kFileManager, kFileManagerPath, kFileManager, "ShowItems"));
    const std::string uri = "file://" + TrashPathEncode(path);
    const char* item = uri.c_str();
    const char** array = &item;
    const char* startup = "";
    if (call && dbus_message_append_args(call.get(), DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &array, 1,
                                         DBUS_TYPE_STRING, &startup, DBUS_TYPE_INVALID)) {
      Message reply(dbus_connection_send_with_reply_and_block(bus.get(), call.get(),
                                                              kReplyTimeoutMs, &error));
      shown = reply != nullptr;
    }
  }
  if (dbus_error_is_set(&error)) {
    PlatformLog("ShowItemInFileManager", error.message ? error.message : "D-Bus error");
    dbus_error_free(&error);
  }
  return shown;
}

bool FileManagerRuns() {
  DBusError error;
  dbus_error_init(&error);
  auto bus = SessionBus(error);
  bool runs = false;
  if (bus) {
    Message call(dbus_message_new_method_call(kFileManager, kFileManagerPath,
                                              "org.freedesktop.DBus.Peer", "Ping"));
    if (call) {
      // Otherwise a bus that knows the file manager's service starts one to
      // answer, and a file manager that did not run would be found running.
      dbus_message_set_auto_start(call.get(), FALSE);
      Message reply(dbus_connection_send_with_reply_and_block(bus.get(), call.get(),
                                                              kReplyTimeoutMs, &error));
      runs = reply != nullptr;
    }
  }
  if (dbus_error_is_set(&error)) {
    // No owner of the name is the answer "not running", not a failure.
    if (!dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER) &&
        !dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN)) {
      PlatformLog("FileManagerRuns", error.message ? error.message : "D-Bus error");
    }
    dbus_error_free(&error);
  }
  return runs;
}

}  // namespace vexil
