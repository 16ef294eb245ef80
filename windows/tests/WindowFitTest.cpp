// The fit check's reading of a window's title bar, on real top-level
// widgets: the buttons the X window manager is asked for.
#include <QWidget>

#include <filesystem>
#include <set>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Screens.h"
#include "tests/support/TitleBars.h"
#include "tests/support/WindowFit.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

struct TTitleBar {
  const char* name;
  Qt::WindowFlags flags;
  bool fixed;
  const char* fault;  // a piece of the one fault expected; "" for none
};

class WindowFitTitleBarTest : public QtTest, public ::testing::WithParamInterface<TTitleBar> {};

TEST_P(WindowFitTitleBarTest, OffersOnlyWhatTheWindowCanDo) {
  const TTitleBar& bar = GetParam();
  auto window = std::make_unique<QWidget>(nullptr, bar.flags);
  window->setObjectName("TfBar");
  window->resize(200, 100);
  if (bar.fixed) window->setFixedSize(window->size());
  const std::vector<std::string> faults = WindowFitFaults(*window);
  if (std::string(bar.fault).empty()) {
    EXPECT_TRUE(faults.empty()) << faults.front();
    return;
  }
  ASSERT_EQ(faults.size(), 1u) << (faults.empty() ? "" : faults.front());
  EXPECT_NE(faults.front().find("\"TfBar\""), std::string::npos) << faults.front();
  EXPECT_NE(faults.front().find(bar.fault), std::string::npos) << faults.front();
}

constexpr Qt::WindowFlags kTitle = Qt::WindowTitleHint | Qt::WindowSystemMenuHint;

INSTANTIATE_TEST_SUITE_P(
    Bars, WindowFitTitleBarTest,
    ::testing::Values(
        TTitleBar{"FixedNamingNone", Qt::Window, true, "maximize"},
        TTitleBar{"FixedCloseOnly",
                  Qt::Window | Qt::CustomizeWindowHint | kTitle | Qt::WindowCloseButtonHint, true,
                  ""},
        TTitleBar{"FixedWithMaximize",
                  Qt::Window | kTitle | Qt::WindowMinimizeButtonHint |
                      Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint,
                  true, "maximize"},
        TTitleBar{"FixedWithMinimize",
                  Qt::Window | kTitle | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint,
                  true, ""},
        TTitleBar{"SizableWithAll",
                  Qt::Window | kTitle | Qt::WindowMinimizeButtonHint |
                      Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint,
                  false, ""},
        TTitleBar{"DialogWithMinimize",
                  Qt::Dialog | kTitle | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint,
                  false, "minimize"},
        TTitleBar{"DialogCloseOnly", Qt::Dialog | kTitle | Qt::WindowCloseButtonHint, true, ""},
        TTitleBar{"DialogNamingNone", Qt::Dialog, false, ""},
        TTitleBar{"Frameless", Qt::Window | Qt::FramelessWindowHint, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A window's title bar against its class's rule: what its form sets, and a
// fixed size where the border is fixed.
struct TRuleCase {
  const char* name;
  const char* windowClass;
  TFormBorder given;
  Qt::WindowFlags type;
  bool fixed;
  const char* fault;  // a piece of the fault expected; "" for none
};

class TitleBarRuleTest : public QtTest, public ::testing::WithParamInterface<TRuleCase> {};

TEST_P(TitleBarRuleTest, AWindowAsksForTheTitleBarItsFormSets) {
  const TRuleCase& c = GetParam();
  QWidget window;
  SetFormBorder(&window, c.given, c.type);
  window.resize(200, 100);
  if (c.fixed) window.setFixedSize(window.size());
  const std::string fault = TitleBarFault(window, c.windowClass);
  if (std::string(c.fault).empty()) {
    EXPECT_EQ(fault, "");
    return;
  }
  EXPECT_NE(fault.find(c.windowClass), std::string::npos) << fault;
  EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
}

using enum TFormBorderStyle;

INSTANTIATE_TEST_SUITE_P(
    Rules, TitleBarRuleTest,
    ::testing::Values(
        TRuleCase{
            "MainWindowSystemMenuOnly", "TfMain", {bsSingle, biSystemMenu}, Qt::Window, true, ""},
        TRuleCase{"MainWindowWithMinimizeAndMaximize",
                  "TfMain",
                  {},
                  Qt::Window,
                  true,
                  "minimize, maximize"},
        TRuleCase{
            "MainWindowResizable", "TfMain", {bsSingle, biSystemMenu}, Qt::Window, false, "fixed"},
        TRuleCase{"DialogWithItsCloseButton", "TFormMD", {bsDialog}, Qt::Dialog, true, ""},
        TRuleCase{"DialogWithoutItsCloseButton", "TFormMD", {bsDialog, 0}, Qt::Dialog, true, ""},
        TRuleCase{"DialogAsASingleWindow", "TFormMD", {bsSingle}, Qt::Dialog, true, "minimize"},
        TRuleCase{"TrayWindowFramed", "TfTrayWin", {bsToolWindow}, Qt::Tool, true, "close"},
        TRuleCase{"TrayWindowFrameless", "TfTrayWin", {bsNone}, Qt::Tool, true, ""},
        TRuleCase{"ListResizableWithAll", "TfRecycle", {}, Qt::Window, false, ""},
        TRuleCase{"ListHeldWhileBusy",
                  "TfRecycle",
                  {bsSizeable, biSystemMenu | biMinimize},
                  Qt::Window,
                  true,
                  ""},
        TRuleCase{"ListHeldOfferingMaximize", "TfRecycle", {}, Qt::Window, true, "maximize"},
        TRuleCase{"UnknownWindow", "TfNobodyKnows", {}, Qt::Window, false, "no title-bar rule"},
        TRuleCase{"ControlGrabbedAlone", "TsPNGButton", {}, Qt::Window, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every window class with a kept grab has its title-bar rule, and every
// rule names a window that is grabbed (the folder picker, which its own
// test reads, aside), so the rules and the windows do not drift apart.
TEST(TitleBarRulesTest, EveryGrabbedWindowHasARuleAndEveryRuleAGrab) {
  std::set<std::string> grabbed;
  for (const auto& entry : std::filesystem::directory_iterator(WindowDumpsDir())) {
    const std::string name = entry.path().filename().string();
    grabbed.insert(name.substr(0, name.find('-')));
  }
  ASSERT_FALSE(grabbed.empty());
  for (const std::string& windowClass : grabbed) {
    EXPECT_TRUE(ShownInsideAWindow(windowClass) || TitleBarRuleOf(windowClass) != nullptr)
        << windowClass << " is grabbed but has no title-bar rule";
  }
  for (const TTitleBarRule& rule : TitleBarRules()) {
    if (std::string(rule.windowClass) == "TPathDialogForm") continue;
    EXPECT_TRUE(grabbed.contains(rule.windowClass)) << rule.windowClass << " is never grabbed";
  }
}

}  // namespace
}  // namespace vexil::test
