// The whole sync engine on a tree of small files, as the user meets it: the
// first sync up of a fresh tree, the analysis of the same tree unchanged at
// the next start and the sync down of the tree on a fresh computer, each a
// run of the headless engine host against the stand-in service. The
// references, measured in the same run: `rclone copy` of the tree to a
// local `rclone serve webdav` and back, with 8 transfers, and a bare
// recursive walk of the tree; the files/s and CPU time of the sync up and
// down against rclone's (skipped, saying so, where rclone is missing).
// Also the host's peak resident memory per item, and its slope (resident and
// heap) between the synced-up tree and a larger one, each size the least of
// a few sync ups (MeasureSlope says why).
// A run of the host on an empty tree of another account, in the same run,
// is taken off the engine's times and memory: start, sign-in and the second
// of quiet after which the host ends are not work on the tree.
// The analysis of a large unchanged tree is measured on a tree of a third
// account that the service already holds with the same contents: its first
// start finds every file on both sides with the same MD5 and takes it as
// synced without a transfer, so the second start meets a large synced tree
// without a sync up of it first.
//
//   VEXIL_BENCH_SYNC_FILES      files of the synced-up tree (default 2000,
//                               4 KiB each, 100 per folder)
//   VEXIL_BENCH_SLOPE_FILES     files of a second, larger tree synced up for
//                               the memory per item between the two
//                               (default 20000; not above the first: left out)
//   VEXIL_BENCH_SLOPE_RUNS      sync ups of each of the two sizes for the
//                               slope, the least of them taken (default 3)
//   VEXIL_BENCH_ANALYSIS_FILES  files of the tree analysed again (default
//                               100000; 0 leaves that part out)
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
#include <string>
#include <thread>
#include <vector>

#include "bench/EngineHost.h"
#include "bench/Rclone.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SyncTrees.h"
#include "tests/support/TransferHostLauncher.h"
#include "transfer/MD5.h"

namespace vexil::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kLogin = "bench@example.com";
constexpr const char* kEmptyLogin = "empty@example.com";
constexpr const char* kLargeLogin = "large@example.com";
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

// The walk a bare program needs to see every file of the tree.
bool Walk(const fs::path& root) {
  std::uintmax_t seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) == 0) seen += static_cast<std::uintmax_t>(info.st_size);
  }
  return seen > 0;
}

void PrintAtLeast(const char* what, double ours, double reference, double target) {
  const double ratio = reference > 0 ? ours / reference : 0;
  std::printf("%s: %.2fx (target: at least %gx) %s\n", what, ratio, target,
              ratio >= target ? "ok" : "UNDER");
}

// The second analysis of a large tree that the service already holds:
// false when the host failed.
bool AnalyseLargeTree(test::LocalServiceLauncher& service, const fs::path& work,
                      const THostRun& idle, int count) {
  const fs::path root = work / "large-tree" / "Corvane";
  MakeTree(root, count);
  const std::int64_t rootId = service.CreateAccount(kLargeLogin, kHostPassword).root;
  const double seeding = Seconds([&] {
    SeedService(service, kLargeLogin, rootId, root, count);
    return true;
  });
  const THostRun first = RunHost(service, kLargeLogin, work / "large", root);
  const THostRun again = RunHost(service, kLargeLogin, work / "large", root);
  const double walk = Seconds([&] { return Walk(root); });
  if (!first.ok || !again.ok) return false;
  std::printf(
      "large tree: %d files put on the service in %.2f s; first start (every file found on "
      "both sides): %.2f s (less the empty run)\n",
      count, seeding, first.seconds - idle.seconds);
  std::printf(
      "second analysis of %d unchanged files: %.2f s, %.2f s of CPU (less the empty run); bare "
      "walk: %.3f s\n",
      count, again.seconds - idle.seconds, again.cpuSeconds - idle.cpuSeconds, walk);
  PrintWithin("second analysis / bare walk", again.seconds - idle.seconds, walk, 8);
  return true;
}

// A sync up of a fresh tree of `count` files for `login`: false when the
// host failed or the service does not hold every file afterwards.
bool SyncUp(test::LocalServiceLauncher& service, const std::string& login, const fs::path& data,
            const fs::path& root, int count, THostRun& run) {
  run = RunHost(service, login, data, root);
  if (!run.ok) return false;
  int synced = 0;
  for (const auto& [path, entry] : test::ServiceTree(service, login)) synced += entry.kind == 'f';
  if (synced != count) {
    std::printf("the service holds %d of the %d files of %s\n", synced, count, login.c_str());
    return false;
  }
  return true;
}

// A sync down of the account's whole tree on a fresh computer of `login`
// (an empty root, no data of its own): false when the host failed or the
// tree it made is not the service's, by names, kinds, sizes and MD5s. The
// downloads' work folder ".crvx" is the engine's, not one of the tree's.
bool SyncDown(test::LocalServiceLauncher& service, const std::string& login, const fs::path& data,
              const fs::path& root, THostRun& run) {
  fs::create_directories(root);
  run = RunHost(service, login, data, root);
  if (!run.ok) return false;
  const ::testing::AssertionResult same = test::SameTrees(
      test::LocalTree(root, [](const std::string& path) { return path == ".crvx"; }),
      test::ServiceTree(service, login));
  if (!same) std::printf("the tree synced down is not the service's: %s\n", same.message());
  return static_cast<bool>(same);
}

// The sync up and down of the engine host against rclone's copies of the
// same tree to and from a WebDAV server of its own: files/s and CPU time.
void CompareWithRclone(const fs::path& work, const fs::path& source, int count,
                       const THostRun& idle, const THostRun& up, const THostRun& down) {
  if (!HaveRclone()) {
    std::printf("rclone is not installed: no reference for the sync up and down\n");
    return;
  }
  const fs::path served = work / "webdav";
  const fs::path copied = work / "rclone-down";
  fs::create_directories(served);
  fs::create_directories(copied);
  const RcloneServer server(served);
  const TRcloneRun rcloneUp = RcloneCopy(source.string(), server.Remote());
  const TRcloneRun rcloneDown =
      rcloneUp.seconds > 0 ? RcloneCopy(server.Remote(), copied.string()) : TRcloneRun{};
  if (rcloneUp.seconds <= 0 || rcloneDown.seconds <= 0 ||
      !test::SameTrees(test::LocalTree(copied), test::LocalTree(source))) {
    std::printf("rclone's copies failed: no reference for the sync up and down\n");
    return;
  }
  const struct {
    const char* name;
    const THostRun& ours;
    const TRcloneRun& rclone;
    double rateTarget;
  } pairs[] = {{"initial sync up", up, rcloneUp, 5}, {"sync down", down, rcloneDown, 1}};
  for (const auto& pair : pairs) {
    const double rate = count / (pair.ours.seconds - idle.seconds);
    std::printf("rclone copy (%s): %d files in %.2f s, %.2f s of CPU = %.1f files/s\n", pair.name,
                count, pair.rclone.seconds, pair.rclone.cpuSeconds, count / pair.rclone.seconds);
    PrintAtLeast((std::string(pair.name) + " / rclone copy (files/s)").c_str(), rate,
                 count / pair.rclone.seconds, pair.rateTarget);
    PrintWithin((std::string(pair.name) + " / rclone copy (CPU seconds)").c_str(),
                pair.ours.cpuSeconds - idle.cpuSeconds, pair.rclone.cpuSeconds, 1);
  }
}

// The least peak resident size and the least heap at the end over the
// sync ups of one size; each run syncs up a fresh copy of the tree for an
// account of its own.
struct TLeastRun {
  double peakBytes = 0;
  double heapBytes = 0;
  std::string peaks;  // each run's peak in MiB, for the report
};

void Take(TLeastRun& least, const THostRun& run) {
  const bool first = least.peaks.empty();
  least.peakBytes = first ? run.peakBytes : std::min(least.peakBytes, run.peakBytes);
  least.heapBytes = first ? run.heapBytes : std::min(least.heapBytes, run.heapBytes);
  char text[32];
  std::snprintf(text, sizeof(text), "%s%.1f", first ? "" : ", ", MiB(run.peakBytes));
  least.peaks += text;
}

// `runs` sync ups of copies of the tree below `source` (`count` files), with
// the runs made already in `least`: false when one failed.
bool SyncUpCopies(test::LocalServiceLauncher& service, const fs::path& work, const fs::path& source,
                  int count, int runs, TLeastRun& least) {
  for (int i = 0; i < runs; ++i) {
    const std::string name = "slope" + std::to_string(count) + "-" + std::to_string(i);
    const std::string login = name + "@example.com";
    const fs::path root = work / (name + "-tree") / "Corvane";
    fs::create_directories(root.parent_path());
    fs::copy(source, root, fs::copy_options::recursive);
    service.CreateAccount(login, kHostPassword);
    THostRun run;
    if (!SyncUp(service, login, work / name, root, count, run)) return false;
    Take(least, run);
  }
  return true;
}

// What each further synced item adds to the host's peak resident size and
// to its heap at the end, between sync ups of `smallCount` files (`small`,
// made already, and more of the tree below `smallSource`) and of a larger
// tree of `count` files: the fixed costs of the host fall out of the
// difference. One run's peak varies by a few MiB with the threads alive at
// the same moment and the allocator's arenas they touched: over the 18,000
// items between the default sizes that is a few hundred bytes per item
// either way, and a single run of each size passed or failed by chance.
// What each item really adds is there in every run of its size, so the
// least of a few runs (VEXIL_BENCH_SLOPE_RUNS, default 3) keeps it and
// drops the transient; each run's peak is printed.
bool MeasureSlope(test::LocalServiceLauncher& service, const fs::path& work, const THostRun& small,
                  const fs::path& smallSource, int smallCount, int count) {
  const int runs = std::max(1, CountOf("VEXIL_BENCH_SLOPE_RUNS", 3));
  const fs::path source = work / "slope-source";
  MakeTree(source, count);
  TLeastRun least;
  TLeastRun smallest;
  Take(smallest, small);
  if (!SyncUpCopies(service, work, smallSource, smallCount, runs - 1, smallest) ||
      !SyncUpCopies(service, work, source, count, runs, least)) {
    return false;
  }
  const double items = count - smallCount;
  const double resident = (least.peakBytes - smallest.peakBytes) / items;
  const double heap = (least.heapBytes - smallest.heapBytes) / items;
  std::printf(
      "sync up of %d files, %d runs: peaks %s MiB; least peak %.1f MiB, least heap at the end "
      "%.1f MiB\n",
      smallCount, runs, smallest.peaks.c_str(), MiB(smallest.peakBytes), MiB(smallest.heapBytes));
  std::printf(
      "sync up of %d files, %d runs: peaks %s MiB; least peak %.1f MiB, least heap at the end "
      "%.1f MiB\n",
      count, runs, least.peaks.c_str(), MiB(least.peakBytes), MiB(least.heapBytes));
  PrintUnder("peak resident memory per item (slope of the least peaks)", resident, 1536, "B");
  PrintUnder("heap per item (slope of the least heaps)", heap, 1536, "B");
  return true;
}

int Run() {
  const int count = std::max(1, CountOf("VEXIL_BENCH_SYNC_FILES", 2000));
  const int largeCount = CountOf("VEXIL_BENCH_ANALYSIS_FILES", 100000);
  const int slopeCount = CountOf("VEXIL_BENCH_SLOPE_FILES", 20000);
  // The environment of the bench moves into a sandbox, as a test's does.
  const test::Sandbox sandbox;
  const fs::path work = sandbox.Root();
  const fs::path root = work / "computer-tree" / "Corvane";
  const fs::path source = work / "source";
  MakeTree(source, count);
  fs::create_directories(root.parent_path());
  fs::copy(source, root, fs::copy_options::recursive);

  test::LocalServiceLauncher service;
  service.CreateAccount(kLogin, kHostPassword);
  service.CreateAccount(kEmptyLogin, kHostPassword);
  const fs::path emptyRoot = work / "empty-tree" / "Corvane";
  fs::create_directories(emptyRoot);
  const THostRun idle = RunHost(service, kEmptyLogin, work / "empty", emptyRoot);
  THostRun up;
  const bool synced = idle.ok && SyncUp(service, kLogin, work / "computer", root, count, up);
  const THostRun again = RunHost(service, kLogin, work / "computer", root);
  const double walk = Seconds([&] { return Walk(root); });
  THostRun down;
  if (!synced || !again.ok ||
      !SyncDown(service, kLogin, work / "fresh", work / "fresh-tree" / "Corvane", down)) {
    std::printf("the engine host failed\n");
    return 1;
  }
  const double upRate = count / (up.seconds - idle.seconds);
  std::printf("engine host on an empty tree: %.2f s, %.2f s of CPU, peak %.1f MiB\n", idle.seconds,
              idle.cpuSeconds, MiB(idle.peakBytes));
  std::printf(
      "initial sync up: %d files in %.2f s, %.2f s of CPU (less the empty run) = %.1f files/s\n",
      count, up.seconds - idle.seconds, up.cpuSeconds - idle.cpuSeconds, upRate);
  const double perItem = (up.peakBytes - idle.peakBytes) / count;
  std::printf(
      "peak resident memory: %.1f MiB, %.0f B per item over the empty run (target: under "
      "2048 B) %s\n",
      MiB(up.peakBytes), perItem, perItem < 2048 ? "ok" : "OVER");
  std::printf(
      "second analysis of the %d files synced up: %.2f s (less the empty run); bare walk: "
      "%.3f s\n",
      count, again.seconds - idle.seconds, walk);
  std::printf(
      "sync down on a fresh computer: %d files in %.2f s, %.2f s of CPU (less the empty run) = "
      "%.1f files/s, peak %.1f MiB\n",
      count, down.seconds - idle.seconds, down.cpuSeconds - idle.cpuSeconds,
      count / (down.seconds - idle.seconds), MiB(down.peakBytes));
  if (slopeCount > count && !MeasureSlope(service, work, up, source, count, slopeCount)) {
    std::printf("the engine host failed on the tree of the slope\n");
    return 1;
  }
  if (largeCount > 0 && !AnalyseLargeTree(service, work, idle, largeCount)) {
    std::printf("the engine host failed on the large tree\n");
    return 1;
  }
  CompareWithRclone(work, source, count, idle, up, down);
  service.Stop();
  return 0;
}

}  // namespace
}  // namespace vexil::bench

int main() {
  return vexil::bench::Run();
}
