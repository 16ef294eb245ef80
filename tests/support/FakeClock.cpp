#include "tests/support/FakeClock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <optional>

namespace vexil::test {
namespace {

std::atomic<unsigned long> g_clocksMade{0};

// The calling thread's last reading of a fake clock since its last Sleep on it.
struct Reading {
  unsigned long clock = 0;  // the clock's serial
  IClock::Duration at{0};
};
thread_local std::optional<Reading> t_reading;

}  // namespace

FakeClock::FakeClock(Mode mode)
    : mode_(mode), wallStart_(std::chrono::system_clock::now()), serial_(++g_clocksMade) {
  SetClock(this);
}

FakeClock::~FakeClock() {
  // A thread of the test's program may still sleep here, or be about to:
  // it is sent back first, then the clock is taken out, which returns once
  // no call is left in it; later calls go to the real clock.
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    ++wakeGeneration_;
    changed_.notify_all();
  }
  SetClock(nullptr);
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(5), [&] { return asleep_.empty(); });
}

IClock::SteadyTime FakeClock::SteadyNow() const {
  std::lock_guard lock(mutex_);
  t_reading = Reading{serial_, elapsed_};
  return SteadyTime{} + elapsed_;
}

IClock::WallTime FakeClock::WallNow() const {
  std::lock_guard lock(mutex_);
  t_reading = Reading{serial_, elapsed_};
  return wallStart_ + elapsed_;
}

bool FakeClock::Sleep(Duration d) {
  std::unique_lock lock(mutex_);
  if (closing_) return false;
  sleeps_.push_back(d);
  if (mode_ == Mode::Auto && !(held_ && held_())) {
    t_reading.reset();
    elapsed_ += d;
    changed_.notify_all();
    return true;
  }
  // A timer's thread reads the clock, lets its own lock go and sleeps for
  // what was left: a test that moved time in between must not strand it.
  const bool readSince = t_reading && t_reading->clock == serial_;
  const Duration deadline = (readSince ? t_reading->at : elapsed_) + d;
  t_reading.reset();
  if (deadline <= elapsed_) return true;
  const auto generation = wakeGeneration_;
  const auto self = asleep_.insert(std::this_thread::get_id());
  const auto sleeping =
      sleeping_.insert(sleeping_.end(), Waiting{deadline, generation, ++waitsBegun_});
  changed_.notify_all();
  changed_.wait(lock, [&] { return elapsed_ >= deadline || wakeGeneration_ != generation; });
  sleeping_.erase(sleeping);
  asleep_.erase(self);
  changed_.notify_all();
  return elapsed_ >= deadline;
}

void FakeClock::WakeAll() {
  std::lock_guard lock(mutex_);
  ++wakeGeneration_;
  changed_.notify_all();
}

void FakeClock::SetMode(Mode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
  ++wakeGeneration_;
  changed_.notify_all();
}

void FakeClock::HoldSleepsWhere(std::function<bool()> held) {
  std::lock_guard lock(mutex_);
  held_ = std::move(held);
  ++wakeGeneration_;
  changed_.notify_all();
}

void FakeClock::Advance(Duration d) {
  std::lock_guard lock(mutex_);
  elapsed_ += d;
  changed_.notify_all();
}

void FakeClock::SetWallNow(WallTime t) {
  std::lock_guard lock(mutex_);
  wallStart_ = t - elapsed_;
}

void FakeClock::SetLocalNow(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  SetWallNow(std::chrono::system_clock::from_time_t(std::mktime(&local)));
}

std::vector<IClock::Duration> FakeClock::Sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

void FakeClock::ClearSleeps() {
  std::lock_guard lock(mutex_);
  sleeps_.clear();
}

bool FakeClock::AdvanceSleeper(Duration total, Duration slice, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // The Sleep that a slice ended stays listed until its thread has woken;
  // the next slice must wait for the Sleep after it, or it is lost.
  unsigned long granted = 0;  // the Sleeps begun up to this one have had a slice
  const auto ungranted = [&] {
    return std::any_of(sleeping_.begin(), sleeping_.end(), [&](const Waiting& waiting) {
      return waiting.number > granted && Pending(waiting);
    });
  };
  for (Duration done{0}; done < total; done += slice) {
    if (!changed_.wait_for(lock, bound, ungranted)) return false;
    granted = waitsBegun_;
    elapsed_ += slice;
    changed_.notify_all();
  }
  return true;
}

bool FakeClock::Pending(const Waiting& waiting) const {
  return waiting.deadline > elapsed_ && waiting.generation == wakeGeneration_;
}

int FakeClock::PendingSleepers() const {
  return static_cast<int>(std::count_if(sleeping_.begin(), sleeping_.end(),
                                        [&](const Waiting& waiting) { return Pending(waiting); }));
}

bool FakeClock::WaitForSleepers(int count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return PendingSleepers() >= count; });
}

bool FakeClock::AdvanceOnceAsleep(Duration d, int count, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  const bool asleep = changed_.wait_for(lock, bound, [&] { return PendingSleepers() >= count; });
  elapsed_ += d;
  changed_.notify_all();
  return asleep;
}

bool FakeClock::WaitUntilAsleep(std::thread::id thread, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return asleep_.contains(thread); });
}

}  // namespace vexil::test
