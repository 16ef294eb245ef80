#include "platform/Clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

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
// Calls under way that may use an installed clock.
std::atomic<int> g_callsOnInstalled{0};

// Forwards each call to the clock installed when it starts. A call is
// counted from before it reads which clock is installed until it has left
// that clock, so a thread that had just found a test's clock never reaches
// it after SetClock has taken it out and returned.
class ForwardingClock final : public IClock {
  template <class Call>
  static auto Forward(Call call) {
    struct Counted {
      Counted() { g_callsOnInstalled.fetch_add(1); }
      ~Counted() { g_callsOnInstalled.fetch_sub(1); }
    };
    std::optional<Counted> counted(std::in_place);
    IClock* installed = g_clock.load();
    if (installed == nullptr) {
      counted.reset();
      return call(TheRealClock());
    }
    return call(*installed);
  }

 public:
  SteadyTime SteadyNow() const override {
    return Forward([](IClock& clock) { return clock.SteadyNow(); });
  }
  WallTime WallNow() const override {
    return Forward([](IClock& clock) { return clock.WallNow(); });
  }
  bool Sleep(Duration d) override {
    return Forward([d](IClock& clock) { return clock.Sleep(d); });
  }
  void WakeAll() override {
    Forward([](IClock& clock) {
      clock.WakeAll();
      return true;
    });
  }
};

}  // namespace

IClock& Clock() {
  alignas(ForwardingClock) static unsigned char storage[sizeof(ForwardingClock)];
  static ForwardingClock* const clock = new (storage) ForwardingClock;
  return *clock;
}

void SetClock(IClock* clock) {
  g_clock.store(clock);
  // Calls that started on the clock taken out end soon: a test's clock sends
  // its sleepers back before it goes.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_callsOnInstalled.load() > 0 && std::chrono::steady_clock::now() < bound) {
    std::this_thread::yield();
  }
}

}  // namespace vexil
