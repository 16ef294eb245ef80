// A stand-in for the file manager, put first on PATH as "nautilus" by the
// tests of the restart after an installation. Every call appends its
// arguments, joined by spaces, as one line to the file that
// VEXIL_STANDIN_NAUTILUS_CALLS names. "--gapplication-service" holds
// org.freedesktop.FileManager1 on the session bus and answers on it (the
// bus library answers the peer's pings) until it is ended; "-q" ends the
// holder of that name, as Nautilus's quit ends the session's instance, and
// returns at once.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";

void Record(int argc, char** argv) {
  const char* file = std::getenv("VEXIL_STANDIN_NAUTILUS_CALLS");
  if (!file) return;
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  line += "\n";
  // One write of an append-only file: lines of callers at once stay whole.
  const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  if (write(fd, line.data(), line.size()) < 0) {
  }
  close(fd);
}

DBusConnection* Bus() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  return bus;
}

int Close(DBusConnection* bus, int status) {
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  dbus_shutdown();
  return status;
}

int Serve() {
  DBusConnection* bus = Bus();
  if (!bus) return 1;
  DBusError error;
  dbus_error_init(&error);
  if (dbus_bus_request_name(bus, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    dbus_error_free(&error);
    return Close(bus, 1);
  }
  // Until the bus goes (or a signal ends it).
  while (dbus_connection_read_write_dispatch(bus, -1)) {
  }
  return Close(bus, 0);
}

int Quit() {
  DBusConnection* bus = Bus();
  if (!bus) return 1;
  DBusMessage* call =
      dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID");
  const char* name = kName;
  dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 5000, &error);
  dbus_message_unref(call);
  std::uint32_t pid = 0;
  const bool found =
      reply && dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
  if (reply) dbus_message_unref(reply);
  dbus_error_free(&error);
  // None runs: nothing to end.
  if (found) kill(static_cast<pid_t>(pid), SIGTERM);
  return Close(bus, 0);
}

}  // namespace

int main(int argc, char** argv) {
  Record(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--gapplication-service") return Serve();
  if (mode == "-q") return Quit();
  return 0;
}
