#pragma once

#include <memory>
#include <utility>

namespace vexil {

// The one object of its class for the run: made on first use, asked for
// without being made, freed on request (after which the next use makes a
// new one). Not locked: one thread (the main thread) uses it.
template <class T>
class TLazySingleton {
 public:
  // The object, made now from `args` when there is none.
  template <class... Args>
  T& Get(Args&&... args) {
    if (!object_) object_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *object_;
  }
  T* IfMade() const { return object_.get(); }
  void Free() noexcept { object_.reset(); }

 private:
  std::unique_ptr<T> object_;
};

}  // namespace vexil
