#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Screens.h"
#include "tests/support/TextFaults.h"
#include "tests/support/TitleBars.h"
#include "tests/support/WindowDump.h"
#include "tests/support/WindowFit.h"
#include "tests/support/WindowSettle.h"

namespace vexil::test {

// Whether every pixel of the picture has one colour (or it has none).
inline bool IsBlank(const QImage& Image) {
  if (Image.isNull()) return true;
  const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
  const QRgb first = argb.pixel(0, 0);
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      if (argb.pixel(x, y) != first) return false;
    }
  }
  return true;
}

// Grabs the widget as screens/<window class>-<state>.png in the build
// folder; fails unless the grab has the widget's size, is not blank and was
// written, unless the widget fits as WindowFitFaults checks it and its
// lists as ListFitFaults does one point larger, unless a window's title bar
// is the one its class's form sets (TitleBarFault), and unless its texts are
// whole as FaultsOf checks them, and unless its control tree is the one kept
// for the grab (CheckWindowDump), so every grab of every test checks the
// fit, the texts and the controls. The grab goes to `Grabbed` when given.
// On a real X server the window is first let settle (SettledOnXServer), so
// that what is measured is the window as the server shows it.
inline ::testing::AssertionResult SaveScreen(QWidget& Widget, const std::string& WindowClass,
                                             const std::string& State, QImage* Grabbed = nullptr) {
  const std::string name = WindowClass + "-" + State;
  if (const ::testing::AssertionResult settled = SettledOnXServer(Widget); !settled)
    return ::testing::AssertionFailure() << name << ": " << settled.message();
  const QImage image = Widget.grab().toImage();
  if (Grabbed) *Grabbed = image;
  if (image.size() != Widget.size()) {
    return ::testing::AssertionFailure()
           << name << ": the grab is " << image.width() << "x" << image.height() << ", the widget "
           << Widget.width() << "x" << Widget.height();
  }
  if (IsBlank(image)) return ::testing::AssertionFailure() << name << ": the grab is blank";
  const std::string file = ScreenFile(WindowClass, State).string();
  if (!image.save(QString::fromStdString(file), "PNG")) {
    return ::testing::AssertionFailure() << name << ": cannot write " << file;
  }
  // Its lists also in the desktop's font one point larger: another desktop's
  // font differs by that much.
  std::vector<std::string> faults = WindowFitFaults(Widget);
  for (std::string& fault : ListFitFaults(Widget, 1)) faults.push_back(std::move(fault));
  if (Widget.isWindow()) {
    std::string bar = TitleBarFault(Widget, WindowClass);
    if (!bar.empty()) faults.push_back(std::move(bar));
  }
  if (!faults.empty()) {
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << name << " does not fit:";
    for (const std::string& fault : faults) failure << "\n  " << fault;
    return failure;
  }
  const std::string texts = FaultsOf(Widget);
  if (!texts.empty())
    return ::testing::AssertionFailure() << name << " shows faulty texts:" << texts;
  return CheckWindowDump(Widget, name);
}

}  // namespace vexil::test
