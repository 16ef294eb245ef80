#pragma once

#include <signal.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace vexil::test {

// A D-Bus daemon of the test's own (the session configuration, so that any
// peer may own a name and send signals), ended with the test. Tests hand its
// address to the code as the session or the system bus.
class PrivateDbus {
 public:
  PrivateDbus() {
    std::unique_ptr<FILE, int (*)(FILE*)> out(
        popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r"), pclose);
    std::array<char, 512> line{};
    if (out && fgets(line.data(), line.size(), out.get())) address_ = Trim(line.data());
    if (out && fgets(line.data(), line.size(), out.get())) pid_ = std::atoi(line.data());
  }
  ~PrivateDbus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  PrivateDbus(const PrivateDbus&) = delete;
  PrivateDbus& operator=(const PrivateDbus&) = delete;

  const std::string& Address() const { return address_; }

 private:
  static std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  std::string address_;
  int pid_ = 0;
};

}  // namespace vexil::test
