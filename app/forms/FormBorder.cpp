/*
 * Translates a form's border style and icons into Qt window flags and applies them to a widget.
 * The style table limits which icons can appear, BorderFlags turns the remaining ones into flags,
 * and SetFormBorder merges these with the caller's other flags. A window already on screen is
 * changed in place, others through setWindowFlags.
 */
#include "app/forms/FormBorder.h"

#include <QWidget>
#include <QWindow>

namespace vexil {

namespace {

// The flags that SetFormBorder clears before it sets its own. One that BorderFlags can set but
// that is absent here would survive from the old flags.
constexpr Qt::WindowFlags kTitleBarParts =
    Qt::FramelessWindowHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
    Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
    Qt::WindowCloseButtonHint | Qt::WindowFullscreenButtonHint | Qt::WindowContextHelpButtonHint;

struct TStyleRule {
  TFormBorderStyle style;
  bool sizeable;
  TBorderIcons offered;  // the icons the style can show at all
  bool tool;
};

// What each style lets the title bar show, whatever the form asks for.
constexpr TStyleRule kStyles[] = {
    {TFormBorderStyle::bsNone, false, 0, false},
    {TFormBorderStyle::bsSingle, false, biSystemMenu | biMinimize, false},
    {TFormBorderStyle::bsSizeable, true, kDefaultBorderIcons, false},
    {TFormBorderStyle::bsDialog, false, biSystemMenu, false},
    {TFormBorderStyle::bsToolWindow, false, biSystemMenu, true},
    {TFormBorderStyle::bsSizeToolWin, true, biSystemMenu, true},
};

const TStyleRule& RuleOf(TFormBorderStyle Style) {
  for (const TStyleRule& rule : kStyles) {
    if (rule.style == Style) return rule;
  }
  // A style without a row is treated as bsSizeable, found by its position, so reordering the table
  // changes this fallback.
  return kStyles[2];
}

}  // namespace

bool Sizeable(TFormBorderStyle Style) {
  return RuleOf(Style).sizeable;
}

// A form asking for system menu, minimize and maximize gets only the close button as bsDialog, and
// close and minimize as bsSingle.
Qt::WindowFlags BorderFlags(const TFormBorder& Border) {
  const TStyleRule& rule = RuleOf(Border.style);
  if (Border.style == TFormBorderStyle::bsNone) return Qt::FramelessWindowHint;
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // The system menu carries the buttons: without it there are none.
  const TBorderIcons icons = Border.icons & rule.offered;
  if (!(icons & biSystemMenu)) return flags;
  flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (icons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
  if (icons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

Qt::WindowFlags TitleBarPart(Qt::WindowFlags Flags) {
  return Flags & kTitleBarParts;
}

void SetFormBorder(QWidget* Form, const TFormBorder& Border, Qt::WindowFlags Others) {
  Qt::WindowFlags flags = (Others & ~kTitleBarParts) | BorderFlags(Border);
  // The window type is a field of several bits, so it is cleared first: Qt::Sheet combined with
  // Qt::Tool would read as Qt::SplashScreen.
  if (RuleOf(Border.style).tool) flags = (flags & ~Qt::WindowType_Mask) | Qt::Tool;
  // Unchanged flags end here, which spares a hidden form the setWindowFlags call.
  if (flags == Form->windowFlags()) return;
  if (Form->isVisible() && Form->windowHandle() != nullptr) {
    // setWindowFlags would hide a shown window and make it anew.
    Form->overrideWindowFlags(flags);
    // The override only changes what the widget records; the native window has to be told
    // separately.
    Form->windowHandle()->setFlags(flags);
  } else {
    Form->setWindowFlags(flags);
  }
}

}  // namespace vexil
