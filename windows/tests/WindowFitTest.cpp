// The fit check's reading of a window's title bar, on real top-level
// widgets: the buttons the X window manager is asked for.
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vexil::test
