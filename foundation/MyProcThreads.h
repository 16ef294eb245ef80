#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vexil {

class TBusyCount;

// One kind of worker thread and how many of it run.
struct RThreadStat {
  std::string ThreadName;
  int Count = 0;
};

namespace TMyProc {

// The abortable wait of workers: MSec in slices of Step ms with a stop check
// before each slice, which raises the silent TExitException once the
// application stops. A wait of 0 or less returns at once.
void MySleep(int MSec, unsigned Step = 50);
// MySleep for what another thread brings: `wait(slice)` waits at most
// `slice` for it and answers true once it came, which ends the wait at
// once. The same stop checks; true when it came within MSec.
bool MyWait(int MSec, const std::function<bool(std::chrono::milliseconds)>& wait,
            unsigned Step = 50);
// The wait of a worker for its helpers: until `done` holds, woken at once
// when a helper counts out of `busy` (what else `done` reads is looked at
// every Step ms). The same stop checks as MySleep while it waits.
void WaitOn(TBusyCount& busy, const std::function<bool()>& done, unsigned Step = 50);

// The kinds of worker thread with more than ValueMoreThen running, in the
// order the counters are declared.
std::vector<RThreadStat> GetThreadStat(int ValueMoreThen);

}  // namespace TMyProc
}  // namespace vexil
