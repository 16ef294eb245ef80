// GetAllFiles over a tree of 100,000 files next to a plain recursive walk
// that reads the same sizes, and GetFileMD5 of a 1 GiB file next to md5sum;
// the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/SampleTree.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/LocalProcListings.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Root() {
  return vexil::bench::ScratchRoot("vexil-bench-");
}

// Built once, on the first call. Both tree benchmarks ask for it ahead of their loops, so its
// creation is not timed and both walk the same files.
const fs::path& Tree() {
  static const fs::path tree = [] {
    const fs::path top = Root() / "tree";
    vexil::bench::MakeSampleTree(top, [](int) { return std::string(".txt"); });
    return top;
  }();
  return tree;
}

const fs::path& BigFile() {
  static const fs::path file = [] {
    const fs::path path = Root() / "big.bin";
    fs::create_directories(Root());
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    // Byte i is (i * 131 + 7) mod 256: 7, 138, 13 and so on. As 131 is odd, all 256 values come
    // before the pattern repeats.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    // 1024 blocks of 1 MiB make the 1 GiB. The stream closes as the lambda returns, so its buffer
    // is written out before a benchmark reads the file.
    for (int i = 0; i < 1024; ++i)
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return path;
  }();
  return file;
}

void GetAllFilesTree(benchmark::State& state) {
  const std::string tree = Tree().string();
  for (auto _ : state) {
    const auto list = vexil::TLocalProc::GetAllFiles(tree, false, false, 0, "*.*", false);
    benchmark::DoNotOptimize(list->Count());
  }
}

void RecursiveIteratorTree(benchmark::State& state) {
  vexil::bench::WalkSampleTree(state, Tree());
}

void GetFileMD5Big(benchmark::State& state) {
  const std::string file = BigFile().string();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vexil::TLocalProc::GetFileMD5(file, 1));
  }
}

void Md5sumBig(benchmark::State& state) {
  // The quotes keep a path with blanks in one argument. The measured time includes starting the
  // shell and md5sum.
  const std::string command = "md5sum '" + BigFile().string() + "' > /dev/null";
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
}

// Real time matters most for Md5sumBig: its hashing runs in a child process, whose CPU time is not
// counted as this one's.
BENCHMARK(GetAllFilesTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(RecursiveIteratorTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(GetFileMD5Big)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Md5sumBig)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexil::bench::RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The first time is divided by the second: 300 ms against 200 ms is 1.5, within the 2.0 given
  // here.
  reporter.PrintRatio("GetAllFilesTree/iterations:5/real_time",
                      "RecursiveIteratorTree/iterations:5/real_time", 2.0);
  reporter.PrintRatio("GetFileMD5Big/iterations:3/real_time", "Md5sumBig/iterations:3/real_time",
                      1.2);
  std::error_code failed;
  fs::remove_all(Root(), failed);
  benchmark::Shutdown();
  return 0;
}
