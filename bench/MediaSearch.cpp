// The media search of one tree of 100,000 files next to a plain recursive
// walk that reads the same sizes; the ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/mediasearch/FileSearch.h"
#include "bench/RatioReporter.h"
#include "foundation/FileTypes.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Root() {
  static const fs::path root =
      fs::temp_directory_path() / ("vexil-bench-media-" + std::to_string(getpid()));
  return root;
}

// 100 folders of 10 sub-folders of 100 files each, four in five of them music.
const fs::path& Tree() {
  static const fs::path tree = [] {
    const fs::path top = Root() / "tree";
    for (int a = 0; a < 100; ++a) {
      for (int b = 0; b < 10; ++b) {
        const fs::path dir = top / ("folder " + std::to_string(a)) / ("sub " + std::to_string(b));
        fs::create_directories(dir);
        for (int f = 0; f < 100; ++f) {
          std::ofstream(dir / ("file " + std::to_string(f) + (f % 5 ? ".mp3" : ".txt"))) << f;
        }
      }
    }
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
  const fs::path tree = Tree();
  for (auto _ : state) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      if (entry.is_regular_file()) bytes += entry.file_size();
    }
    benchmark::DoNotOptimize(bytes);
  }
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
