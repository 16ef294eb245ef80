#include "foundation/MyProcThreads.h"

#include "foundation/Globals.h"
#include "platform/Clock.h"

namespace vexil::TMyProc {

void MySleep(int MSec, unsigned Step) {
  // A step of 0 would never use up the wait.
  const int slice = Step == 0 ? 1 : static_cast<int>(std::min<unsigned>(Step, 0x7FFFFFFF));
  while (MSec > 0) {
    CheckExit(true);
    if (slice >= MSec) {
      Clock().Sleep(std::chrono::milliseconds(MSec));
      return;
    }
    Clock().Sleep(std::chrono::milliseconds(slice));
    MSec -= slice;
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
