#pragma once

#include <signal.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "tests/support/TestBusConfig.h"

namespace vexil::test {

// A D-Bus daemon of the test's own (any peer may own a name and send
// signals, as on a session bus), ended with the test. Tests hand its address
// to the code as the session or the system bus. It knows no service folders:
// a call to the file manager or any other name nobody owns is refused and
// never starts the machine's program. Address() is empty when the daemon did
// not start.
class PrivateDbus {
 public:
  PrivateDbus() {
    std::array<char, 64> dir{};
    std::snprintf(dir.data(), dir.size(), "/tmp/vexil-test-bus-XXXXXX");
    if (mkdtemp(dir.data()) == nullptr) return;
    dir_ = dir.data();
    const std::filesystem::path config = dir_ / "session.conf";
    std::ofstream(config) << TestBusConfig();
    const std::string command = "dbus-daemon --fork --config-file='" + config.string() +
                                "' --print-address=1 --print-pid=1";
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
    std::array<char, 512> line{};
    if (out && fgets(line.data(), line.size(), out.get())) address_ = Trim(line.data());
    if (out && fgets(line.data(), line.size(), out.get())) pid_ = std::atoi(line.data());
  }
  ~PrivateDbus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  PrivateDbus(const PrivateDbus&) = delete;
  PrivateDbus& operator=(const PrivateDbus&) = delete;

  const std::string& Address() const { return address_; }

 private:
  static std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  std::filesystem::path dir_;
  std::string address_;
  int pid_ = 0;
};

}  // namespace vexil::test
