#pragma once

#include <QApplication>

#include <gtest/gtest.h>

namespace vexil::test {

// One application object for the whole test program (offscreen platform, set
// through CTest); windows tests share it.
inline void EnsureQtApplication() {
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "windows_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    new QApplication(argc, argv);
  }
}

class QtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureQtApplication(); }
};

}  // namespace vexil::test
