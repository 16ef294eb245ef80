// Uncontended enter/leave pairs of the program's reader/writer lock next to
// std::shared_mutex, with the ratio of the two printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "foundation/MyCriticalSection.h"

namespace {

using vexil::TLockType;
using vexil::TMyCriticalSection;

// The lock is built once, outside the timed loop, so an iteration costs one Enter and the Leave of
// the same type.
void SectionPair(benchmark::State& state, TLockType type) {
  TMyCriticalSection section;
  for (auto _ : state) {
    section.Enter(type);
    // A compiler barrier: memory counts as touched here, so the pair around it can't be merged or
    // reordered across an empty body.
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

// Same loop shape as SectionPair, so the ratio compares the locks and not the harness.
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

// Registered without Iterations or UseRealTime, which would add a suffix to the reported name and
// break the plain names passed to PrintRatio.
BENCHMARK(MyCriticalSectionRead);
BENCHMARK(SharedMutexRead);
BENCHMARK(MyCriticalSectionWrite);
BENCHMARK(SharedMutexWrite);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexil::bench::RatioReporter reporter;
  // Has to run before PrintRatio, which works from the results this reporter receives.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("MyCriticalSectionRead", "SharedMutexRead", 3.0);
  reporter.PrintRatio("MyCriticalSectionWrite", "SharedMutexWrite", 3.0);
  benchmark::Shutdown();
  return 0;
}
