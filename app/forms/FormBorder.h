#pragma once

// A window's frame and title bar as its form sets them: a border style and
// the title-bar icons, turned into the window flags the X window manager
// reads. One table for every window, so a window names what its form sets
// and never spells out toolkit flags of its own.
//
// bsNone: no frame, no title bar. bsDialog: a fixed frame whose title bar
// offers close only (with the system menu): a dialog's caller waits for its
// answer, so it is never put away or made larger. bsSingle: a fixed frame
// with the icons asked for but maximize, which a window of fixed size
// cannot do. bsSizeable: a frame the user resizes, with the icons asked
// for. bsToolWindow, bsSizeToolWin: a small title bar with close only.
// Without biSystemMenu the title bar offers no button at all; minimize and
// maximize need it, as the system menu carries them.
//
// Main thread (a widget's flags); the mapping itself is pure.

#include <Qt>

class QWidget;

namespace vexil {

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

enum TBorderIcon : unsigned { biSystemMenu = 1u, biMinimize = 2u, biMaximize = 4u };
using TBorderIcons = unsigned;  // a set of TBorderIcon

// The icons of a form that sets none.
inline constexpr TBorderIcons kDefaultBorderIcons = biSystemMenu | biMinimize | biMaximize;

struct TFormBorder {
  TFormBorderStyle style = TFormBorderStyle::bsSizeable;
  TBorderIcons icons = kDefaultBorderIcons;
  bool operator==(const TFormBorder&) const = default;
};

// Whether the user may resize a window of the style.
bool Sizeable(TFormBorderStyle Style);

// The frame and title-bar flags of the border (no window type): a frameless
// window, or one that names each of its title bar's parts, so the window
// manager adds none of its own.
Qt::WindowFlags BorderFlags(const TFormBorder& Border);

// The frame and title-bar flags among `Flags`, as BorderFlags gives them.
Qt::WindowFlags TitleBarPart(Qt::WindowFlags Flags);

// Gives the window the border's flags with `Others` (its type, stays on
// top, ...), keeping a shown window shown; a tool-window style makes it a
// tool window whatever `Others` says.
void SetFormBorder(QWidget* Form, const TFormBorder& Border, Qt::WindowFlags Others = Qt::Window);

}  // namespace vexil
