#pragma once

#include <QPixmap>

#include "foundation/MessageDialog.h"

namespace vexil {

// The pictures of the classic message dialog, drawn by the program itself:
// the four 48 x 48 icons of the message types and the two 16 x 16 button
// glyphs. Main thread (they paint into pixmaps).
namespace DialogPictures {

inline constexpr int kIconSize = 48;
inline constexpr int kGlyphSize = 16;

// Warning, error, information or confirmation; a null pixmap for mtCustom.
QPixmap TypeIcon(TMsgDlgType type);
// Glyph 0 (a tick: OK, Yes) or 1 (a cross: Cancel, No).
QPixmap ButtonGlyph(int index);

}  // namespace DialogPictures
}  // namespace vexil
