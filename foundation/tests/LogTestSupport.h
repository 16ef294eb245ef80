#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Desktop.h"
#include "foundation/Log.h"
#include "localization/Translation.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Slowdown.h"

namespace vexil::test {

// A running program's log in a sandbox, on the fake clock: the text table,
// the application state and the log with its writer thread. The log file is
// not set.
class LogTest : public ::testing::Test {
 protected:
  LogTest() {
    auto state = std::make_unique<TDesktop>();
    desktop = state.get();
    gDesktop.Set(std::move(state));
    StartLog();
    logFile = (sandbox.Dir("home/.local/share/Vexil") / "errors.log").string();
  }
  ~LogTest() override {
    StopLog();
    gDesktop.Free();
  }

  static std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Waits (bounded, real time) until the file holds at least `count` lines.
  std::vector<std::string> WaitForLines(size_t count, const std::string& path = {}) {
    return WaitForLog([&](const auto& lines) { return lines.size() >= count; }, path);
  }
  // Waits (bounded, real time) until a line contains `text`.
  std::vector<std::string> WaitForText(const std::string& text) {
    return WaitForLog([&](const auto& lines) {
      for (const auto& line : lines) {
        if (line.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  // The log once every entry made so far is written. Each call's marker is
  // its own: a marker an earlier call wrote would end the wait at once.
  std::vector<std::string> LogUpToNow(const std::string& marker = "end of test steps") {
    const std::string own = marker + " #" + std::to_string(++markers_);
    Log().AddText(own);
    return WaitForText(own);
  }
  // How many of `lines` contain `text`.
  static int CountOf(const std::vector<std::string>& lines, const std::string& text) {
    int count = 0;
    for (const auto& line : lines) count += line.find(text) != std::string::npos;
    return count;
  }
  // The log writes on its own thread, which a loaded machine may hold up for a while.
  template <class Done>
  std::vector<std::string> WaitForLog(Done done, const std::string& path = {}) {
    const auto deadline = std::chrono::steady_clock::now() + Stretched(std::chrono::seconds(30));
    std::vector<std::string> lines;
    do {
      lines = ReadLines(path.empty() ? logFile : path);
      if (done(lines)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return lines;
  }
  static bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  FakeClock clock;
  Sandbox sandbox;
  TTranslation translation;
  TDesktop* desktop = nullptr;
  std::string logFile;

 private:
  int markers_ = 0;
};

}  // namespace vexil::test
