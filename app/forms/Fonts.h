#pragma once

#include "foundation/Font.h"
#include "foundation/InterfaceController.h"

namespace vexil {

// The one set of eleven fonts that the program's windows take their texts'
// fonts from. The fonts keep about the pixel height their point size has at
// 96 dots per inch whatever the screen's density: a font's height at the
// density, divided by dpi / 96, rounded half to even. The set owns its
// fonts; callers use them and never keep a changed copy. A failing set-up
// is logged under "TMyFonts.Create" and the fonts not yet set up keep
// their defaults. Main thread.
class TMyFonts : public IFonts {
 public:
  // Dpi: the screen's dots per inch.
  explicit TMyFonts(double Dpi);

  const TFont& boldControlFont() const override { return _boldControlFont; }
  const TFont& controlFont() const override { return _controlFont; }
  const TFont& errorFont() const override { return _errorFont; }
  const TFont& headerFont() const override { return _headerFont; }
  const TFont& loginButton() const override { return _loginButton; }
  const TFont& processFont() const override { return _processFont; }
  const TFont& smallSysFont() const override { return _smallSysFont; }
  const TFont& boldSmallSysFont() const override { return _boldSmallSysFont; }
  const TFont& textFont() const override { return _textFont; }
  const TFont& boldTextFont() const override { return _boldtextFont; }
  const TFont& wizardTextFont() const override { return _wizardTextFont; }

  double PixPerInch() const { return kPixPerInch; }

  // The height that stays near a font's height at 96 dots per inch.
  static int ScaledHeight(int Height, double PixPerInch);

 private:
  void InitFonts();
  // The font's height after scaling.
  void Scale(TFont& Font) const;

  double kPixPerInch;
  TFont _boldControlFont, _controlFont, _errorFont, _headerFont, _loginButton, _processFont,
      _smallSysFont, _boldSmallSysFont, _textFont, _boldtextFont, _wizardTextFont;
};

}  // namespace vexil
