#pragma once

#include <atomic>
#include <utility>

#include "platform/Thread.h"

namespace vexil {

// A worker thread that its users hold by counted reference (the folder
// monitor): the count starts at 0, and the release that brings it back to 0
// destroys the thread, which first tells a running body to terminate and
// waits for it. Derived classes whose body uses their own members call
// TerminateAndWait in their destructor.
class TInterfacedThread : public TThread {
 public:
  // Both return the new count.
  int _AddRef() { return FRefCount.fetch_add(1) + 1; }
  int _Release();
  int RefCount() const { return FRefCount.load(); }

  // The thread seen through one of the interfaces it implements; nullptr
  // when it implements none of that type.
  template <class I>
  I* QueryInterface() {
    return dynamic_cast<I*>(this);
  }

 private:
  std::atomic<int> FRefCount{0};
};

// One counted reference to an interfaced thread, released when it goes.
template <class T>
class TInterfacedRef {
 public:
  TInterfacedRef() = default;
  explicit TInterfacedRef(T* thread) : thread_(thread) {
    if (thread_) thread_->_AddRef();
  }
  TInterfacedRef(const TInterfacedRef& other) : TInterfacedRef(other.thread_) {}
  TInterfacedRef(TInterfacedRef&& other) noexcept
      : thread_(std::exchange(other.thread_, nullptr)) {}
  TInterfacedRef& operator=(TInterfacedRef other) noexcept {
    std::swap(thread_, other.thread_);
    return *this;
  }
  ~TInterfacedRef() { reset(); }

  void reset() {
    if (T* thread = std::exchange(thread_, nullptr)) thread->_Release();
  }
  T* get() const { return thread_; }
  T* operator->() const { return thread_; }
  explicit operator bool() const { return thread_ != nullptr; }

 private:
  T* thread_ = nullptr;
};

}  // namespace vexil
