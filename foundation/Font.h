#pragma once

#include <cstdint>
#include <string>

#include "foundation/EnumSet.h"

namespace vexil {

// A colour as red, green and blue.
struct TFontColor {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const TFontColor&) const = default;
};

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TEnumSet<TFontStyle>;

// A font as the windows' texts use it, without a toolkit: face, size,
// style and colour. The size in points and the height in pixels are two
// views of one value at the font's density (pixels per inch): a negative
// height is the characters' height without the internal leading. A new
// font has the application's default face (an empty name), 8 points and
// black. Any thread; a font is a plain value.
class TFont {
 public:
  static constexpr int kDefaultSize = 8;

  explicit TFont(int PixelsPerInch = 96);

  // Height := -(points * pixels per inch / 72), rounded half away from 0.
  void SetSize(int Points);
  int Size() const;
  void SetHeight(int Pixels) { FHeight = Pixels; }
  int Height() const { return FHeight; }
  int PixelsPerInch() const { return FPixelsPerInch; }

  std::string Name;  // empty: the application's default family
  TFontStyles Style;
  TFontColor Color;

  bool operator==(const TFont&) const = default;

 private:
  int FPixelsPerInch;
  int FHeight;
};

// a * b / c rounded half away from zero (c must not be 0).
int MulDiv(int a, int b, int c);

}  // namespace vexil
