#pragma once

#include <string>
#include <vector>

namespace vexil {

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

// The kinds of worker thread with more than ValueMoreThen running, in the
// order the counters are declared.
std::vector<RThreadStat> GetThreadStat(int ValueMoreThen);

}  // namespace TMyProc
}  // namespace vexil
