#pragma once

#include <mutex>
#include <utility>

namespace vexil {

// A replaceable function, set once the part that answers exists; copied out
// under a lock so that a caller never runs one that is being replaced.
template <class F>
class Seam {
 public:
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
};

}  // namespace vexil
