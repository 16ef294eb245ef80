#pragma once

#include <QFont>

#include <memory>
#include <utility>

#include "app/forms/Fonts.h"
#include "app/forms/QtFonts.h"
#include "foundation/Desktop.h"
#include "foundation/Font.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"

namespace vexil::test {

// The program's own font set with each of its fonts `Points` points larger
// at the font's own density: the windows drawn in the program's own look
// (the wizard) take their fonts from the set, not from the desktop, and
// keep room for texts that render that much wider elsewhere.
class TLargerFontSet : public IFonts {
 public:
  TLargerFontSet(const IFonts& Fonts, int Points)
      : boldControl_(Larger(Fonts.boldControlFont(), Points)),
        control_(Larger(Fonts.controlFont(), Points)),
        error_(Larger(Fonts.errorFont(), Points)),
        header_(Larger(Fonts.headerFont(), Points)),
        loginButton_(Larger(Fonts.loginButton(), Points)),
        process_(Larger(Fonts.processFont(), Points)),
        smallSys_(Larger(Fonts.smallSysFont(), Points)),
        boldSmallSys_(Larger(Fonts.boldSmallSysFont(), Points)),
        text_(Larger(Fonts.textFont(), Points)),
        boldText_(Larger(Fonts.boldTextFont(), Points)),
        wizardText_(Larger(Fonts.wizardTextFont(), Points)) {}

  const TFont& boldControlFont() const override { return boldControl_; }
  const TFont& controlFont() const override { return control_; }
  const TFont& errorFont() const override { return error_; }
  const TFont& headerFont() const override { return header_; }
  const TFont& loginButton() const override { return loginButton_; }
  const TFont& processFont() const override { return process_; }
  const TFont& smallSysFont() const override { return smallSys_; }
  const TFont& boldSmallSysFont() const override { return boldSmallSys_; }
  const TFont& textFont() const override { return text_; }
  const TFont& boldTextFont() const override { return boldText_; }
  const TFont& wizardTextFont() const override { return wizardText_; }

 private:
  static TFont Larger(TFont Font, int Points) {
    Font.SetSize(Font.Size() + Points);
    return Font;
  }

  TFont boldControl_, control_, error_, header_, loginButton_, process_, smallSys_, boldSmallSys_,
      text_, boldText_, wizardText_;
};

// While it lives, the desktop's font set (TDesktop::Fonts) is its own set
// `Points` points larger; windows laid out meanwhile take the larger fonts.
// Main thread, while the desktop lives.
class TLargerProgramFonts {
 public:
  explicit TLargerProgramFonts(int Points = 1) : was_(Desktop().Fonts) {
    Desktop().Fonts = std::make_shared<TLargerFontSet>(*was_, Points);
  }
  ~TLargerProgramFonts() {
    if (gDesktop.Get() != nullptr) Desktop().Fonts = std::move(was_);
  }
  const IFonts& Was() const { return *was_; }
  TLargerProgramFonts(const TLargerProgramFonts&) = delete;
  TLargerProgramFonts& operator=(const TLargerProgramFonts&) = delete;

 private:
  std::shared_ptr<IFonts> was_;
};

// A font of the program's own set at the primary screen's density, as a
// window takes it when no set is larger, `Smaller` points smaller: what a
// control of a window made in the larger set is larger than.
inline QFont DefaultProgramFont(const TFont& (IFonts::*Which)() const, int Smaller) {
  TFont font = (TMyFonts(ScreenDpi()).*Which)();
  if (Smaller != 0) font.SetSize(font.Size() - Smaller);
  return ToQFont(font);
}

// Binds the interface controller's font sets, which windows made before or
// without a desktop take, to the program's set `Points` points larger. Main
// thread; the interface controller exists.
inline void BindLargerFontSets(int Points = 1) {
  InterfaceController()->FontSets.Bind(
      [Points] { return std::make_shared<TLargerFontSet>(TMyFonts(ScreenDpi()), Points); });
}

}  // namespace vexil::test
