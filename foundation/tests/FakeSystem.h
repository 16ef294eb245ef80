#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/System.h"

namespace vexil::test {

// Answers of the system that a test sets; nothing set means "cannot be read",
// except the free space, which is measured on the real disk until a test
// sets it. The free space may be set while other threads read it.
class FakeSystem final : public ISystemInfo {
 public:
  static constexpr std::int64_t kMeasured = -2;
  static constexpr std::int64_t kUnreadable = -1;

  FakeSystem() { SetSystemInfo(this); }
  ~FakeSystem() override { SetSystemInfo(nullptr); }

  std::optional<OsVersionRecord> version;
  std::optional<std::string> hostName;
  std::string machine = "x86_64";
  std::optional<std::string> machineId;
  // Bytes, kMeasured or kUnreadable.
  std::atomic<std::int64_t> freeSpace{kMeasured};

  std::optional<OsVersionRecord> OsVersion() override { return version; }
  std::optional<std::string> HostName() override { return hostName; }
  std::string Machine() override { return machine; }
  std::optional<std::string> MachineId() override { return machineId; }
  std::optional<std::int64_t> FreeSpace(const std::string& path) override {
    {
      const std::lock_guard lock(mutex_);
      readings_.push_back(Clock().SteadyNow());
      lastPath_ = path;
      reader_ = std::this_thread::get_id();
    }
    const std::int64_t answer = freeSpace.load();
    if (answer == kMeasured) return MeasureFreeSpace(path);
    if (answer == kUnreadable) return std::nullopt;
    return answer;
  }

  // How often the free space was asked, when (on the program's clock), and
  // of which path last.
  int FreeSpaceReadings() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(readings_.size());
  }
  std::vector<IClock::SteadyTime> FreeSpaceReadingTimes() const {
    const std::lock_guard lock(mutex_);
    return readings_;
  }
  std::string FreeSpacePath() const {
    const std::lock_guard lock(mutex_);
    return lastPath_;
  }
  // The thread that asked last.
  std::thread::id FreeSpaceReader() const {
    const std::lock_guard lock(mutex_);
    return reader_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<IClock::SteadyTime> readings_;
  std::string lastPath_;
  std::thread::id reader_;
};

}  // namespace vexil::test
