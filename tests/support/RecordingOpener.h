#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Sandbox.h"

namespace vexil::test {

// A recording `xdg-open`, the desktop's opener as every program under test
// meets it: it opens nothing and keeps each call it receives as its
// argument vector. Its folder `dir` holds the program (dir/bin/xdg-open)
// and the calls (dir/calls); made when missing. Any thread.
class StandInOpener {
 public:
  explicit StandInOpener(std::filesystem::path dir);

  // The folder of its program.
  std::filesystem::path Bin() const { return dir_ / "bin"; }
  // This process's PATH with the folder first, the value for a PATH where
  // programs find the stand-in before any other opener.
  std::string PathFirst() const;
  // The calls so far, each as its arguments (without the program name).
  std::vector<std::vector<std::string>> Calls() const;
  // Waits (bounded, real time) until `count` calls were recorded.
  std::vector<std::vector<std::string>> WaitForCalls(
      std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

 private:
  std::filesystem::path dir_;
};

// A stand-in opener of the test's own, first on this process's PATH (and so
// on its children's) for its lifetime; it sees the calls made while it
// lasts. Every sandbox already puts a quiet one of its own there, so that
// no test starts the desktop's real opener.
class RecordingOpener {
 public:
  explicit RecordingOpener(const Sandbox& sandbox);
  ~RecordingOpener();
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;

  std::vector<std::vector<std::string>> Calls() const { return opener_.Calls(); }
  std::vector<std::vector<std::string>> WaitForCalls(
      std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const {
    return opener_.WaitForCalls(count, bound);
  }

 private:
  StandInOpener opener_;
  std::string oldPath_;
};

// This process's PATH without the folders that hold an `xdg-open` (a
// stand-in's or the desktop's): the PATH of a machine that has everything
// else but no opener.
std::string PathWithoutOpener();

}  // namespace vexil::test
