#pragma once

// Each window class's border and title-bar icons as its form sets them, and
// the check of a window's flags against them: the title bar the X window
// manager is asked for (SaveScreen runs it on every grab of a window).
// Where a form sets no border the toolkit's default holds (sizable, system
// menu, minimize and maximize), narrowed by what the window does: one the
// program holds at a fixed size is single (no maximize) and one shown
// modally is a dialog (its caller waits: no minimize). Main thread.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "app/forms/FormBorder.h"

namespace vexil::test {

struct TTitleBarRule {
  const char* windowClass;
  TFormBorder border;
  // Another border the window takes in some states (the classic dialog's
  // close button only when its caller asks for it).
  std::optional<TFormBorder> other = std::nullopt;
};

inline const std::vector<TTitleBarRule>& TitleBarRules() {
  using enum TFormBorderStyle;
  constexpr TFormBorder kNone{bsNone, 0};
  constexpr TFormBorder kCloseDialog{bsDialog, biSystemMenu};
  static const std::vector<TTitleBarRule> rules = {
      // The main window (preferences): a single border, the system menu only.
      {"TfMain", {bsSingle, biSystemMenu}},
      // The classic dialog: a dialog border; its close button only when asked.
      {"TFormMD", {bsDialog, 0}, kCloseDialog},
      // Borderless pictures of their own: the skinned message, the tray
      // window, the notifications, the progress window, the wizard and its
      // backdrop.
      {"TfPNGMessage", kNone},
      {"TPNGMessWithDir", kNone},
      {"TfTrayWin", kNone},
      {"TfrmHintFormEx", kNone},
      {"TfHint", kNone},
      {"TfProcessing", kNone},
      {"TfLogin", kNone},
      {"TfWelcomeFrame", kNone},
      {"TBalloonHint", kNone},
      // A fixed single border, the default icons: shown beside the program.
      {"TFilePropertiesForm2", {bsSingle}},
      {"TFileShareForm", {bsSingle}},
      {"TfFolderProperties", {bsSingle}},
      {"TFormSearchFiles", {bsSingle}},
      // Modal windows of fixed size.
      {"TfChangePassword", kCloseDialog},
      {"TfSelectFolders", kCloseDialog},
      // Small tool windows the user resizes.
      {"TfTasks", {bsSizeToolWin, biSystemMenu}},
      // Lists the user resizes, the default border and icons.
      {"TfRecycle", {}},
      {"TfSHistory", {}},
      {"TfViewLog", {}},
      {"TfLinks", {}},
      {"TfThreadStat", {}},
      {"TfFileProperties", {}},
      // The folder picker: its sizable form without the minimize button.
      {"TPathDialogForm", {bsSizeable, biSystemMenu | biMaximize}},
      // The installer and the uninstaller: the wizard's single border with
      // the system menu and minimize, the language dialog, the progress.
      {"TFormMain", {bsSingle, biSystemMenu | biMinimize}},
      {"TFormLang", kCloseDialog},
      {"TFormProcessing", kNone},
  };
  return rules;
}

// Classes grabbed alone that the program shows only inside a window: the
// shared controls and the installer's pages.
inline bool ShownInsideAWindow(const std::string& WindowClass) {
  static const std::vector<std::string> inside = {
      "TsAnimatedImage",  "TsCheckTreeView", "TsGaugeEx",       "TsHintMenu",
      "TsPNGButton",      "TsPNGCheckbox",   "TsPageControlEx", "TFormDefWelcome",
      "TFormDefLocation", "TFormDefProgress"};
  for (const std::string& name : inside) {
    if (name == WindowClass) return true;
  }
  return false;
}

inline const TTitleBarRule* TitleBarRuleOf(const std::string& WindowClass) {
  for (const TTitleBarRule& rule : TitleBarRules()) {
    if (WindowClass == rule.windowClass) return &rule;
  }
  return nullptr;
}

namespace title_detail {

inline std::string Describe(Qt::WindowFlags Flags) {
  if (Flags & Qt::FramelessWindowHint) return "no title bar";
  std::string text = "a title bar";
  const std::pair<Qt::WindowType, const char*> parts[] = {
      {Qt::WindowSystemMenuHint, "system menu"},
      {Qt::WindowMinimizeButtonHint, "minimize"},
      {Qt::WindowMaximizeButtonHint, "maximize"},
      {Qt::WindowCloseButtonHint, "close"}};
  const char* glue = " with ";
  bool any = false;
  for (const auto& [flag, name] : parts) {
    if (!(Flags & flag)) continue;
    text += glue + std::string(name);
    glue = ", ";
    any = true;
  }
  if (!(Flags & Qt::CustomizeWindowHint)) text += " (the window manager's own buttons)";
  return any ? text : text + " without buttons";
}

}  // namespace title_detail

// The fault of the window's title bar against its class's rule, empty when
// it is the one its form sets (a class grabbed only inside a window has
// none; a window class without a rule is a fault). A border the user cannot
// resize needs a fixed size; a sizable window held at a fixed size offers
// no maximize.
inline std::string TitleBarFault(const QWidget& Window, const std::string& WindowClass) {
  // A pop-up of the window (its menu, a balloon) has no title bar.
  const Qt::WindowType type = Window.windowType();
  if (ShownInsideAWindow(WindowClass) || type == Qt::Popup || type == Qt::ToolTip) return {};
  const TTitleBarRule* rule = TitleBarRuleOf(WindowClass);
  if (rule == nullptr) return WindowClass + ": no title-bar rule names this window class";
  const Qt::WindowFlags has = TitleBarPart(Window.windowFlags());
  const bool fixed = Window.minimumSize() == Window.maximumSize();
  // What the border asks for; a sizable window held at its size while it
  // is busy offers no maximize meanwhile.
  const auto asked = [&](const TFormBorder& Border) {
    Qt::WindowFlags flags = BorderFlags(Border);
    if (Sizeable(Border.style) && fixed) flags &= ~Qt::WindowMaximizeButtonHint;
    return flags;
  };
  for (const std::optional<TFormBorder>& border : {std::optional(rule->border), rule->other}) {
    if (!border || has != asked(*border)) continue;
    if (!Sizeable(border->style) && border->style != TFormBorderStyle::bsNone && !fixed) {
      return WindowClass + ": its border is fixed but the window is " +
             std::to_string(Window.minimumWidth()) + "x" + std::to_string(Window.minimumHeight()) +
             " to " + std::to_string(Window.maximumWidth()) + "x" +
             std::to_string(Window.maximumHeight());
    }
    return {};
  }
  return WindowClass + ": the window asks for " + title_detail::Describe(has) + ", its form sets " +
         title_detail::Describe(asked(rule->border));
}

}  // namespace vexil::test
