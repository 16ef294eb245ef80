/*
 * Turns login manager signals into window messages. Start opens a private bus connection and a
 * wake pipe, and a thread then alternates between draining received messages and sleeping in poll
 * on both descriptors. Signals are translated and posted, so the window's procedure runs on its
 * own loop's thread. The destructor writes to the pipe, joins the thread and only then closes the
 * connection.
 */
#include "platform/LogindWatch.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/PlatformLog.h"

namespace vexil {
namespace {

// Where the system bus listens unless the environment says otherwise.
constexpr const char* kSystemBusDefault = "unix:path=/run/dbus/system_bus_socket";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
// The daemon delivers only what the login manager's name owner sends.
constexpr const char* kMatch =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager'";

// A private connection belongs to its opener, who must close it before dropping the last
// reference.
void CloseBus(DBusConnection* bus) {
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
}

// The address is read on each start (the library would keep the first one
// it saw for the process).
std::string SystemBusAddress() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return address && *address ? address : kSystemBusDefault;
}

DBusConnection* SystemBus() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_connection_open_private(SystemBusAddress().c_str(), &error);
  if (bus != nullptr) {
    // A bus that goes away ends the watch, never the process.
    dbus_connection_set_exit_on_disconnect(bus, false);
    // Passing the error makes the match call wait for the bus's reply, so a refused rule shows in
    // the check below.
    if (dbus_bus_register(bus, &error)) dbus_bus_add_match(bus, kMatch, &error);
  }
  if (dbus_error_is_set(&error)) {
    PlatformLog("LogindWatch.Start",
                std::string("no sleep or shutdown notices: ") +
                    (error.message ? error.message : "the system bus is not there"));
    dbus_error_free(&error);
    if (bus != nullptr) CloseBus(bus);
    return nullptr;
  }
  return bus;
}

// The message a login manager signal stands for; 0 for none.
std::uint32_t Translate(DBusMessage* message, WParam& wParam) {
  dbus_bool_t starting = false;
  // The match rule admits the manager's other signals too; those without a leading boolean end
  // here.
  if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &starting, DBUS_TYPE_INVALID))
    return 0;
  if (dbus_message_is_signal(message, kManager, "PrepareForSleep")) {
    wParam = starting ? PBT_APMQUERYSUSPEND : PBT_APMRESUMESUSPEND;
    return WM_POWERBROADCAST;
  }
  // Unlike the sleep signal, where false means the machine has resumed, a shutdown signal with
  // false posts nothing.
  if (dbus_message_is_signal(message, kManager, "PrepareForShutdown") && starting) {
    wParam = 0;
    return WM_QUERYENDSESSION;
  }
  return 0;
}

}  // namespace

std::unique_ptr<LogindWatch> LogindWatch::Start(WindowHandle window) {
  DBusConnection* bus = SystemBus();
  if (bus == nullptr) return nullptr;
  int fd = -1;
  int wake[2];
  if (!dbus_connection_get_unix_fd(bus, &fd) || pipe2(wake, O_CLOEXEC) != 0) {
    PlatformLog("LogindWatch.Start", "no sleep or shutdown notices: the bus cannot be watched");
    CloseBus(bus);
    return nullptr;
  }
  return std::unique_ptr<LogindWatch>(new LogindWatch(bus, wake[0], wake[1], window));
}

LogindWatch::LogindWatch(DBusConnection* bus, int wakeRead, int wakeWrite, WindowHandle window)
    : bus_(bus), wakeRead_(wakeRead), wakeWrite_(wakeWrite), window_(window) {
  // Started in the body, once the members that Run reads are set.
  thread_ = std::thread([this] { Run(); });
}

LogindWatch::~LogindWatch() {
  const char stop = 1;
  if (write(wakeWrite_, &stop, 1) != 1) PlatformLog("LogindWatch.Stop", std::strerror(errno));
  // The thread uses bus_ and wakeRead_, so it must end before they are released.
  thread_.join();
  CloseBus(bus_);
  close(wakeRead_);
  close(wakeWrite_);
}

void LogindWatch::Run() {
  int fd = -1;
  dbus_connection_get_unix_fd(bus_, &fd);
  // Draining comes before poll because the calls in SystemBus may already have read signals into
  // the library's queue, where the descriptor no longer shows them.
  while (Drain()) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0 && errno != EINTR) break;
    if (watched[1].revents != 0) break;
    // Timeout 0 takes only what is ready, without blocking; the next Drain hands it on.
    if (!dbus_connection_read_write(bus_, 0)) break;
  }
}

bool LogindWatch::Drain() {
  while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
    WParam wParam = 0;
    if (const std::uint32_t msg = Translate(message, wParam)) {
      Bus().PostMessage(window_, msg, wParam, 0);
    }
    dbus_message_unref(message);
  }
  return dbus_connection_get_is_connected(bus_);
}

}  // namespace vexil
