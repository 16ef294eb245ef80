#pragma once

#include <QImage>
#include <QStyle>

namespace vexil {

// The small pictures the windows draw for themselves or take from the
// desktop's style, made in one place so that every window that shows one
// shows the same. Main thread (they paint with the application's style).

// A picture of `width` x `height` pixels, transparent throughout: the canvas
// the program's own drawn pictures start from.
QImage TransparentPicture(int width, int height);

// The style's check box, ticked or not, in a transparent square of `side`
// pixels with the box drawn `inset` pixels in from each edge.
QImage BoxPicture(bool checked, int side, int inset);

// One of the style's standard pictures at 16 x 16 pixels.
QImage StylePicture(QStyle::StandardPixmap which);

}  // namespace vexil
