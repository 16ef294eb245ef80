#pragma once

#include <string>
#include <vector>

#include "foundation/InterfaceController.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil::test {

// A controller with a running log whose file the test reads back.
class ControllerTest : public LogTest {
 protected:
  ControllerTest() { Log().SetLogFileName(logFile); }

  // Every line the log wrote (the log is stopped to flush it).
  std::vector<std::string> LoggedLines() {
    StopLog();
    return ReadLines(logFile);
  }

  static int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    int count = 0;
    for (const auto& line : lines) {
      count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
  }

  TInterfaceController controller;
};

}  // namespace vexil::test
