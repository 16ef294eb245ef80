// The peak resident memory of the engine host while it moves one large file
// (1 GiB unless VEXIL_BENCH_LARGE_MIB says otherwise) against the stand-in
// service: the sync up of a tree that holds only that file, then the sync
// down of it on a second computer of the same account. The engine host on
// an empty tree, in the same run, shows what the host takes without work.
// The upload's peak must stay under 80 MiB. Each side is checked by the
// file's size and MD5 as the other side holds it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/EngineHost.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SyncTrees.h"

namespace vexil::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogin = "large-file@example.com";
constexpr const char* kEmptyLogin = "empty@example.com";

std::int64_t Size() {
  const char* mib = std::getenv("VEXIL_BENCH_LARGE_MIB");
  return (mib != nullptr ? std::atoll(mib) : 1024) << 20;
}

// A file of `size` bytes that no two blocks of share (the service and the
// MD5 see every byte).
void WriteFile(const fs::path& path, std::int64_t size) {
  fs::create_directories(path.parent_path());
  std::vector<char> block(1 << 20);
  std::ofstream out(path, std::ios::binary);
  unsigned x = 1;
  for (std::int64_t done = 0; done < size;) {
    for (char& c : block) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    const auto count = static_cast<std::streamsize>(
        std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), size - done));
    out.write(block.data(), count);
    done += count;
  }
}

int Run() {
  const test::Sandbox sandbox;
  const fs::path work = sandbox.Root();
  const fs::path upRoot = work / "up-tree" / "Corvane";
  const fs::path downRoot = work / "down-tree" / "Corvane";
  const fs::path emptyRoot = work / "empty-tree" / "Corvane";
  WriteFile(upRoot / "large.bin", Size());
  fs::create_directories(downRoot);
  fs::create_directories(emptyRoot);

  test::LocalServiceLauncher service;
  service.CreateAccount(kLogin, kHostPassword);
  service.CreateAccount(kEmptyLogin, kHostPassword);
  const THostRun idle = RunHost(service, kEmptyLogin, work / "empty", emptyRoot);
  const THostRun up = idle.ok ? RunHost(service, kLogin, work / "up", upRoot) : THostRun{};
  const test::TreeEntry file = test::LocalTree(upRoot)["large.bin"];
  const bool uploaded = up.ok && test::ServiceTree(service, kLogin)["large.bin"] == file;
  const THostRun down = uploaded ? RunHost(service, kLogin, work / "down", downRoot) : THostRun{};
  const bool downloaded = down.ok && test::LocalTree(downRoot)["large.bin"] == file;
  service.Stop();
  if (!uploaded || !downloaded) {
    std::printf("the engine host failed to %s the large file\n", uploaded ? "download" : "upload");
    return 1;
  }
  std::printf("engine host on an empty tree: peak %.1f MiB\n", MiB(idle.peakBytes));
  std::printf("upload of %.0f MiB: %.2f s, %.2f s of CPU, peak %.1f MiB\n", MiB(Size()), up.seconds,
              up.cpuSeconds, MiB(up.peakBytes));
  std::printf("download of %.0f MiB: %.2f s, %.2f s of CPU, peak %.1f MiB\n", MiB(Size()),
              down.seconds, down.cpuSeconds, MiB(down.peakBytes));
  PrintUnder("upload peak resident memory", MiB(up.peakBytes), 80, "MiB");
  return 0;
}

}  // namespace
}  // namespace vexil::bench

int main() {
  return vexil::bench::Run();
}
