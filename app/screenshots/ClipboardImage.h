#pragma once

#include <QImage>
#include <string>

namespace vexil {

// The picture the capture library left on the clipboard, read on the main
// thread (through the thread synchronizer) in up to three attempts 50 ms
// apart on the program's clock, since the clipboard may still be held by
// its writer. A null image when none held one; an attempt's error is
// logged as "LoadBMPFromClipboard". Any thread but the main one waits for
// the main thread's attempts.
QImage LoadImageFromClipboard();

// The clipboard's picture, or TScreenshotException "No CF_BITMAP in
// Clipboard".
QImage ClipboardScreenshot();

}  // namespace vexil
