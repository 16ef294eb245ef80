// A form's border style and title-bar icons as the flags a real top-level
// widget asks the window manager for.
#include "app/forms/FormBorder.h"

#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "windows/tests/QtTestSupport.h"

namespace vexil {
namespace {

using enum TFormBorderStyle;

// A border and what the window must show for it. Parts left out of the border take their defaults:
// {} is the sizeable border with its three buttons, and {bsDialog} keeps the close button that
// {bsDialog, 0} drops.
struct TBorderCase {
  const char* name;
  TFormBorder border;
  bool titleBar, close, minimize, maximize, sizeable;
};

class FormBorderTest : public test::QtTest, public ::testing::WithParamInterface<TBorderCase> {};

TEST_P(FormBorderTest, TheWindowAsksForWhatItsFormSets) {
  const TBorderCase& c = GetParam();
  QWidget window;
  SetFormBorder(&window, c.border);
  const Qt::WindowFlags flags = window.windowFlags();
  // Qt has no single flag for "has a border", so a title bar is read from the absence of the
  // frameless hint.
  EXPECT_EQ(!flags.testFlag(Qt::FramelessWindowHint), c.titleBar);
  EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close);
  EXPECT_EQ(flags.testFlag(Qt::WindowSystemMenuHint), c.close) << "the system menu goes with close";
  EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimize);
  EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximize);
  // Whether the window can be resized is asked of the style alone; it is not read back from the
  // window flags.
  EXPECT_EQ(Sizeable(c.border.style), c.sizeable);
  if (c.titleBar) {
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    // Named part by part: the window manager adds no button of its own.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  }
  // Compares the title-bar flags as a whole, so one gained or lost on the way from BorderFlags to
  // the widget fails even if no check above names it.
  EXPECT_EQ(TitleBarPart(flags), BorderFlags(c.border));
}

// The style limits the icons: bsSingle drops maximize, and the dialog and tool-window styles keep
// just close. Without biSystemMenu the minimize and maximize icons give no button either. The
// first field becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Borders, FormBorderTest,
    ::testing::Values(
        TBorderCase{"NoneIgnoresItsIcons", {bsNone}, false, false, false, false, false},
        TBorderCase{
            "SingleSystemMenuOnly", {bsSingle, biSystemMenu}, true, true, false, false, false},
        TBorderCase{"SingleNeverMaximizes", {bsSingle}, true, true, true, false, false},
        TBorderCase{"SingleWithoutSystemMenuHasNoButton",
                    {bsSingle, biMinimize | biMaximize},
                    true,
                    false,
                    false,
                    false,
                    false},
        TBorderCase{"SizeableDefault", {}, true, true, true, true, true},
        TBorderCase{"SizeableWithoutMinimize",
                    {bsSizeable, biSystemMenu | biMaximize},
                    true,
                    true,
                    false,
                    true,
                    true},
        TBorderCase{"DialogClosesOnly", {bsDialog}, true, true, false, false, false},
        TBorderCase{"DialogWithoutSystemMenu", {bsDialog, 0}, true, false, false, false, false},
        TBorderCase{"ToolWindowClosesOnly", {bsToolWindow}, true, true, false, false, false},
        TBorderCase{"SizeToolWindowClosesOnly", {bsSizeToolWin}, true, true, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

class FormBorderShownTest : public test::QtTest {};

// A tool-window style makes a tool window; other flags the caller gives
// stay; a shown window keeps being shown when its border changes.
TEST_F(FormBorderShownTest, AShownWindowTakesItsNewBorderAndStaysShown) {
  auto window = std::make_unique<QWidget>();
  // The caller passes Qt::Window, yet the style turns the type into Qt::Tool; the stay-on-top flag
  // is carried over.
  SetFormBorder(window.get(), {bsSizeToolWin, biSystemMenu}, Qt::Window | Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window->windowType(), Qt::Tool);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  SetFormBorder(window.get(), {}, Qt::Dialog | Qt::WindowStaysOnTopHint);
  window->show();
  // A widget has no platform window until it is created, here by show(), and the last check needs
  // one.
  ASSERT_NE(window->windowHandle(), nullptr);
  // Qt hides a visible widget when its window flags change, so SetFormBorder has to show it again.
  SetFormBorder(window.get(), {bsDialog, 0}, Qt::Dialog);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowType(), Qt::Dialog);
  // The flags given replace the earlier ones and are not merged with them: stay-on-top, left out
  // of this call, is gone.
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(TitleBarPart(window->windowHandle()->flags()), BorderFlags({bsDialog, 0}))
      << "the platform window asks for the new title bar";
}

}  // namespace
}  // namespace vexil
