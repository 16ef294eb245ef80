// Uncontended enter/leave pairs of the program's reader/writer lock next to
// std::shared_mutex, with the ratio of the two printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/MyCriticalSection.h"

namespace {

using vexil::TLockType;
using vexil::TMyCriticalSection;

void SectionPair(benchmark::State& state, TLockType type) {
  TMyCriticalSection section;
  for (auto _ : state) {
    section.Enter(type);
    benchmark::ClobberMemory();
    section.Leave(type);
  }
}

void MyCriticalSectionRead(benchmark::State& state) {
  SectionPair(state, TLockType::ltLockForRead);
}
void MyCriticalSectionWrite(benchmark::State& state) {
  SectionPair(state, TLockType::ltLockForWrite);
}

void SharedMutexRead(benchmark::State& state) {
  std::shared_mutex mutex;
  for (auto _ : state) {
    mutex.lock_shared();
    benchmark::ClobberMemory();
    mutex.unlock_shared();
  }
}

void SharedMutexWrite(benchmark::State& state) {
  std::shared_mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    benchmark::ClobberMemory();
    mutex.unlock();
  }
}

BENCHMARK(MyCriticalSectionRead);
BENCHMARK(SharedMutexRead);
BENCHMARK(MyCriticalSectionWrite);
BENCHMARK(SharedMutexWrite);

// Keeps the time per iteration of every run so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      nanos_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatio(const std::string& ours, const std::string& reference) const {
    const auto a = nanos_.find(ours);
    const auto b = nanos_.find(reference);
    if (a == nanos_.end() || b == nanos_.end() || b->second <= 0) {
      return;
    }
    const double ratio = a->second / b->second;
    std::printf("%s / %s = %.2fx (target: within 4x) %s\n", ours.c_str(), reference.c_str(), ratio,
                ratio <= 4.0 ? "ok" : "OVER");
  }

 private:
  std::map<std::string, double> nanos_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("MyCriticalSectionRead", "SharedMutexRead");
  reporter.PrintRatio("MyCriticalSectionWrite", "SharedMutexWrite");
  benchmark::Shutdown();
  return 0;
}
