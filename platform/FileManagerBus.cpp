// The file manager's D-Bus interface (org.freedesktop.FileManager1).
#include <dbus/dbus.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

namespace {

// Logs what went wrong with a call; with `noneIsAnAnswer`, not that no file
// manager runs.
void LogBusError(const char* context, DBusError& error, bool noneIsAnAnswer) {
  if (!dbus_error_is_set(&error)) return;
  const bool none = dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                    dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN);
  if (!none || !noneIsAnAnswer) PlatformLog(context, error.message ? error.message : "D-Bus error");
  dbus_error_free(&error);
}

// One of the file manager's calls that take a list of URIs and a start-up
// id (ShowItems, ShowFolders) with the one URI of `path`; whether it
// answered. A bus that knows how starts the file manager to answer.
bool ShowInFileManager(const char* context, const char* method, const std::string& path) {
  if (path.empty()) return false;
  DBusError error;
  dbus_error_init(&error);
  auto bus = SessionBus(error);
  bool shown = false;
  if (bus) {
    Message call(
        dbus_message_new_method_call(kFileManager, kFileManagerPath, kFileManager, method));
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
  LogBusError(context, error, false);
  return shown;
}

}  // namespace

bool ShowItemInFileManager(const std::string& path) {
  return ShowInFileManager("ShowItemInFileManager", "ShowItems", path);
}

bool ShowFolderInFileManager(const std::string& folder) {
  return ShowInFileManager("ShowFolderInFileManager", "ShowFolders", folder);
}

std::vector<std::string> FileManagerOpenFolders() {
  DBusError error;
  dbus_error_init(&error);
  auto bus = SessionBus(error);
  std::vector<std::string> folders;
  if (bus) {
    Message call(dbus_message_new_method_call(kFileManager, kFileManagerPath,
                                              "org.freedesktop.DBus.Properties", "Get"));
    const char* interface = kFileManager;
    const char* property = "OpenLocations";
    if (call && dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                         &property, DBUS_TYPE_INVALID)) {
      dbus_message_set_auto_start(call.get(), FALSE);
      Message reply(dbus_connection_send_with_reply_and_block(bus.get(), call.get(),
                                                              kReplyTimeoutMs, &error));
      DBusMessageIter value, list, item;
      if (reply && dbus_message_iter_init(reply.get(), &value) &&
          dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&value, &list);
        if (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_ARRAY) {
          for (dbus_message_iter_recurse(&list, &item);
               dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRING;
               dbus_message_iter_next(&item)) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&item, &uri);
            // Local folders only; another scheme has no path to open again.
            const std::string text = uri ? uri : "";
            if (!text.starts_with("file:///")) continue;
            if (auto path = PercentDecode(text.substr(7)); path && !path->empty()) {
              folders.push_back(std::move(*path));
            }
          }
        }
      }
    }
  }
  LogBusError("FileManagerOpenFolders", error, true);
  return folders;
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
  // No owner of the name is the answer "not running", not a failure.
  LogBusError("FileManagerRuns", error, true);
  return runs;
}

}  // namespace vexil
