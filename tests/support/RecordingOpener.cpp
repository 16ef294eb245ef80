#include "tests/support/RecordingOpener.h"

#include <cstdlib>
#include <thread>

namespace vexil::test {
namespace fs = std::filesystem;

RecordingOpener::RecordingOpener(const Sandbox& sandbox) : calls_(sandbox.Dir("opener/calls")) {
  const fs::path bin = sandbox.Dir("opener/bin");
  // Each call writes its NUL-separated arguments to a hidden file and renames
  // it, so a reader never sees half a call.
  const fs::path script = sandbox.WriteFile(
      "opener/bin/xdg-open",
      "#!/bin/sh\nd='" + calls_.string() +
          "'\nprintf '%s\\0' \"$@\" > \"$d/.$$\"\nmv \"$d/.$$\" \"$d/call.$$\"\n");
  fs::permissions(script, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  oldPath_ = path ? path : "";
  setenv("PATH", (bin.string() + ":" + oldPath_).c_str(), 1);
}

RecordingOpener::~RecordingOpener() {
  setenv("PATH", oldPath_.c_str(), 1);
}

std::vector<std::vector<std::string>> RecordingOpener::Calls() const {
  std::vector<std::vector<std::string>> calls;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(calls_, ignored)) {
    if (entry.path().filename().string().rfind("call.", 0) != 0) {
      continue;
    }
    const std::string text = Sandbox::ReadFile(entry.path());
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
      args.push_back(text.substr(start, end - start));
    }
    calls.push_back(std::move(args));
  }
  return calls;
}

std::vector<std::vector<std::string>> RecordingOpener::WaitForCalls(
    std::size_t count, std::chrono::milliseconds bound) const {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto calls = Calls();
  while (calls.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    calls = Calls();
  }
  return calls;
}

}  // namespace vexil::test
