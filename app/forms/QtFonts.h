#pragma once

#include <QColor>
#include <QFont>

#include <memory>

#include "foundation/Font.h"
#include "foundation/InterfaceController.h"

class QString;
class QWidget;

namespace vexil {

// The program's fonts as the toolkit draws them: the face (the
// application's default family for an empty name), a negative height as
// the pixel size of the characters, the style; the colour apart.
QFont ToQFont(const TFont& Font);
QColor ToQColor(const TFontColor& Color);

// The primary screen's dots per inch, 96 without a screen.
double ScreenDpi();

// The font set the windows take their texts' fonts from: the desktop's;
// before there is one, a set of the interface controller's bound maker (the
// one the desktop will take), or without one a set at the primary screen's
// density. Main thread.
std::shared_ptr<IFonts> WindowFonts();

// A font of the window font set (`which` names it, as `&IFonts::textFont`),
// `smaller` points smaller and never below one point; the default font
// without a set.
QFont ProgramFont(const TFont& (IFonts::*which)() const, int smaller);

// The colour the widget draws its text in (its palette's window text).
void SetTextColour(QWidget* widget, const QColor& colour);

// The desktop's font differs from desktop to desktop, and from the one a
// window was laid out in: a text that must show whole keeps room for its
// font one point larger (a font set in pixels: as many pixels larger as a
// point is on the widget's screen).
QFont OnePointLarger(QFont font, const QWidget* on);
// The width of the widest line of the text in the widget's font one point
// larger.
int RoomyTextWidth(const QWidget* on, const QString& text);

// Binds the interface controller's font sets to TMyFonts at the primary
// screen's density. Main thread, after the application object exists.
void RegisterFonts();

}  // namespace vexil
