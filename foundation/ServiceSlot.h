#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace vexil {

// A service that a higher layer (or a test) installs for this one. Callers on
// any thread take a counted reference, so a service replaced meanwhile stays
// alive until their call is done.
template <class T>
class TServiceSlot {
 public:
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
};

}  // namespace vexil
