#pragma once

#include <array>
#include <memory>

#include "foundation/Font.h"
#include "foundation/InterfaceController.h"

namespace vexil::test {

// The program's window fonts `Points` points larger than those of the set
// it copies (a point at the sets' design density of 96 dots per inch, as
// the sets keep their heights): the same windows on a desktop whose fonts
// are larger, or render a little wider. A plain value; main thread.
class TLargerFonts : public IFonts {
 public:
  TLargerFonts(const IFonts& Of, int Points)
      : fonts_{Of.boldControlFont(), Of.controlFont(),  Of.errorFont(),     Of.headerFont(),
               Of.loginButton(),     Of.processFont(),  Of.smallSysFont(),  Of.boldSmallSysFont(),
               Of.textFont(),        Of.boldTextFont(), Of.wizardTextFont()} {
    const int more = MulDiv(Points, 96, 72);
    for (TFont& font : fonts_)
      font.SetHeight(font.Height() < 0 ? font.Height() - more : font.Height() + more);
  }

  const TFont& boldControlFont() const override { return fonts_[0]; }
  const TFont& controlFont() const override { return fonts_[1]; }
  const TFont& errorFont() const override { return fonts_[2]; }
  const TFont& headerFont() const override { return fonts_[3]; }
  const TFont& loginButton() const override { return fonts_[4]; }
  const TFont& processFont() const override { return fonts_[5]; }
  const TFont& smallSysFont() const override { return fonts_[6]; }
  const TFont& boldSmallSysFont() const override { return fonts_[7]; }
  const TFont& textFont() const override { return fonts_[8]; }
  const TFont& boldTextFont() const override { return fonts_[9]; }
  const TFont& wizardTextFont() const override { return fonts_[10]; }

 private:
  std::array<TFont, 11> fonts_;
};

}  // namespace vexil::test
