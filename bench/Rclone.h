#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/EngineHost.h"
#include "tests/support/ChildProcess.h"

namespace vexil::bench {

// rclone, the reference of the benchmarks that copy a tree to a service
// and back: whether it is installed (a Debian package the bench's own
// dependencies name; the benchmarks skip its pairs without it).
inline bool HaveRclone() {
  return std::system("rclone version >/dev/null 2>&1") == 0;
}

// A port of the loopback address that nothing listens on now.
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// A WebDAV server of rclone's own on loopback that serves `folder` while
// the object lives: the service's side of rclone's copies. Used by one
// thread.
class RcloneServer {
 public:
  explicit RcloneServer(const std::filesystem::path& folder)
      : address_("127.0.0.1:" + std::to_string(FreePort())),
        server_("/usr/bin/rclone", {"serve", "webdav", folder.string(), "--addr", address_,
                                    "--config", "/dev/null", "-q"}) {
    // The server is up when a listing of it answers (the listing itself is
    // not the bench's output).
    for (int i = 0; i < 100; ++i) {
      test::ChildProcess probe(
          "/bin/sh", {"-c", "exec /usr/bin/rclone lsd \"$1\" --config /dev/null -q >/dev/null",
                      "sh", Remote()});
      if (probe.Wait(std::chrono::seconds(10)) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // The server as a remote of rclone's command line.
  std::string Remote() const { return ":webdav,url='http://" + address_ + "':"; }

 private:
  std::string address_;
  test::ChildProcess server_;
};

// What one `rclone copy` with 8 transfers took: its wall time, the copying
// process's CPU time and peak resident size (the server's are the service's
// side); seconds -1 when it failed.
struct TRcloneRun {
  double seconds = -1;
  double cpuSeconds = 0;
  double peakBytes = 0;
};

// `rclone copy from to`, each a folder or a remote's path.
inline TRcloneRun RcloneCopy(const std::string& from, const std::string& to) {
  TRcloneRun run;
  test::ChildProcess copy("/usr/bin/rclone",
                          {"copy", from, to, "--transfers", "8", "--config", "/dev/null", "-q"});
  const auto start = std::chrono::steady_clock::now();
  const bool ok = copy.Wait(std::chrono::minutes(60)) == 0;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.seconds = ok ? seconds : -1;
  run.cpuSeconds = CpuSeconds(copy.Usage());
  run.peakBytes = static_cast<double>(copy.Usage().ru_maxrss) * 1024;
  return run;
}

}  // namespace vexil::bench
