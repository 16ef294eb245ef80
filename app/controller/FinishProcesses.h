#pragma once

#include <chrono>
#include <functional>

#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

// The end of synchronization and transfers before the program ends or the
// account is unlinked. It posts its progress (0x401 with pfsFinishProcess)
// to `sourceHandle`, switches the overlay store off when linked, wakes the
// server-history thread so it sees the stop flag, finishes the sync transfer
// process and then waits a bounded time for the running transfers to leave
// the active lists (else "Force exit: ..." is logged and it goes on), and
// removes the folder of transfer parts. It never kills a transfer: one still
// running keeps what it holds through its counted references. Counted in
// FinishProcesses; failures are logged under "TFinishProcessesThread.Execute".
class TFinishProcessesThread : public TThread {
 public:
  // How long the transfers get to leave the active lists after the
  // transfer process finished, and how often that is looked at.
  static constexpr std::chrono::milliseconds kActiveBound{3000};
  static constexpr std::chrono::milliseconds kActivePoll{100};

  TFinishProcessesThread();
  ~TFinishProcessesThread() override;

  WindowHandle sourceHandle = 0;
  bool toExit = false;
  bool toUpdate = false;

 protected:
  void Execute() override;

 private:
  void WakeHistoryCheck();
  void WaitForActiveTransfers();
  void RemovePartsDir();
};

// Runs the finish thread: usage statistics hear of the session's end, 200 ms
// pass (program clock), then the thread starts with its flags and end
// handler (run on the main thread). Without FWaitFor the thread frees itself
// and this returns at once; with it this returns after the thread and its
// end handler ran, so it must not be called on the main thread then. False
// (logged "TDesktop.FinishProcesses") when the thread could not run.
bool FinishProcesses(bool FToExit, bool FToUpdate, bool FWaitFor, WindowHandle FSourceHandle,
                     std::function<void(TThread&)> FOnTerminate);

}  // namespace vexil
