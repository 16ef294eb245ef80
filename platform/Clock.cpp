#include "platform/Clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

namespace vexil {
namespace {

class RealClock final : public IClock {
 public:
  SteadyTime SteadyNow() const override { return std::chrono::steady_clock::now(); }
  WallTime WallNow() const override { return std::chrono::system_clock::now(); }

  bool Sleep(Duration d) override {
    std::unique_lock lock(mutex_);
    const auto generation = generation_;
    return !woken_.wait_for(lock, d, [&] { return generation_ != generation; });
  }

  void WakeAll() override {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  unsigned long generation_ = 0;
};

// Never destroyed: a thread still running while the process exits (a
// timer whose owner outlives main) may still ask the time or sleep. Made in
// static storage, not on the heap: a module that carries its own copy and is
// unloaded again leaves nothing behind.
RealClock& TheRealClock() {
  alignas(RealClock) static unsigned char storage[sizeof(RealClock)];
  static RealClock* const clock = new (storage) RealClock;
  return *clock;
}

std::atomic<IClock*> g_clock{nullptr};

}  // namespace

IClock& Clock() {
  IClock* clock = g_clock.load(std::memory_order_acquire);
  return clock ? *clock : TheRealClock();
}

void SetClock(IClock* clock) {
  g_clock.store(clock, std::memory_order_release);
}

}  // namespace vexil
