/*
 * Lets worker threads wait without missing a stop of the application, and lists the busier thread
 * counters. MySleep is MyWait with a plain clock sleep as its wait; MyWait and WaitOn both call
 * CheckExit before each slice, so a stop is noticed about one slice later at most.
 */
#include "foundation/MyProcThreads.h"

#include <algorithm>

#include "foundation/Globals.h"
#include "platform/BusyCount.h"
#include "platform/Clock.h"

namespace vexil::TMyProc {

namespace {

int SliceOf(unsigned Step) {
  // A step of 0 would never use up the wait.
  return Step == 0 ? 1 : static_cast<int>(std::min<unsigned>(Step, 0x7FFFFFFF));
}

}  // namespace

void MySleep(int MSec, unsigned Step) {
  MyWait(
      MSec,
      [](std::chrono::milliseconds slice) {
        Clock().Sleep(slice);
        return false;
      },
      Step);
}

bool MyWait(int MSec, const std::function<bool(std::chrono::milliseconds)>& wait, unsigned Step) {
  const int slice = SliceOf(Step);
  while (MSec > 0) {
    CheckExit(true);
    // The last slice is only what is left: 120 ms with a Step of 50 waits 50, 50 and 20.
    const int now = std::min(slice, MSec);
    if (wait(std::chrono::milliseconds(now))) return true;
    MSec -= now;
  }
  return false;
}

void WaitOn(TBusyCount& busy, const std::function<bool()>& done, unsigned Step) {
  while (!done()) {
    CheckExit(true);
    busy.WaitFor(std::chrono::milliseconds(SliceOf(Step)), done);
  }
}

std::vector<RThreadStat> GetThreadStat(int ValueMoreThen) {
  std::vector<RThreadStat> stats;
  for (const auto& [name, count] : gThreadCount.Snapshot()) {
    if (count > ValueMoreThen) {
      stats.push_back({name, count});
    }
  }
  return stats;
}

}  // namespace vexil::TMyProc
