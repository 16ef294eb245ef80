/*
 * Converts between points and pixels through one rounded ratio: at 96 pixels per inch 8 points are
 * stored as height -11, which reads back as 8.
 */
#include "foundation/Font.h"

#include <cmath>

namespace vexil {

int MulDiv(int a, int b, int c) {
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

TFont::TFont(int PixelsPerInch)
    : FPixelsPerInch(PixelsPerInch > 0 ? PixelsPerInch : 96),
      FHeight(-MulDiv(kDefaultSize, FPixelsPerInch, 72)) {}

void TFont::SetSize(int Points) {
  FHeight = -MulDiv(Points, FPixelsPerInch, 72);
}

int TFont::Size() const {
  return -MulDiv(FHeight, 72, FPixelsPerInch);
}

}  // namespace vexil
