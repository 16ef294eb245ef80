#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace vexil::test {

// The pictures of the controls' tests: one colour per state, so a grab
// shows which picture was drawn.
inline const QColor kUp{200, 40, 40};
inline const QColor kHot{40, 160, 60};
inline const QColor kDown{40, 60, 200};
inline const QColor kDisabled{175, 175, 175};

inline QImage Solid(const QColor& Colour, int Width, int Height) {
  QImage image(Width, Height, QImage::Format_ARGB32);
  image.fill(Colour);
  return image;
}

// Whether a pixel is near the colour (text is drawn smoothed).
inline bool Near(QRgb Pixel, const QColor& Colour, int Tolerance = 60) {
  return std::abs(qRed(Pixel) - Colour.red()) <= Tolerance &&
         std::abs(qGreen(Pixel) - Colour.green()) <= Tolerance &&
         std::abs(qBlue(Pixel) - Colour.blue()) <= Tolerance;
}

// The bounding box of the pixels near the ink colour; empty when none is.
inline QRect InkBox(const QImage& Image, const QColor& Ink) {
  QRect box;
  for (int y = 0; y < Image.height(); ++y) {
    for (int x = 0; x < Image.width(); ++x) {
      if (Near(Image.pixel(x, y), Ink)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

}  // namespace vexil::test
