#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace vexil::test {

// How far the resident memory of a process rose above where it stood when
// the object was made: the kernel's peak ("VmHWM") is reset to the present
// size at the start, so earlier peaks of the process do not count.
class PeakMemory {
 public:
  explicit PeakMemory(pid_t pid = getpid()) : pid_(pid) {
    std::ofstream(Proc("clear_refs")) << "5";
    start_ = Field("VmRSS:");
  }
  // Bytes of the peak since the start above the size at the start.
  std::int64_t Growth() const { return Field("VmHWM:") - start_; }

  // Whether the peak tells what the code takes: under ThreadSanitizer each
  // byte touched brings its shadow, several times its size, into the peak.
#if defined(__SANITIZE_THREAD__)
  static constexpr bool kMeaningful = false;
#else
  static constexpr bool kMeaningful = true;
#endif

 private:
  std::string Proc(const char* name) const {
    return "/proc/" + std::to_string(pid_) + "/" + name;
  }
  std::int64_t Field(const std::string& name) const {
    std::ifstream status(Proc("status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(name, 0) == 0) return std::stoll(line.substr(name.size())) * 1024;
    }
    return -1;
  }

  pid_t pid_;
  std::int64_t start_ = 0;
};

}  // namespace vexil::test
