#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Sandbox.h"

namespace vexil::test {

// Puts a recording `xdg-open` first on PATH for its lifetime; every call it
// receives is kept as its argument vector.
class RecordingOpener {
 public:
  explicit RecordingOpener(const Sandbox& sandbox);
  ~RecordingOpener();
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;

  // The calls so far, each as its arguments (without the program name).
  std::vector<std::vector<std::string>> Calls() const;
  // Waits (bounded, real time) until `count` calls were recorded.
  std::vector<std::vector<std::string>> WaitForCalls(
      std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

 private:
  std::filesystem::path calls_;
  std::string oldPath_;
};

}  // namespace vexil::test
