// The media search of one tree of 100,000 files next to a plain recursive
// walk that reads the same sizes; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/mediasearch/FileSearch.h"
#include "bench/RatioReporter.h"
#include "bench/SampleTree.h"
#include "foundation/FileTypes.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Root() {
  return vexil::bench::ScratchRoot("vexil-bench-media-");
}

// The sample tree, four in five of its files music.
const fs::path& Tree() {
  static const fs::path tree = [] {
    const fs::path top = Root() / "tree";
    vexil::bench::MakeSampleTree(top, [](int f) { return std::string(f % 5 ? ".mp3" : ".txt"); });
    return top;
  }();
  return tree;
}

void MediaSearchTree(benchmark::State& state) {
  vexil::TSearchExts exts;
  vexil::TFileTypesList().GetAllTypes(exts);
  const std::vector<vexil::TMountedDrive> drives;
  const vexil::TIgnoredDirs ignored("", drives);
  const std::atomic<bool> stop{false};
  const std::string tree = Tree().string();
  for (auto _ : state) {
    vexil::TFSItems found;
    vexil::TZFileSearchThread::SearchTree(tree, exts, ignored, drives, stop, found);
    benchmark::DoNotOptimize(found.size());
  }
}

void RecursiveIteratorTree(benchmark::State& state) {
  vexil::bench::WalkSampleTree(state, Tree());
}

BENCHMARK(MediaSearchTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(RecursiveIteratorTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexil::bench::RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("MediaSearchTree/iterations:5/real_time",
                      "RecursiveIteratorTree/iterations:5/real_time", 1.5);
  std::error_code failed;
  fs::remove_all(Root(), failed);
  benchmark::Shutdown();
  return 0;
}
