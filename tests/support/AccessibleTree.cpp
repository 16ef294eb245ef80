/*
 * Reads and presses the controls of other programs' windows through blocking D-Bus calls on an
 * accessibility bus, which the first class here brings up beside a session bus. A failed, late or
 * wrongly typed answer becomes an empty value, so callers see missing data and no error. TopLevels
 * finds the programs' windows, Walk flattens a window's tree into a list with parents before
 * children, and Find, ValueAfter and Describe work on such lists without the bus. A list is a
 * snapshot; the bus name and path stored in each control are what Press uses later.
 */
#include "tests/support/AccessibleTree.h"

#include <signal.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <utility>

#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// A program busy for longer than this answers nothing for the moment; the
// caller's bounded wait asks again.
constexpr int kCallMs = 5000;
// A list of thousands of rows is no form: the walk stops there.
constexpr std::size_t kMostControls = 3000;
// Depth counts from 0 at the window, so levels 0 to 24 are read. The bound also ends the walk if a
// program's tree leads back into itself.
constexpr int kDeepest = 24;
// The state bits of a control on screen (AT-SPI's ATSPI_STATE_SHOWING).
constexpr unsigned kShowingBit = 25;

using Append = std::function<void(DBusMessage*)>;

// The reply of a call on a private connection, or null; the caller frees it.
DBusMessage* Call(DBusConnection* bus, const std::string& to, const std::string& path,
                  const char* interface, const char* method, const Append& append = {},
                  int timeoutMs = kCallMs) {
  DBusMessage* call = dbus_message_new_method_call(to.c_str(), path.c_str(), interface, method);
  if (call == nullptr) return nullptr;
  if (append) append(call);
  DBusError error;
  dbus_error_init(&error);
  // Blocks until the answer or the time-out. An error reply also comes back as null with `error`
  // filled in; its text is dropped, so callers cannot tell a refusal from a time-out.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, timeoutMs, &error);
  dbus_error_free(&error);
  dbus_message_unref(call);
  return reply;
}

// Frees a reply when the reading of it ends.
struct Reply {
  // Owned, and may be null. A copy of this struct would release the same message twice, so build
  // it in place from Call's result.
  DBusMessage* message;
  ~Reply() {
    if (message != nullptr) dbus_message_unref(message);
  }
  explicit operator bool() const { return message != nullptr; }
};

// Object paths are read like strings because child references carry one. Another type, or an
// iterator already past its last value, gives "".
std::string StringAt(DBusMessageIter* at) {
  const int type = dbus_message_iter_get_arg_type(at);
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return "";
  const char* text = nullptr;
  // The pointer refers to memory inside the message; the returned std::string is a copy, so it
  // outlives the Reply.
  dbus_message_iter_get_basic(at, &text);
  return text != nullptr ? text : "";
}

// Accepts null, so a failed Call can be passed straight in. The message stays the caller's to
// free.
std::string StringReply(DBusMessage* reply) {
  DBusMessageIter args;
  if (reply == nullptr || !dbus_message_iter_init(reply, &args)) return "";
  return StringAt(&args);
}

// A property of the accessible interface that holds a string (Name).
std::string StringProperty(DBusConnection* bus, const std::string& to, const std::string& path,
                           const char* name) {
  // Get takes the interface that owns the property, then the property's name. libdbus wants the
  // address of each char pointer, hence the & on both.
  Reply reply{Call(bus, to, path, kProperties, "Get", [&](DBusMessage* call) {
    dbus_message_append_args(call, DBUS_TYPE_STRING, &kAccessible, DBUS_TYPE_STRING, &name,
                             DBUS_TYPE_INVALID);
  })};
  DBusMessageIter args, variant;
  if (!reply || !dbus_message_iter_init(reply.message, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT) {
    return "";
  }
  // The value comes wrapped in a variant, so it has to be entered before StringAt can see the
  // string.
  dbus_message_iter_recurse(&args, &variant);
  return StringAt(&variant);
}

// A failed call gives an empty list, which makes Walk skip the text and the extents for that
// control.
std::vector<std::string> Interfaces(DBusConnection* bus, const std::string& to,
                                    const std::string& path) {
  std::vector<std::string> names;
  Reply reply{Call(bus, to, path, kAccessible, "GetInterfaces")};
  DBusMessageIter args, item;
  if (!reply || !dbus_message_iter_init(reply.message, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) {
    return names;
  }
  dbus_message_iter_recurse(&args, &item);
  // At the end of the array the iterator reports the invalid type, which ends the loop; an empty
  // array ends it at once.
  while (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRING) {
    names.push_back(StringAt(&item));
    dbus_message_iter_next(&item);
  }
  return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The states arrive as an array of 32-bit words, and the first word holds bits 0 to 31. Bit 25 is
// therefore tested there: a word of 0x02000000 shifted right by 25 leaves 1, which means showing.
// No answer or an empty array counts as hidden.
bool Showing(DBusConnection* bus, const std::string& to, const std::string& path) {
  Reply reply{Call(bus, to, path, kAccessible, "GetState")};
  DBusMessageIter args, item;
  if (!reply || !dbus_message_iter_init(reply.message, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) {
    return false;
  }
  dbus_message_iter_recurse(&args, &item);
  dbus_uint32_t low = 0;
  if (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_UINT32) {
    dbus_message_iter_get_basic(&item, &low);
  }
  return (low >> kShowingBit) & 1U;
}

std::string Text(DBusConnection* bus, const std::string& to, const std::string& path) {
  // An end offset of -1 asks for the text up to its end, so the length need not be fetched first.
  const dbus_int32_t from = 0, till = -1;
  Reply reply{Call(bus, to, path, "org.a11y.atspi.Text", "GetText", [&](DBusMessage* call) {
    dbus_message_append_args(call, DBUS_TYPE_INT32, &from, DBUS_TYPE_INT32, &till,
                             DBUS_TYPE_INVALID);
  })};
  return StringReply(reply.message);
}

// The control's place on the screen (AT-SPI's screen coordinates).
void Extents(DBusConnection* bus, AccessibleControl& control) {
  const dbus_uint32_t screen = 0;
  Reply reply{Call(bus, control.bus, control.path, "org.a11y.atspi.Component", "GetExtents",
                   [&](DBusMessage* call) {
                     dbus_message_append_args(call, DBUS_TYPE_UINT32, &screen, DBUS_TYPE_INVALID);
                   })};
  DBusMessageIter args, field;
  if (!reply || !dbus_message_iter_init(reply.message, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRUCT) {
    return;
  }
  dbus_message_iter_recurse(&args, &field);
  // The struct's integers come in this same order. If one is missing or of another type, reading
  // stops there, and it and the later fields keep the 0 they started with.
  for (int* value : {&control.x, &control.y, &control.width, &control.height}) {
    if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_INT32) return;
    dbus_int32_t read = 0;
    dbus_message_iter_get_basic(&field, &read);
    *value = read;
    dbus_message_iter_next(&field);
  }
}

}  // namespace

AccessibilityBus::AccessibilityBus(const std::string& sessionBus) {
  if (sessionBus.empty()) return;
  // No display: the launcher would publish the bus on the display's root
  // window as well, which the test's programs do not need.
  launcher_ = std::make_unique<ChildProcess>(
      kLauncher, std::vector<std::string>{"--launch-immediately", "--a11y=1"},
      std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + sessionBus, "DISPLAY",
                               "WAYLAND_DISPLAY"});
  // A private connection is not shared with other users of libdbus in the process, so it can be
  // closed here without cutting them off.
  DBusConnection* session = dbus_connection_open_private(sessionBus.c_str(), nullptr);
  if (session == nullptr) return;
  // The bus accepts no other call before this greeting, so the question below depends on its
  // success.
  if (dbus_bus_register(session, nullptr)) {
    // Until the launcher answers, the call fails, address_ is set to "" and the question is put
    // again. If no answer ever comes, address_ stays empty, which is how callers learn of the
    // failure.
    Eventually(
        [&] {
          Reply reply{Call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")};
          address_ = StringReply(reply.message);
          return !address_.empty();
        },
        30s, 50ms);
  }
  // libdbus requires a private connection to be closed before its last reference is dropped.
  dbus_connection_close(session);
  dbus_connection_unref(session);
}

AccessibilityBus::~AccessibilityBus() {
  // The launcher ends its bus (and the bus its registry) when it ends.
  if (!launcher_) return;
  // SIGTERM lets the launcher clean up, which SIGKILL would not. Wait falls back to SIGKILL after
  // 10 s and reaps the process in either case.
  launcher_->Signal(SIGTERM);
  launcher_->Wait(10s);
}

std::vector<std::string> AccessibilityBus::ProgramEnvironment() {
  return {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1"};
}

AccessibleTree::AccessibleTree(std::string address) {
  if (address.empty()) return;
  bus_ = dbus_connection_open_private(address.c_str(), nullptr);
  // A connection that cannot register is given up, so a non-null bus_ means one that is ready for
  // calls. Otherwise bus_ is null: TopLevels then finds no windows and Press returns false.
  if (bus_ != nullptr && !dbus_bus_register(bus_, nullptr)) {
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
    bus_ = nullptr;
  }
}

AccessibleTree::~AccessibleTree() {
  if (bus_ == nullptr) return;
  dbus_connection_close(bus_);
  dbus_connection_unref(bus_);
}

// Each child is a struct of bus name and object path, and entries lacking either are dropped. A
// failed call looks the same as having no children. bus_ must not be null here; callers get their
// nodes from TopLevels, which checks it.
std::vector<AccessibleTree::TNode> AccessibleTree::Children(const TNode& node) const {
  std::vector<TNode> children;
  Reply reply{Call(bus_, node.bus, node.path, kAccessible, "GetChildren")};
  DBusMessageIter args, item, field;
  if (!reply || !dbus_message_iter_init(reply.message, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) {
    return children;
  }
  dbus_message_iter_recurse(&args, &item);
  while (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRUCT) {
    dbus_message_iter_recurse(&item, &field);
    TNode child;
    child.bus = StringAt(&field);
    dbus_message_iter_next(&field);
    child.path = StringAt(&field);
    if (!child.bus.empty() && !child.path.empty()) children.push_back(std::move(child));
    dbus_message_iter_next(&item);
  }
  return children;
}

// Every program that publishes its windows owns a connection of the bus and
// answers for its root as an application; the bus's own peers (the
// registry, this reader) do not.
std::vector<AccessibleTree::TNode> AccessibleTree::TopLevels() const {
  std::vector<TNode> windows;
  if (bus_ == nullptr) return windows;
  Reply names{Call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "ListNames")};
  DBusMessageIter args, item;
  if (!names || !dbus_message_iter_init(names.message, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) {
    return windows;
  }
  const std::string own = dbus_bus_get_unique_name(bus_);
  dbus_message_iter_recurse(&args, &item);
  std::vector<std::string> peers;
  while (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRING) {
    const std::string name = StringAt(&item);
    // Names with a leading colon are unique, one per connection, so a program that also owns a
    // well-known name is not visited twice. Our own name is left out because nothing here would
    // answer the call, and it would run into its time-out.
    if (name.starts_with(":") && name != own) peers.push_back(name);
    dbus_message_iter_next(&item);
  }
  for (const std::string& peer : peers) {
    // The shorter bound limits what a silent peer costs to 2 s, as every peer on the bus is asked
    // in turn.
    Reply role{Call(bus_, peer, kRoot, kAccessible, "GetRoleName", {}, 2000)};
    if (StringReply(role.message) != "application") continue;
    for (TNode& window : Children(TNode{peer, kRoot})) windows.push_back(std::move(window));
  }
  return windows;
}

// The role's name stands in for a missing title, so Controls can also be given a role name to find
// an untitled window.
std::string AccessibleTree::Title(const TNode& node) const {
  std::string title = StringProperty(bus_, node.bus, node.path, "Name");
  if (!title.empty()) return title;
  Reply role{Call(bus_, node.bus, node.path, kAccessible, "GetRoleName")};
  return StringReply(role.message);
}

std::vector<std::string> AccessibleTree::Windows() const {
  std::vector<std::string> titles;
  for (const TNode& window : TopLevels()) titles.push_back(Title(window));
  return titles;
}

std::optional<std::vector<AccessibleControl>> AccessibleTree::Controls(
    const std::string& title) const {
  for (const TNode& window : TopLevels()) {
    if (Title(window) != title) continue;
    std::vector<AccessibleControl> controls;
    // Walk records the window itself first, so a window that was found never gives an empty list,
    // and nullopt means only that no title matched.
    Walk(window, 0, controls);
    return controls;
  }
  return std::nullopt;
}

std::vector<std::vector<AccessibleControl>> AccessibleTree::AllWindows() const {
  std::vector<std::vector<AccessibleControl>> windows;
  for (const TNode& window : TopLevels()) {
    windows.emplace_back();
    Walk(window, 0, windows.back());
  }
  return windows;
}

std::optional<std::vector<AccessibleControl>> AccessibleTree::WindowShowing(
    const std::string& part) const {
  for (std::vector<AccessibleControl>& controls : AllWindows()) {
    // The lists are a temporary owned by this loop, so the match can be moved out. All windows
    // have been read in full by then, even if the first one matches.
    if (Find(controls, part)) return std::move(controls);
  }
  return std::nullopt;
}

// Goes depth first, adding a control before its children. Both limits are tested on entry, so
// `into` never grows past kMostControls, and a tree that is cut short gives no sign of it. A
// control takes five calls, plus one each for text and extents where offered; one that fails
// leaves its field at the default and the walk goes on. Hidden controls are kept, marked by
// `showing`.
void AccessibleTree::Walk(const TNode& node, int depth,
                          std::vector<AccessibleControl>& into) const {
  if (into.size() >= kMostControls || depth > kDeepest) return;
  AccessibleControl control;
  control.bus = node.bus;
  control.path = node.path;
  control.depth = depth;
  Reply role{Call(bus_, node.bus, node.path, kAccessible, "GetRoleName")};
  control.role = StringReply(role.message);
  control.name = StringProperty(bus_, node.bus, node.path, "Name");
  control.showing = Showing(bus_, node.bus, node.path);
  const std::vector<std::string> interfaces = Interfaces(bus_, node.bus, node.path);
  if (Has(interfaces, "org.a11y.atspi.Text")) control.text = Text(bus_, node.bus, node.path);
  if (Has(interfaces, "org.a11y.atspi.Component")) Extents(bus_, control);
  // This must come before the children are walked, since ValueAfter and Describe rely on that
  // order. `control` is moved from and must not be read afterwards.
  into.push_back(std::move(control));
  for (const TNode& child : Children(node)) Walk(child, depth + 1, into);
}

bool AccessibleTree::Press(const AccessibleControl& control) const {
  if (bus_ == nullptr) return false;
  // Actions are numbered from 0.
  const dbus_int32_t first = 0;
  Reply reply{Call(bus_, control.bus, control.path, "org.a11y.atspi.Action", "DoAction",
                   [&](DBusMessage* call) {
                     dbus_message_append_args(call, DBUS_TYPE_INT32, &first, DBUS_TYPE_INVALID);
                   })};
  DBusMessageIter args;
  dbus_bool_t done = FALSE;
  if (!reply || !dbus_message_iter_init(reply.message, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_BOOLEAN) {
    // A late answer ends here too, so false does not prove that the action did not run.
    return false;
  }
  dbus_message_iter_get_basic(&args, &done);
  return done != FALSE;
}

std::optional<std::string> AccessibleTree::ValueAfter(
    const std::vector<AccessibleControl>& controls, const std::string& caption) {
  // Writing i + 1 < size avoids the unsigned wrap that size - 1 would have on an empty list.
  for (std::size_t i = 0; i + 1 < controls.size(); ++i) {
    if (!controls[i].showing || controls[i].Shown() != caption) continue;
    // The next showing control counts whatever its depth. With "Size" showing, then a hidden
    // control, then "4 GB" showing, i = 0 matches, k = 1 is skipped and k = 2 gives "4 GB". If
    // nothing showing follows, the search ends in nullopt.
    for (std::size_t k = i + 1; k < controls.size(); ++k) {
      if (controls[k].showing) return controls[k].Shown();
    }
  }
  return std::nullopt;
}

std::optional<AccessibleControl> AccessibleTree::Find(
    const std::vector<AccessibleControl>& controls, const std::string& part) {
  for (const AccessibleControl& control : controls) {
    // Hidden controls are passed over, and the match is by substring and case-sensitive. The
    // result is a copy that stays valid without the list.
    if (control.showing && control.Shown().find(part) != std::string::npos) return control;
  }
  return std::nullopt;
}

std::string AccessibleTree::Describe(const std::vector<AccessibleControl>& controls) {
  std::ostringstream lines;
  for (const AccessibleControl& control : controls) {
    // Two spaces per level: a hidden button at depth 2 prints as four spaces, then push button
    // (hidden) "OK" @10,20 80x24.
    lines << std::string(static_cast<std::size_t>(control.depth) * 2, ' ') << control.role
          << (control.showing ? "" : " (hidden)") << " \"" << control.name << "\"";
    if (!control.text.empty()) lines << " text \"" << control.text << "\"";
    lines << " @" << control.x << "," << control.y << " " << control.width << "x" << control.height
          << "\n";
  }
  return lines.str();
}

}  // namespace vexil::test
