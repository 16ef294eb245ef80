#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Clock.h"

namespace vexil::test {

// A clock that tests drive by hand. In auto mode every Sleep returns at once
// and moves time forward by its length; in manual mode a Sleep blocks until
// the test advances time past its end (or calls WakeAll); a Sleep of a thread
// that read the clock since its last Sleep is measured from that reading (the
// thread computed its length from it, so a move of the clock in between
// shortens it rather than being added to it). Installs itself as
// the program's clock for its lifetime; its end waits (bounded) for the threads
// still sleeping on it.
class FakeClock final : public IClock {
 public:
  enum class Mode { Auto, Manual };

  explicit FakeClock(Mode mode = Mode::Auto);
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  SteadyTime SteadyNow() const override;
  WallTime WallNow() const override;
  bool Sleep(Duration d) override;
  void WakeAll() override;

  void Advance(Duration d);
  // Switches the mode: a test on an auto clock stops time while it checks a
  // rule of elapsed time that the program's other sleepers would move on.
  // Threads sleeping in manual mode are sent back when it switches.
  void SetMode(Mode mode);
  // In auto mode the Sleeps of the threads for which `held` answers true
  // (asked on the sleeping thread) wait as in manual mode: such a thread's
  // long wait then follows the time the rest of the program moves on
  // instead of running it ahead. Empty: no thread is held.
  void HoldSleepsWhere(std::function<bool()> held);
  void SetWallNow(WallTime t);
  // Sets the wall time to the given local time (the time zone's rules apply).
  void SetLocalNow(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // Every Sleep asked for so far, in order.
  std::vector<Duration> Sleeps() const;
  void ClearSleeps();
  // For one thread that waits in slices: advances time by `total` one `slice`
  // at a time, each once the thread sits in a new Sleep that still waits (a
  // Sleep whose time has come, its thread on its way out, gets none). False
  // when it stops sleeping (real-time bound per slice).
  bool AdvanceSleeper(Duration total, Duration slice = std::chrono::milliseconds(50),
                      std::chrono::milliseconds bound = std::chrono::seconds(5));
  // Blocks (real time, bounded) until `count` threads sit in a Sleep that
  // has not ended; true if they do. A Sleep whose time has come or that was
  // woken does not count while its thread is on its way out: it is not
  // waiting for a move of the clock any more.
  bool WaitForSleepers(int count, std::chrono::milliseconds bound = std::chrono::seconds(5)) const;
  // Moves time forward once `count` threads sit in a Sleep that has not
  // ended (as WaitForSleepers): a timer's thread started or woken just
  // before sees the move. False when they do not within `bound` (time is
  // moved all the same).
  bool AdvanceOnceAsleep(Duration d, int count = 1,
                         std::chrono::milliseconds bound = std::chrono::seconds(5));
  // Blocks (real time, bounded) until `thread` sits in Sleep: a thread seen
  // awake has then finished what it did before its next wait.
  bool WaitUntilAsleep(std::thread::id thread,
                       std::chrono::milliseconds bound = std::chrono::seconds(5)) const;

 private:
  Mode mode_;
  std::function<bool()> held_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Duration elapsed_{0};
  WallTime wallStart_;
  std::vector<Duration> sleeps_;
  std::multiset<std::thread::id> asleep_;  // the threads in Sleep
  // A Sleep in progress.
  struct Waiting {
    Duration deadline;         // its end on this clock
    unsigned long generation;  // the wake generation it began in
    unsigned long number;      // its place among the Sleeps that waited here
  };
  std::list<Waiting> sleeping_;
  unsigned long waitsBegun_ = 0;
  unsigned long wakeGeneration_ = 0;
  bool closing_ = false;
  const unsigned long serial_;  // tells this clock's readings from an earlier one's at its address

  // With the mutex held: whether the Sleep still waits for a move of the
  // clock; how many do.
  bool Pending(const Waiting& waiting) const;
  int PendingSleepers() const;
};

}  // namespace vexil::test
