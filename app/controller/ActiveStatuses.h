#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/Globals.h"
#include "platform/Thread.h"

namespace vexil {

class TActiveTasks;

// The texts of the four activity lines of the main window: uploads,
// downloads, other work and errors; empty where there is nothing to show.
struct TActiveStatusTexts {
  std::string otherStatusText;
  std::string uploadStatusText;
  std::string downloadStatusText;
  std::string errorStatusText;
};

// Builds the texts from the lists of work in progress, visiting "UActive",
// "DActive", "Add", "Delete", "Rename", "Move", "Restore" and "Error" in
// this order, each under its own read lock, released before the next one.
// An entry is read only through a reference taken under its list's lock.
// `betweenLists` runs before each list after the first (the stop check of
// the thread); what it raises reaches the caller.
TActiveStatusTexts GatherActiveStatuses(TActiveTasks& tasks,
                                        const std::function<void()>& betweenLists = {});

// The gatherer of the activity lines: one thread for the run, waiting
// (suspended) from its start until a request comes. Each pass builds the
// texts, hands them to the main thread (OnGetActiveStatusesEvent, run there
// through Synchronize, with the thread as sender), pauses 500 ms on the
// program's clock and waits again unless requests came in meanwhile, which
// all together give exactly one more pass. It ends silently when the
// application stops or nobody is signed in; a failing pass is logged and the
// loop goes on. The object is owned by its starter, who stops it with Stop
// and frees it once it has finished. Request and Stop: any thread.
class TGetActiveStatusesThread : public TThread {
 public:
  explicit TGetActiveStatusesThread(std::function<void(TThread&)> AOnGetActiveStatusesEvent);
  ~TGetActiveStatusesThread() override;

  // Wakes the waiting thread, or asks a running pass for one more; never
  // waits for a pass.
  void Request();
  // Waiting for a request (also before the first one).
  bool Suspended() const;
  // Tells the thread to end and wakes it; a pause in progress ends at its
  // next 50 ms step.
  void Stop();
  // Waits at most `bound` (real time: a join, no rule of the program) for
  // the body to end; true when it did.
  bool WaitForEnd(std::chrono::milliseconds bound);

  // The result of the last pass; read by the event, while the thread waits
  // for it to return.
  TActiveStatusTexts Texts;
  // Requests that came while a pass ran.
  std::atomic<int> LatesCount{0};
  bool UpdateSpeed = true;

 protected:
  void Execute() override;

 private:
  void Pass();
  void HandOver();
  // 500 ms on the program's clock in 50 ms steps; the silent stop exception
  // once the application stops or the thread is told to end.
  void Pause();
  // After a pass: suspends unless requests came in, then waits for one; false
  // once the thread is told to end.
  bool WaitForRequest(bool justPassed);

  std::function<void(TThread&)> OnGetActiveStatusesEvent;
  mutable std::mutex lock_;
  std::condition_variable resumed_;
  bool suspended_ = true;
  bool ended_ = false;
  TThreadCounter counter_{&TThreadCount::GetActiveStatuses};
};

}  // namespace vexil
