// The whole sync engine on a tree of small files, as the user meets it: the
// first sync up of a fresh tree and the analysis of the same tree unchanged
// at the next start, each a run of the headless engine host against the
// stand-in service. The references, measured in the same run: `rclone copy`
// of the tree to a local `rclone serve webdav` with 8 transfers, and a bare
// recursive walk of the tree. Also the host's peak resident memory per item.
// A run of the host on an empty tree of another account, in the same run,
// is taken off the engine's times and memory: start, sign-in and the second
// of quiet after which the host ends are not work on the tree.
// The analysis of a large unchanged tree is measured on a tree of a third
// account that the service already holds with the same contents: its first
// start finds every file on both sides with the same MD5 and takes it as
// synced without a transfer, so the second start meets a large synced tree
// without a sync up of it first.
//
//   VEXIL_BENCH_SYNC_FILES      files of the synced-up tree (default 10000,
//                               4 KiB each, 100 per folder)
//   VEXIL_BENCH_ANALYSIS_FILES  files of the tree analysed again (default
//                               100000; 0 leaves that part out)
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SyncTrees.h"
#include "tests/support/TransferHostLauncher.h"
#include "transfer/MD5.h"

namespace vexil::bench {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr const char* kLogin = "bench@example.com";
constexpr const char* kEmptyLogin = "empty@example.com";
constexpr const char* kLargeLogin = "large@example.com";
constexpr const char* kPassword = "md5:0123456789abcdef0123456789abcdef";
constexpr int kFilesPerFolder = 100;
constexpr std::size_t kFileSize = 4096;

int CountOf(const char* variable, int fallback) {
  const char* text = std::getenv(variable);
  const int count = text != nullptr ? std::atoi(text) : fallback;
  return count >= 0 ? count : fallback;
}

fs::path FilePath(const fs::path& root, int i) {
  return root / ("folder" + std::to_string(i / kFilesPerFolder)) /
         ("file" + std::to_string(i) + ".bin");
}

// `count` files of 4 KiB, each with bytes of its own, 100 to a folder.
void MakeTree(const fs::path& root, int count) {
  std::string bytes(kFileSize, '\0');
  for (int i = 0; i < count; ++i) {
    if (i % kFilesPerFolder == 0) fs::create_directories(FilePath(root, i).parent_path());
    unsigned x = static_cast<unsigned>(i) * 2654435761u + 1;
    for (char& c : bytes) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    std::ofstream(FilePath(root, i), std::ios::binary) << bytes;
  }
}

std::string LowerMD5(const fs::path& file) {
  std::string md5 = MD5DigestToHex(MD5OfFile(file.string()));
  for (char& c : md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return md5;
}

// The service holds the tree of `count` files for `login` as it lies
// below `root`: the same folders, names, sizes and MD5s. Its folders are
// filled by a few threads at once.
void SeedService(test::LocalServiceLauncher& service, const std::string& login, std::int64_t rootId,
                 const fs::path& root, int count) {
  const int folders = (count + kFilesPerFolder - 1) / kFilesPerFolder;
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&] {
      for (int f = next++; f < folders; f = next++) {
        const std::int64_t folder =
            service.CreateFolder(login, rootId, "folder" + std::to_string(f));
        for (int i = f * kFilesPerFolder; i < std::min(count, (f + 1) * kFilesPerFolder); ++i) {
          const fs::path file = FilePath(root, i);
          service.CreateFile(login, folder, file.filename().string(),
                             static_cast<std::int64_t>(kFileSize), LowerMD5(file));
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

double Seconds(const std::function<bool()>& run) {
  const Clock::time_point start = Clock::now();
  if (!run()) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One start of the engine host on the sync root until the engine settles.
bool RunHost(const test::LocalServiceLauncher& service, const std::string& login,
             const fs::path& sandbox, const fs::path& root) {
  test::TSyncHostArgs args;
  args.api = service.ApiUrl();
  args.login = login;
  args.password = kPassword;
  args.sandbox = sandbox;
  args.userDir = sandbox / "user";
  args.root = root;
  args.computerName = "bench";
  args.boundSeconds = 3600;
  fs::create_directories(args.userDir);
  test::TransferHostLauncher host(args);
  const int status = host.Wait(std::chrono::minutes(61));
  if (status != 0) {
    std::cerr << "the engine host ended with " << status
              << "; its log: " << (args.userDir / "errors.log").string() << "\n";
  }
  return status == 0;
}

// The walk a bare program needs to see every file of the tree.
bool Walk(const fs::path& root) {
  std::uintmax_t seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) == 0) seen += static_cast<std::uintmax_t>(info.st_size);
  }
  return seen > 0;
}

int FreePort() {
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

// The peak resident memory of the largest child ended so far, in KiB.
long PeakOfChildren() {
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  return children.ru_maxrss;
}

bool HaveRclone() {
  return std::system("rclone version >/dev/null 2>&1") == 0;
}

// `rclone copy` of the tree to a WebDAV server of rclone's own on loopback.
double RcloneCopy(const fs::path& tree, const fs::path& target) {
  fs::create_directories(target);
  const std::string address = "127.0.0.1:" + std::to_string(FreePort());
  ChildProcess server("/usr/bin/rclone", {"serve", "webdav", target.string(), "--addr", address,
                                          "--config", "/dev/null", "-q"});
  // The server is up when a listing of it answers.
  const std::string remote = ":webdav,url='http://" + address + "':";
  for (int i = 0; i < 100; ++i) {
    ChildProcess probe("/usr/bin/rclone", {"lsd", remote, "--config", "/dev/null", "-q"});
    if (probe.Wait(std::chrono::seconds(10)) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return Seconds([&] {
    ChildProcess copy("/usr/bin/rclone", {"copy", tree.string(), remote, "--transfers", "8",
                                          "--config", "/dev/null", "-q"});
    return copy.Wait(std::chrono::minutes(60)) == 0;
  });
}

void PrintAtLeast(const char* what, double ours, double reference, double target) {
  const double ratio = reference > 0 ? ours / reference : 0;
  std::printf("%s: %.2fx (target: at least %gx) %s\n", what, ratio, target,
              ratio >= target ? "ok" : "UNDER");
}

void PrintWithin(const char* what, double ours, double reference, double target) {
  const double ratio = reference > 0 ? ours / reference : 0;
  std::printf("%s: %.2fx (target: within %gx) %s\n", what, ratio, target,
              ratio <= target ? "ok" : "OVER");
}

// The second analysis of a large tree that the service already holds:
// false when the host failed.
bool AnalyseLargeTree(test::LocalServiceLauncher& service, const fs::path& work, double idle,
                      int count) {
  const fs::path root = work / "large-tree" / "Corvane";
  MakeTree(root, count);
  const std::int64_t rootId = service.CreateAccount(kLargeLogin, kPassword).root;
  const double seeding = Seconds([&] {
    SeedService(service, kLargeLogin, rootId, root, count);
    return true;
  });
  const double first = Seconds([&] { return RunHost(service, kLargeLogin, work / "large", root); });
  const double again = Seconds([&] { return RunHost(service, kLargeLogin, work / "large", root); });
  const double walk = Seconds([&] { return Walk(root); });
  if (first <= 0 || again <= 0) return false;
  std::printf(
      "large tree: %d files put on the service in %.2f s; first start (every file found on "
      "both sides): %.2f s (less the empty run)\n",
      count, seeding, first - idle);
  std::printf(
      "second analysis of %d unchanged files: %.2f s (less the empty run); bare walk: %.3f s\n",
      count, again - idle, walk);
  PrintWithin("second analysis / bare walk", again - idle, walk, 3);
  return true;
}

int Run() {
  const int count = std::max(1, CountOf("VEXIL_BENCH_SYNC_FILES", 10000));
  const int largeCount = CountOf("VEXIL_BENCH_ANALYSIS_FILES", 100000);
  // The environment of the bench moves into a sandbox, as a test's does.
  const test::Sandbox sandbox;
  const fs::path work = sandbox.Root();
  const fs::path root = work / "computer-tree" / "Corvane";
  const fs::path source = work / "source";
  MakeTree(source, count);
  fs::create_directories(root.parent_path());
  fs::copy(source, root, fs::copy_options::recursive);

  test::LocalServiceLauncher service;
  service.CreateAccount(kLogin, kPassword);
  service.CreateAccount(kEmptyLogin, kPassword);
  const fs::path emptyRoot = work / "empty-tree" / "Corvane";
  fs::create_directories(emptyRoot);
  const double idle =
      Seconds([&] { return RunHost(service, kEmptyLogin, work / "empty", emptyRoot); });
  const long idlePeak = PeakOfChildren();
  const double up = Seconds([&] { return RunHost(service, kLogin, work / "computer", root); });
  const long upPeak = PeakOfChildren();
  const double again = Seconds([&] { return RunHost(service, kLogin, work / "computer", root); });
  const double walk = Seconds([&] { return Walk(root); });
  if (idle <= 0 || up <= 0 || again <= 0) {
    std::printf("the engine host failed\n");
    return 1;
  }
  int synced = 0;
  for (const auto& [path, entry] : test::ServiceTree(service, kLogin)) synced += entry.kind == 'f';
  if (synced != count) {
    std::printf("the service holds %d of the %d files\n", synced, count);
    return 1;
  }
  const double upRate = count / (up - idle);
  std::printf("engine host on an empty tree: %.2f s, peak %ld KiB\n", idle, idlePeak);
  std::printf("initial sync up: %d files in %.2f s (less the empty run) = %.1f files/s\n", count,
              up - idle, upRate);
  const double perItem = static_cast<double>(upPeak - idlePeak) * 1024 / count;
  std::printf(
      "peak resident memory: %ld KiB, %.0f B per item over the empty run (target: under "
      "2048 B) %s\n",
      upPeak, perItem, perItem < 2048 ? "ok" : "OVER");
  std::printf(
      "second analysis of the %d files synced up: %.2f s (less the empty run); bare walk: "
      "%.3f s\n",
      count, again - idle, walk);
  if (largeCount > 0 && !AnalyseLargeTree(service, work, idle, largeCount)) {
    std::printf("the engine host failed on the large tree\n");
    return 1;
  }
  if (HaveRclone()) {
    const double rclone = RcloneCopy(source, work / "webdav");
    if (rclone > 0) {
      std::printf("rclone copy: %d files in %.2f s = %.1f files/s\n", count, rclone,
                  count / rclone);
      PrintAtLeast("initial sync up / rclone copy (files/s)", upRate, count / rclone, 5);
    }
  } else {
    std::printf("rclone is not installed: no reference for the initial sync up\n");
  }
  service.Stop();
  return 0;
}

}  // namespace
}  // namespace vexil::bench

int main() {
  return vexil::bench::Run();
}
