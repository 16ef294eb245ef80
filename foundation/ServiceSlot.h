#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "foundation/SlotCensus.h"

namespace vexil {

// A service that a higher layer (or a test) installs for this one. Callers on
// any thread take a counted reference, so a service replaced meanwhile stays
// alive until their call is done. One made with a name is a slot of the
// program's start-up and counts in the slot census.
template <class T>
class TServiceSlot {
 public:
  TServiceSlot() = default;
  explicit TServiceSlot(const char* name)
      : census_(this, name, [this] { return Get() != nullptr; }) {}
  void Set(std::shared_ptr<T> service) {
    std::lock_guard guard(lock_);
    service_ = std::move(service);
  }
  std::shared_ptr<T> Get() const {
    std::lock_guard guard(lock_);
    return service_;
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<T> service_;
  TCensusEntry census_;  // last: it leaves before the service goes
};

}  // namespace vexil
