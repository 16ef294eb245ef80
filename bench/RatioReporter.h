#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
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
    PrintRatioToLarger(ours, {reference}, target);
  }

  // The ratio of `ours` to the slowest of `references`: a bound that any of
  // them sets alone (the wire, a hash every byte must pass) is a floor the
  // work cannot go below, and it is judged against the highest floor.
  void PrintRatioToLarger(const std::string& ours, const std::vector<std::string>& references,
                          double target) const {
    std::string reference;
    for (const std::string& name : references) {
      reference += (reference.empty() ? "" : name == references.back() ? " and " : ", ") + name;
    }
    if (references.size() > 1) reference = "the larger of " + reference;
    std::vector<std::string> names = references;
    names.push_back(ours);
    double largest = 0;
    for (const std::string& name : names) {
      if (const auto failed = failed_.find(name); failed != failed_.end()) {
        std::printf("%s / %s: no figure, %s failed: %s\n", ours.c_str(), reference.c_str(),
                    name.c_str(), failed->second.c_str());
        return;
      }
      if (nanos_.find(name) == nanos_.end()) return;
      if (name != ours) largest = std::max(largest, nanos_.at(name));
    }
    if (largest <= 0) return;
    const double ratio = nanos_.at(ours) / largest;
    std::printf("%s / %s = %.2fx (target: within %gx) %s\n", ours.c_str(), reference.c_str(), ratio,
                target, ratio <= target ? "ok" : "OVER");
  }

 private:
  bool realTime_;
  std::map<std::string, double> nanos_;
  std::map<std::string, std::string> failed_;
};

// A figure measured by the bench itself against its reference and target.
inline void PrintWithin(const char* what, double ours, double reference, double target) {
  const double ratio = reference > 0 ? ours / reference : 0;
  std::printf("%s: %.2fx (target: within %gx) %s\n", what, ratio, target,
              ratio <= target ? "ok" : "OVER");
}

// A measure against a fixed bound, in the bound's unit.
inline void PrintUnder(const char* what, double value, double bound, const char* unit) {
  std::printf("%s: %.2f %s (target: under %g %s) %s\n", what, value, unit, bound, unit,
              value < bound ? "ok" : "OVER");
}

}  // namespace vexil::bench
