#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/RatioReporter.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/TransferHostLauncher.h"

namespace vexil::bench {

// The password hash of the engine host's bench accounts.
inline constexpr const char* kHostPassword = "md5:0123456789abcdef0123456789abcdef";

// What one start of the engine host took: its wall time, its CPU time (user
// and system), its peak resident size and the heap in use when it ended.
struct THostRun {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;
  double peakBytes = 0;
  double heapBytes = 0;
};

inline double CpuSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One start of the engine host for `login` on the sync root `root` until
// the engine settles, with its data below `sandbox`.
inline THostRun RunHost(const test::LocalServiceLauncher& service, const std::string& login,
                        const std::filesystem::path& sandbox, const std::filesystem::path& root) {
  test::TSyncHostArgs args;
  args.api = service.ApiUrl();
  args.login = login;
  args.password = kHostPassword;
  args.sandbox = sandbox;
  args.userDir = sandbox / "user";
  args.root = root;
  args.computerName = "bench";
  args.boundSeconds = 3600;
  args.heapReport = sandbox / "heap";
  std::filesystem::create_directories(args.userDir);
  const auto start = std::chrono::steady_clock::now();
  test::TransferHostLauncher host(args);
  const int status = host.Wait(std::chrono::minutes(61));
  THostRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = CpuSeconds(host.Usage());
  run.peakBytes = static_cast<double>(host.Usage().ru_maxrss) * 1024;
  std::ifstream(args.heapReport) >> run.heapBytes;
  run.ok = status == 0;
  if (!run.ok) {
    std::cerr << "the engine host ended with " << status
              << "; its log: " << (args.userDir / "errors.log").string() << "\n";
  }
  return run;
}

inline double MiB(double bytes) {
  return bytes / (1 << 20);
}

}  // namespace vexil::bench
