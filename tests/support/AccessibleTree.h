#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace vexil::test {

// The desktop's accessibility bus beside a test's own session bus: the
// machine's `at-spi-bus-launcher`, started on that session bus, answers
// "org.a11y.Bus" there and runs the accessibility bus (with its registry,
// which that bus starts itself from its own configuration). A Qt program on
// the session bus with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 finds it and
// publishes its windows on it. Used by the test's thread; the launcher ends
// with the object. Address() is empty when the bus did not come up within
// 30 s.
class AccessibilityBus {
 public:
  explicit AccessibilityBus(const std::string& sessionBus);
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  const std::string& Address() const { return address_; }
  // The environment a program needs to publish its windows there.
  static std::vector<std::string> ProgramEnvironment();

 private:
  std::unique_ptr<ChildProcess> launcher_;
  std::string address_;
};

// One control of a window as a screen reader meets it: its role's name
// ("label", "push button", "table cell", "menu item", ...), its accessible
// name (a label's or a button's text, a window's title), the text of its
// text interface (an edit's contents; "" without one), whether it is on
// screen and its place on the screen, and its depth below the window.
struct AccessibleControl {
  std::string bus, path;  // where the program answers for it
  std::string role, name, text;
  bool showing = false;
  int depth = 0;
  int x = 0, y = 0, width = 0, height = 0;
  // Its name, else its text: what a reader speaks for it.
  const std::string& Shown() const { return name.empty() ? text : name; }
};

// A reader of the programs' windows on an accessibility bus, from outside
// (the accessibility interfaces over D-Bus, as a screen reader reads them).
// Each call asks the programs afresh, every one with a bounded time-out, so
// a program that hangs makes the answer empty, never the test wait for ever.
// Used by one thread at a time.
class AccessibleTree {
 public:
  explicit AccessibleTree(std::string address);
  ~AccessibleTree();
  AccessibleTree(const AccessibleTree&) = delete;
  AccessibleTree& operator=(const AccessibleTree&) = delete;

  bool Connected() const { return bus_ != nullptr; }
  // The titles of every program's top-level windows (menus that are open
  // among them, by their role's name when they have no title).
  std::vector<std::string> Windows() const;
  // The controls of the first top-level window of that title, in the order
  // of the tree (a control before those within it); none when no such
  // window is there.
  std::optional<std::vector<AccessibleControl>> Controls(const std::string& title) const;
  // The controls of every program's top-level windows, one list per window
  // whose first control is the window itself (a window without a title,
  // such as a popup, is told by what it shows or its place).
  std::vector<std::vector<AccessibleControl>> AllWindows() const;
  // The controls of the first top-level window that shows a control whose
  // shown text holds `part`.
  std::optional<std::vector<AccessibleControl>> WindowShowing(const std::string& part) const;
  // Runs the control's first action (a button's or a menu item's press);
  // false when it has none or did not answer.
  bool Press(const AccessibleControl& control) const;

  // The shown text of the control that follows the first showing one whose
  // shown text is `caption` (a value beside its caption, as a form lays
  // them out); none when there is no such caption.
  static std::optional<std::string> ValueAfter(const std::vector<AccessibleControl>& controls,
                                               const std::string& caption);
  // The first showing control whose shown text holds `part`.
  static std::optional<AccessibleControl> Find(const std::vector<AccessibleControl>& controls,
                                               const std::string& part);
  // One line per control (indented by depth: role, name and text) for a
  // failure's message.
  static std::string Describe(const std::vector<AccessibleControl>& controls);

 private:
  struct TNode {
    std::string bus, path;
  };
  std::vector<TNode> Children(const TNode& node) const;
  std::vector<TNode> TopLevels() const;
  std::string Title(const TNode& node) const;
  void Walk(const TNode& node, int depth, std::vector<AccessibleControl>& into) const;

  DBusConnection* bus_ = nullptr;
};

}  // namespace vexil::test
