/*
 * Turns the program's font records and colours into Qt's and chooses the font set they come from.
 * ProgramFont ties the pieces together: it gets a set from WindowFonts, picks one font out of it,
 * shrinks that on request and hands it to ToQFont. The set comes from the desktop, then the bound
 * maker, then a fresh set at the screen's density. OnePointLarger and RoomyTextWidth work with a
 * slightly larger font to leave spare room.
 */
#include "app/forms/QtFonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/forms/Fonts.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"

namespace vexil {

QFont ToQFont(const TFont& Font) {
  QFont font;
  if (!Font.Name.empty()) font.setFamily(QString::fromStdString(Font.Name));
  // A positive height counts the internal leading too; the pixel size is
  // the nearest the toolkit offers.
  const int pixels = std::abs(Font.Height());
  // Height 0 leaves Qt's default size, as a pixel size must be above 0.
  if (pixels > 0) font.setPixelSize(pixels);
  font.setBold(Font.Style.Contains(fsBold));
  font.setItalic(Font.Style.Contains(fsItalic));
  font.setUnderline(Font.Style.Contains(fsUnderline));
  font.setStrikeOut(Font.Style.Contains(fsStrikeOut));
  return font;
}

QColor ToQColor(const TFontColor& Color) {
  return {Color.r, Color.g, Color.b};
}

double ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInch() : 96.0;
}

std::shared_ptr<IFonts> WindowFonts() {
  if (const TDesktop* desktop = gDesktop.Get(); desktop != nullptr && desktop->Fonts) {
    return desktop->Fonts;
  }
  // Before the desktop, the set the desktop will take: the windows made
  // first (the main window) have the fonts of those made later.
  if (const auto controller = gInterfaceController.Get();
      controller && controller->FontSets.Bound()) {
    // A maker that yields nothing falls through to the set built below.
    if (std::shared_ptr<IFonts> fonts = controller->FontSets.Make()) return fonts;
  }
  return std::make_shared<TMyFonts>(ScreenDpi());
}

QFont ProgramFont(const TFont& (IFonts::*which)() const, int smaller) {
  const std::shared_ptr<IFonts> fonts = WindowFonts();
  TFont font = fonts ? ((*fonts).*which)() : TFont();
  // Size 9 with `smaller` 2 asks for 7; size 2 with `smaller` 3 is held at 1.
  if (smaller != 0) font.SetSize(std::max(1, font.Size() - smaller));
  return ToQFont(font);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

void RegisterFonts() {
  InterfaceController()->FontSets.Bind([] { return std::make_shared<TMyFonts>(ScreenDpi()); });
}

QFont OnePointLarger(QFont font, const QWidget* on) {
  // Qt reports -1 here for a font sized in pixels.
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() + 1);
    return font;
  }
  const double dpi = on != nullptr && on->logicalDpiY() > 0 ? on->logicalDpiY() : 96.0;
  // A point is 1/72 inch: 96 dpi gives 1.33, rounded to 1 pixel, and 144 dpi gives 2.
  font.setPixelSize(font.pixelSize() + std::max(1, static_cast<int>(std::lround(dpi / 72.0))));
  return font;
}

int RoomyTextWidth(const QWidget* on, const QString& text) {
  const QFontMetrics metrics(OnePointLarger(on->font(), on));
  int widest = 0;
  for (const QString& line : text.split('\n')) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  return widest;
}

}  // namespace vexil
