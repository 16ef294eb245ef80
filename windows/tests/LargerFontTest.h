#pragma once

// A window's test on a desktop whose font is one point larger: the fixture
// of the window's own test (`WindowTest`, which owns a `sandbox`), with the
// desktop's font larger for the test's life and, where a state asks for it,
// the test's own icon theme. A state is reached as the window's own test
// reaches it and grabbed as "<state>-larger-font", so the grab runs its whole
// check (fit, overlaps, texts, kept dump) in the window's larger fonts.
// Main thread; a window the base fixture makes before the font changes is
// made again by the derived fixture.

#include <QFont>
#include <QWidget>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "windows/tests/QtTestSupport.h"
#include "windows/tests/TestIconTheme.h"

namespace vexil::test {

template <class WindowTest>
class TLargerFontTest : public WindowTest {
 protected:
  // The desktop's icon theme is the test's own from now until the test ends.
  void UseTestIconTheme() { theme_.emplace(this->sandbox.Root()); }

  // The desktop's font before the test made it larger.
  const QFont& DefaultFont() const { return font_.Was(); }

  // Whether `Control` is drawn in the larger font: a window made before the
  // font changed would be checked at the default font again.
  ::testing::AssertionResult InLargerFont(const QWidget& Control) const {
    if (Control.font().pointSizeF() > DefaultFont().pointSizeF())
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Control.objectName().toStdString() << " is in " << Control.font().pointSizeF()
           << " pt, the desktop's default font " << DefaultFont().pointSizeF() << " pt";
  }

  // The name a grab of `State` at the larger font is kept under.
  static std::string LargerState(const std::string& State) {
    return GrabState(State + "-larger-font");
  }

 private:
  TLargerDesktopFont font_;  // before the theme: outlives it
  std::optional<TTestIconTheme> theme_;
};

// The fixture of a table of grabbed states, each named by a `State`.
template <class WindowTest, class State = const char*>
class TLargerFontStatesTest : public TLargerFontTest<WindowTest>,
                              public ::testing::WithParamInterface<State> {};

// A state's test name: its name without the dashes.
inline std::string LargerFontStateName(const ::testing::TestParamInfo<const char*>& Info) {
  std::string name = Info.param;
  std::erase(name, '-');
  return name;
}

}  // namespace vexil::test
