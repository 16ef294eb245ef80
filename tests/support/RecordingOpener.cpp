/*
 * Puts a shell script in place of the desktop's opener and reads back the arguments it was started
 * with. Script and readers share only a folder with one file for each call, so calls made by child
 * processes are seen too. Waiting means polling that folder until enough files are there, and a
 * PATH with the script's folder first leads programs to it.
 */
#include "tests/support/RecordingOpener.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace vexil::test {
namespace fs = std::filesystem;

StandInOpener::StandInOpener(fs::path dir) : dir_(std::move(dir)) {
  const fs::path calls = dir_ / "calls";
  fs::create_directories(calls);
  fs::create_directories(Bin());
  // Each call writes its NUL-separated arguments to a hidden file and renames
  // it, so a reader never sees half a call.
  const fs::path script = Bin() / "xdg-open";
  // The folder stands in single quotes in the script, so its path must not contain one. The
  // shell's process id in the file name keeps calls running at once apart.
  std::ofstream(script, std::ios::trunc)
      << "#!/bin/sh\nd='" << calls.string()
      << "'\nprintf '%s\\0' \"$@\" > \"$d/.$$\"\nmv \"$d/.$$\" \"$d/call.$$\"\n";
  fs::permissions(script, fs::perms::owner_all);
}

std::string StandInOpener::PathFirst() const {
  const char* path = std::getenv("PATH");
  return Bin().string() + ":" + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
}

std::vector<std::vector<std::string>> StandInOpener::Calls() const {
  std::vector<std::vector<std::string>> calls;
  std::error_code ignored;
  // Directory order is unspecified, so calls need not come back in the order they were made.
  for (const auto& entry : fs::directory_iterator(dir_ / "calls", ignored)) {
    if (entry.path().filename().string().rfind("call.", 0) != 0) {
      continue;
    }
    const std::string text = Sandbox::ReadFile(entry.path());
    std::vector<std::string> args;
    std::size_t start = 0;
    // Each argument ends with a NUL: "a\0b\0" gives "a" and "b".
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
      args.push_back(text.substr(start, end - start));
    }
    calls.push_back(std::move(args));
  }
  return calls;
}

std::vector<std::vector<std::string>> StandInOpener::WaitForCalls(
    std::size_t count, std::chrono::milliseconds bound) const {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto calls = Calls();
  while (calls.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    calls = Calls();
  }
  // At the deadline this may hold fewer calls than asked for, so the caller checks the size.
  return calls;
}

RecordingOpener::RecordingOpener(const Sandbox& sandbox) : opener_(sandbox.Dir("opener")) {
  const char* path = std::getenv("PATH");
  oldPath_ = path ? path : "";
  setenv("PATH", opener_.PathFirst().c_str(), 1);
}

RecordingOpener::~RecordingOpener() {
  setenv("PATH", oldPath_.c_str(), 1);
}

std::string PathWithoutOpener() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string kept;
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code ignored;
    if (!dir.empty() && !fs::exists(fs::path(dir) / "xdg-open", ignored))
      kept += (kept.empty() ? "" : ":") + dir;
  }
  return kept;
}

}  // namespace vexil::test
