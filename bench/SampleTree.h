#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace vexil::bench {

// The scratch folder of this benchmark run below the temporary folder,
// "<prefix><pid>"; the program removes it before it ends. One prefix per
// program: the first call fixes it.
inline const std::filesystem::path& ScratchRoot(const std::string& prefix) {
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
  return root;
}

// Makes the tree of 100,000 small files below `top` that the walking
// benchmarks read: 100 folders of 10 sub-folders of 100 files each, file f
// named "file f" with the extension extensionOf(f) and holding the text of f.
template <class ExtensionOf>
void MakeSampleTree(const std::filesystem::path& top, ExtensionOf extensionOf) {
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 10; ++b) {
      const std::filesystem::path dir =
          top / ("folder " + std::to_string(a)) / ("sub " + std::to_string(b));
      std::filesystem::create_directories(dir);
      for (int f = 0; f < 100; ++f) {
        std::ofstream(dir / ("file " + std::to_string(f) + extensionOf(f))) << f;
      }
    }
  }
}

// The reference of the walking benchmarks: a plain recursive walk that reads
// every file's size.
inline void WalkSampleTree(benchmark::State& state, const std::filesystem::path& tree) {
  for (auto _ : state) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
      if (entry.is_regular_file()) bytes += entry.file_size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}

}  // namespace vexil::bench
