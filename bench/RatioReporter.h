#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vexil::bench {

// Keeps the time per iteration of every run so the ratio of ours to a
// reference can be printed against a target. A run that failed (skipped
// with an error) has no figure: its ratio line says so instead of comparing
// the time it had taken until it failed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool realTime = false) : realTime_(realTime) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed_[run.benchmark_name()] = run.error_message;
        continue;
      }
      nanos_[run.benchmark_name()] =
          realTime_ ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatio(const std::string& ours, const std::string& reference, double target) const {
    for (const std::string& name : {ours, reference}) {
      if (const auto failed = failed_.find(name); failed != failed_.end()) {
        std::printf("%s / %s: no figure, %s failed: %s\n", ours.c_str(), reference.c_str(),
                    name.c_str(), failed->second.c_str());
        return;
      }
    }
    const auto a = nanos_.find(ours);
    const auto b = nanos_.find(reference);
    if (a == nanos_.end() || b == nanos_.end() || b->second <= 0) {
      return;
    }
    const double ratio = a->second / b->second;
    std::printf("%s / %s = %.2fx (target: within %gx) %s\n", ours.c_str(), reference.c_str(), ratio,
                target, ratio <= target ? "ok" : "OVER");
  }

 private:
  bool realTime_;
  std::map<std::string, double> nanos_;
  std::map<std::string, std::string> failed_;
};

}  // namespace vexil::bench
