#pragma once

#include <QApplication>
#include <QWidget>

#include <chrono>

#include "tests/support/Eventually.h"

namespace vexil::setup::test {

// Whether the wizard closed itself within `bound` (the worker's end reaches
// it through the main loop, which this pumps meanwhile). Main thread.
inline bool ClosesItself(const QWidget& wizard, std::chrono::seconds bound) {
  return static_cast<bool>(vexil::test::Eventually(
      [&] {
        QApplication::processEvents();
        return !wizard.isVisible();
      },
      bound));
}

}  // namespace vexil::setup::test
