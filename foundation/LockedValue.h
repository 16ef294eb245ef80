#pragma once

#include <atomic>
#include <mutex>
#include <utility>

namespace vexil {

// A value that worker threads replace while other threads read it: every
// read copies it out under the lock, every write replaces it under the lock,
// so no reader sees a value half written.
template <class T>
class TLockedValue {
 public:
  TLockedValue() = default;
  TLockedValue(T value) : value_(std::move(value)) {}  // NOLINT: assignable like the value
  TLockedValue(const TLockedValue&) = delete;
  TLockedValue& operator=(const TLockedValue&) = delete;

  T Get() const {
    std::lock_guard guard(lock_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard guard(lock_);
    value_ = std::move(value);
  }
  operator T() const { return Get(); }  // NOLINT: reads like the value
  TLockedValue& operator=(T value) {
    Set(std::move(value));
    return *this;
  }

 private:
  mutable std::mutex lock_;
  T value_{};
};

// A flag of a copyable record that threads set and read without its lock: a
// copy takes the value, reads and writes are atomic.
class TSharedFlag {
 public:
  TSharedFlag(bool value = false) : value_(value) {}  // NOLINT: assignable like the flag
  TSharedFlag(const TSharedFlag& other) : value_(other.value_.load()) {}
  TSharedFlag& operator=(const TSharedFlag& other) {
    value_.store(other.value_.load());
    return *this;
  }
  TSharedFlag& operator=(bool value) {
    value_.store(value);
    return *this;
  }
  operator bool() const { return value_.load(); }  // NOLINT: reads like the flag

 private:
  std::atomic<bool> value_;
};

}  // namespace vexil
