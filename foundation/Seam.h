#pragma once

#include <mutex>
#include <utility>

#include "foundation/SlotCensus.h"

namespace vexil {

// A replaceable function, set once the part that answers exists; copied out
// under a lock so that a caller never runs one that is being replaced. One
// made with a name is a slot of the program's start-up and counts in the
// slot census.
template <class F>
class Seam {
 public:
  Seam() = default;
  explicit Seam(const char* name)
      : census_(this, name, [this] { return static_cast<bool>(Get()); }) {}
  void Set(F fn) {
    std::lock_guard lock(mutex_);
    fn_ = std::move(fn);
  }
  F Get() const {
    std::lock_guard lock(mutex_);
    return fn_;
  }

 private:
  mutable std::mutex mutex_;
  F fn_;
  TCensusEntry census_;  // last: it leaves before the function goes
};

}  // namespace vexil
