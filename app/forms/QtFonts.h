#pragma once

#include <QColor>
#include <QFont>

#include <memory>

#include "foundation/Font.h"
#include "foundation/InterfaceController.h"

namespace vexil {

// The program's fonts as the toolkit draws them: the face (the
// application's default family for an empty name), a negative height as
// the pixel size of the characters, the style; the colour apart.
QFont ToQFont(const TFont& Font);
QColor ToQColor(const TFontColor& Color);

// The primary screen's dots per inch, 96 without a screen.
double ScreenDpi();

// The font set the windows take their texts' fonts from: the desktop's,
// or, before there is one (or without a bound set), one at the primary
// screen's density. Main thread.
std::shared_ptr<IFonts> WindowFonts();

// Binds the interface controller's font sets to TMyFonts at the primary
// screen's density. Main thread, after the application object exists.
void RegisterFonts();

}  // namespace vexil
