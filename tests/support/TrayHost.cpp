/*
 * Plays the desktop's tray on a message bus, so that a program under test finds a watcher to
 * register its icon with. One thread pumps the host's connection, answers the calls and appends
 * each registered item to a list guarded by a mutex. The test's thread copies that list and passes
 * an entry back to click the icon or read its tooltip. Those calls travel over a short-lived
 * connection of their own, so waiting for a reply never competes with the serving thread for
 * messages.
 */
#include "tests/support/TrayHost.h"

#include <cstring>
#include <utility>

namespace vexil::test {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// What the toolkit's proxy of the watcher reads before it asks for the
// host's property.
constexpr const char* kIntrospection =
    "<node><interface name=\"org.kde.StatusNotifierWatcher\">"
    "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
    "direction=\"in\"/></method>"
    "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
    "direction=\"in\"/></method>"
    "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
    "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
    "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
    "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
    "</interface></node>";

// Sending takes a reference of its own, so the caller's is dropped here and the message must not
// be used afterwards. A null message, as a failed allocation gives, is passed over.
void SendAndFree(DBusConnection* bus, DBusMessage* message) {
  if (message == nullptr) return;
  dbus_connection_send(bus, message, nullptr);
  dbus_message_unref(message);
}

// The registered item's name: a bare object path names the sender's.
std::string ItemName(DBusMessage* message, const char* service) {
  // Both forms end up as bus name plus object path. A call from ":1.7" with "/Item" becomes
  // ":1.7/Item", while the service name "org.example.App" becomes
  // "org.example.App/StatusNotifierItem". A bus name holds no slash, so the first one marks where
  // the path begins.
  if (service[0] == '/') return std::string(dbus_message_get_sender(message)) + service;
  return std::string(service) + "/StatusNotifierItem";
}

}  // namespace

// The connection is private because the destructor closes it, which libdbus forbids for a shared
// one. The thread starts last, once the name is owned; on an earlier failure it is never started
// and the host stays not ready.
TrayHost::TrayHost(std::string address) : address_(std::move(address)) {
  bus_ = dbus_connection_open_private(address_.c_str(), nullptr);
  if (bus_ == nullptr || !dbus_bus_register(bus_, nullptr)) return;
  // Without queueing, a bus where another watcher already owns the name fails at once instead of
  // leaving this host waiting in line.
  ready_ = dbus_bus_request_name(bus_, kWatcher, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) ==
           DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
  if (ready_) server_ = std::thread([this] { Serve(); });
}

// The thread must be joined before the connection is closed, since it reads from it until it sees
// the stop flag. The join is skipped when the constructor gave up before starting it.
TrayHost::~TrayHost() {
  stop_ = true;
  if (server_.joinable()) server_.join();
  if (bus_ != nullptr) {
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
  }
}

std::vector<std::string> TrayHost::Items() const {
  std::lock_guard guard(lock_);
  return items_;
}

void TrayHost::Serve() {
  // The wait of 50 ms bounds how long the destructor has to wait for the flag to be noticed. The
  // call returns false once the bus has disconnected, which ends the thread as well.
  while (!stop_ && dbus_connection_read_write(bus_, 50)) {
    // One read may bring in several messages, so the queue is emptied before waiting again.
    // Signals and replies are dropped; each popped message is released here, and the handler must
    // not keep it.
    while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
      if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) Handle(message);
      dbus_message_unref(message);
    }
  }
}

// Runs on the serving thread and answers each call with a reply or an error, so that no caller is
// left waiting for its timeout. Objects other than the watcher's are refused before the method is
// looked at.
void TrayHost::Handle(DBusMessage* message) {
  const char* path = dbus_message_get_path(message);
  if (path == nullptr || std::strcmp(path, kWatcherPath) != 0) {
    SendAndFree(bus_, dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_OBJECT, path));
    return;
  }
  const char* text = nullptr;
  if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Introspectable", "Introspect")) {
    DBusMessage* reply = dbus_message_new_method_return(message);
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &kIntrospection, DBUS_TYPE_INVALID);
    SendAndFree(bus_, reply);
  } else if (dbus_message_is_method_call(message, kProperties, "Get")) {
    const char* interface = nullptr;
    dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &text,
                          DBUS_TYPE_INVALID);
    // Arguments that cannot be read leave the name null; it becomes an empty string, which matches
    // no property and gets the error reply. The interface asked for is not compared.
    ReplyProperty(message, text != nullptr ? text : "");
  } else if (dbus_message_is_method_call(message, kWatcher, "RegisterStatusNotifierItem") &&
             dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
    const std::string item = ItemName(message, text);
    {
      // The lock covers the append alone, not the sending that follows. A program that registers
      // twice is listed twice.
      std::lock_guard guard(lock_);
      items_.push_back(item);
    }
    SendAndFree(bus_, dbus_message_new_method_return(message));
    DBusMessage* signal =
        dbus_message_new_signal(kWatcherPath, kWatcher, "StatusNotifierItemRegistered");
    const char* name = item.c_str();
    dbus_message_append_args(signal, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    SendAndFree(bus_, signal);
  } else if (dbus_message_is_method_call(message, kWatcher, "RegisterStatusNotifierHost")) {
    SendAndFree(bus_, dbus_message_new_method_return(message));
  } else {
    SendAndFree(bus_, dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD,
                                             dbus_message_get_member(message)));
  }
}

// A property's value travels inside a variant, so each branch opens one with the matching type
// signature before appending. Containers are closed innermost first: the array inside its branch,
// the variant once after the branches.
void TrayHost::ReplyProperty(DBusMessage* message, const std::string& name) {
  DBusMessage* reply = dbus_message_new_method_return(message);
  DBusMessageIter args, variant, array;
  dbus_message_iter_init_append(reply, &args);
  if (name == "IsStatusNotifierHostRegistered") {
    const dbus_bool_t registered = true;
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "b", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &registered);
  } else if (name == "ProtocolVersion") {
    const dbus_int32_t version = 0;
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "i", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &version);
  } else if (name == "RegisteredStatusNotifierItems") {
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "as", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &array);
    for (const std::string& item : Items()) {
      const char* value = item.c_str();
      dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &value);
    }
    dbus_message_iter_close_container(&variant, &array);
  } else {
    // No container has been opened yet on this path, so the unfinished reply can simply be dropped
    // in favour of an error.
    dbus_message_unref(reply);
    SendAndFree(bus_, dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, name.c_str()));
    return;
  }
  dbus_message_iter_close_container(&args, &variant);
  SendAndFree(bus_, reply);
}

// Takes over the reference to the call and releases it on every path, also when no connection
// could be made. It blocks for at most ten seconds waiting for the reply; an error reply counts as
// no answer, because libdbus then returns null. The reply is valid only while the reader runs, so
// the reader has to copy what it needs.
bool TrayHost::CallItem(DBusMessage* call, const std::function<void(DBusMessage*)>& read) const {
  DBusConnection* caller = dbus_connection_open_private(address_.c_str(), nullptr);
  bool answered = false;
  if (caller != nullptr && dbus_bus_register(caller, nullptr)) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(caller, call, 10000, &error);
    answered = reply != nullptr;
    if (reply != nullptr) {
      read(reply);
      dbus_message_unref(reply);
    }
    dbus_error_free(&error);
  }
  dbus_message_unref(call);
  if (caller != nullptr) {
    dbus_connection_close(caller);
    dbus_connection_unref(caller);
  }
  return answered;
}

bool TrayHost::Activate(const std::string& item, int x, int y) const {
  // Undoes the joining done at registration: ":1.7/Item" splits into the name ":1.7" and the path
  // "/Item", which keeps its slash. A name without a slash is refused before any message is made.
  const std::size_t slash = item.find('/');
  if (slash == std::string::npos) return false;
  const std::string name = item.substr(0, slash), path = item.substr(slash);
  DBusMessage* call =
      dbus_message_new_method_call(name.c_str(), path.c_str(), kItemInterface, "Activate");
  const dbus_int32_t atX = x, atY = y;
  dbus_message_append_args(call, DBUS_TYPE_INT32, &atX, DBUS_TYPE_INT32, &atY, DBUS_TYPE_INVALID);
  return CallItem(call, [](DBusMessage*) {});
}

std::string TrayHost::ToolTip(const std::string& item) const {
  const std::size_t slash = item.find('/');
  if (slash == std::string::npos) return "";
  const std::string name = item.substr(0, slash), path = item.substr(slash);
  DBusMessage* call = dbus_message_new_method_call(name.c_str(), path.c_str(), kProperties, "Get");
  const char* interface = kItemInterface;
  const char* property = "ToolTip";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                           DBUS_TYPE_INVALID);
  std::string texts;
  // A variant of (icon name, pictures, title, text).
  CallItem(call, [&](DBusMessage* reply) {
    DBusMessageIter args, variant, tip;
    if (!dbus_message_iter_init(reply, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT) {
      return;
    }
    dbus_message_iter_recurse(&args, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRUCT) return;
    dbus_message_iter_recurse(&variant, &tip);
    // The position tells the fields apart: 0 and 1 are the icon name and the pictures, 2 and 3 the
    // title and the text. The first two are skipped by number because the icon name is a string as
    // well.
    for (int field = 0; dbus_message_iter_get_arg_type(&tip) != DBUS_TYPE_INVALID;
         ++field, dbus_message_iter_next(&tip)) {
      if (field < 2 || dbus_message_iter_get_arg_type(&tip) != DBUS_TYPE_STRING) continue;
      const char* text = nullptr;
      dbus_message_iter_get_basic(&tip, &text);
      if (text == nullptr || *text == '\0') continue;
      // The line break is added before a later text, so an empty title or text leaves no blank
      // line.
      if (!texts.empty()) texts += '\n';
      texts += text;
    }
  });
  return texts;
}

}  // namespace vexil::test
