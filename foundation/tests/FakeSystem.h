#pragma once

#include <optional>
#include <string>

#include "platform/System.h"

namespace vexil::test {

// Answers of the system that a test sets; nothing set means "cannot be read".
class FakeSystem final : public ISystemInfo {
 public:
  FakeSystem() { SetSystemInfo(this); }
  ~FakeSystem() override { SetSystemInfo(nullptr); }

  std::optional<OsVersionRecord> version;
  std::optional<std::string> hostName;
  std::string machine = "x86_64";
  std::optional<std::string> machineId;

  std::optional<OsVersionRecord> OsVersion() override { return version; }
  std::optional<std::string> HostName() override { return hostName; }
  std::string Machine() override { return machine; }
  std::optional<std::string> MachineId() override { return machineId; }
};

}  // namespace vexil::test
