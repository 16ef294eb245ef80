/*
 * Installs a callback in the platform log for the object's lifetime and gathers its lines under a
 * mutex, so a test can read them while other threads report.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/PlatformLog.h"

namespace vexil::test {

// Collects what the platform layer reports while alive ("method: text" lines).
class PlatformLogCapture {
 public:
  PlatformLogCapture() {
    SetPlatformLogSink([this](const std::string& method, const std::string& text) {
      std::lock_guard lock(mutex_);
      lines_.push_back(method + ": " + text);
    });
  }
  ~PlatformLogCapture() { SetPlatformLogSink(nullptr); }
  // The installed callback holds this object's address, so a copy would not receive lines.
  PlatformLogCapture(const PlatformLogCapture&) = delete;
  PlatformLogCapture& operator=(const PlatformLogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace vexil::test
