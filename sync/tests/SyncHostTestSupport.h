#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Slowdown.h"
#include "tests/support/SyncTrees.h"
#include "tests/support/TransferHostLauncher.h"

namespace vexil::test {

// Computers of one account, each a test host process running the whole
// engine in a sandbox of its own with its own sync.db, against one stand-in
// service for the suite.
class SyncHostTest : public ServicePerSuite<> {
 protected:
  static constexpr const char* kPassword = "md5:0123456789abcdef0123456789abcdef";

  // Runs one computer's host on its sync root until the engine settles; its
  // exit status (its log is shown when it is not 0).
  int RunHost(const std::string& login, const std::string& computer,
              const std::filesystem::path& root) {
    const TSyncHostArgs args = HostArgs(login, computer, root);
    TransferHostLauncher host(args);
    return WaitForHost(host, args);
  }

  // What RunHost starts a computer's host with.
  TSyncHostArgs HostArgs(const std::string& login, const std::string& computer,
                         const std::filesystem::path& root) {
    TSyncHostArgs args;
    args.api = Service().ApiUrl();
    args.login = login;
    args.password = kPassword;
    args.sandbox = sandbox.Dir(computer);
    args.userDir = sandbox.Dir(computer + "/user");
    args.root = root;
    args.computerName = computer;
    // The host's own bound and the wait for it are stretched as the bounded
    // waits are (Slowdown.h): a slower build settles later, not never. Some
    // 70 s settle a computer of the end-to-end test at a load of 70; the
    // bound leaves room for a call that meets its read time-out (30 s) too,
    // and two computers stay within the test's time limit (600 s).
    args.boundSeconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(Stretched(std::chrono::seconds(240)))
            .count());
    return args;
  }

  // Waits for a host started with `args` to settle and end; its exit status
  // (its log is shown when it is not 0).
  static int WaitForHost(TransferHostLauncher& host, const TSyncHostArgs& args) {
    const int status = host.Wait(Stretched(std::chrono::seconds(270)));
    if (status != 0) {
      std::ifstream log(args.userDir / "errors.log");
      std::cerr << args.computerName << "'s log:\n" << log.rdbuf() << "\n";
    }
    return status;
  }

  // The engine's own hidden files (its temporary folder) are not the user's.
  static bool Hidden(const std::string& relative) {
    return std::filesystem::path(relative).filename().string().starts_with(".");
  }

  Sandbox sandbox;
};

}  // namespace vexil::test
