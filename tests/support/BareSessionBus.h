#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestBusConfig.h"

namespace vexil::test {

// A session bus of the test's own that starts no services (as PrivateDbus)
// and runs in the foreground, its configuration kept in the sandbox: a
// desktop program's helpers (Nautilus's search indexer and volume monitors)
// stay away, so nothing but the test's programs runs on it or writes below
// the sandbox. Its configuration and address live in `dir`;
// the daemon ends with the object. Address() is empty when it did not come
// up within 30 s.
class BareSessionBus {
 public:
  explicit BareSessionBus(const std::filesystem::path& dir) {
    const std::filesystem::path config = dir / "session.conf";
    std::ofstream(config) << TestBusConfig();
    const std::filesystem::path printed = dir / "bus-address";
    daemon_ = std::make_unique<ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c",
                                            "exec dbus-daemon --nofork --config-file=\"$1\" "
                                            "--print-address=1 >\"$2\"",
                                            "sh", config.string(), printed.string()});
    Eventually(
        [&] {
          const std::string text = Sandbox::ReadFile(printed);
          if (text.empty() || text.back() != '\n') return false;
          address_ = text.substr(0, text.size() - 1);
          return true;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(20));
  }

  const std::string& Address() const { return address_; }

 private:
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace vexil::test
