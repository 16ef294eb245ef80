/*
 * Builds the shared font set once, in the constructor. Each font is created for the screen's
 * density, then InitFonts gives it size, style and colour and Scale divides its height by density
 * / 96. Fonts derived from another are copied after their source has been scaled, so the order of
 * the steps in InitFonts matters.
 */
#include "app/forms/Fonts.h"

#include <cmath>
#include <stdexcept>

namespace vexil {
namespace {

constexpr double kDesignDpi = 96.0;

// The screen's density as a font's pixels per inch.
int FontDensity(double dpi) {
  // Zero, a negative number and NaN fall back to 96; 119.6 becomes 120.
  return dpi > 0 ? static_cast<int>(std::lround(dpi)) : static_cast<int>(kDesignDpi);
}

void Paint(TFont& font, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  font.Color = {r, g, b};
}

}  // namespace

// The factor is taken from Dpi without the fallback to 96. With Dpi 0 it is 0, the first Scale
// throws, and the exception is logged here instead of leaving the constructor.
TMyFonts::TMyFonts(double Dpi)
    : kPixPerInch(Dpi / kDesignDpi),
      _boldControlFont(FontDensity(Dpi)),
      _controlFont(FontDensity(Dpi)),
      _errorFont(FontDensity(Dpi)),
      _headerFont(FontDensity(Dpi)),
      _loginButton(FontDensity(Dpi)),
      _processFont(FontDensity(Dpi)),
      _smallSysFont(FontDensity(Dpi)),
      _boldSmallSysFont(FontDensity(Dpi)),
      _textFont(FontDensity(Dpi)),
      _boldtextFont(FontDensity(Dpi)),
      _wizardTextFont(FontDensity(Dpi)) {
  try {
    InitFonts();
  } catch (...) {
    LogCaught("TMyFonts.Create");
  }
}

int TMyFonts::ScaledHeight(int Height, double PixPerInch) {
  // Written as a negated test so that NaN is refused along with zero and negative factors.
  if (!(PixPerInch > 0)) throw std::invalid_argument("no screen density");
  // At 120 dots per inch the factor is 1.25, so a height of -17 gives -13.6 and becomes -14. The
  // sign is kept.
  return static_cast<int>(std::nearbyint(Height / PixPerInch));
}

// Must run once per font, since a second pass divides again: at 1.25, -17 becomes -14 and then
// -11.
void TMyFonts::Scale(TFont& Font) const {
  Font.SetHeight(ScaledHeight(Font.Height(), kPixPerInch));
}

// The rows in their order: a copy takes its source as it is at that moment.
void TMyFonts::InitFonts() {
  _controlFont.SetSize(10);
  Scale(_controlFont);
  Paint(_controlFont, 100, 100, 100);

  _textFont.SetSize(9);
  Scale(_textFont);
  Paint(_textFont, 100, 100, 100);

  // The copy brings the scaled height and the colour along, so only the style is added.
  _boldtextFont = _textFont;
  _boldtextFont.Style.Include(fsBold);

  _headerFont.Name = "Arial";
  _headerFont.SetSize(13);
  Scale(_headerFont);
  _headerFont.Style.Include(fsBold);
  Paint(_headerFont, 60, 60, 60);

  _wizardTextFont = _controlFont;

  _smallSysFont.SetSize(8);
  // Replaces the height that came from the size, so scaling starts from -11.
  _smallSysFont.SetHeight(-11);
  Scale(_smallSysFont);
  Paint(_smallSysFont, 151, 166, 187);

  _boldSmallSysFont = _smallSysFont;
  _boldSmallSysFont.Style.Include(fsBold);

  _boldControlFont = _controlFont;
  _boldControlFont.Style.Include(fsBold);
  Paint(_boldControlFont, 120, 120, 120);

  _processFont.Name = "Arial";
  _processFont.SetSize(8);
  Scale(_processFont);
  _processFont.Style.Include(fsBold);
  Paint(_processFont, 70, 70, 70);

  _loginButton.SetSize(10);
  Scale(_loginButton);
  Paint(_loginButton, 50, 50, 50);

  // No size is set here: the height the font was constructed with is what gets scaled.
  Scale(_errorFont);
  _errorFont.Style.Include(fsBold);
  Paint(_errorFont, 255, 0, 0);
}

}  // namespace vexil
