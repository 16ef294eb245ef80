/*
 * Drives a queue worker: a pass over the list, a wait that gathers further requests, then another
 * pass or a sleep on a condition variable. Requesters add an entry first and call Resume
 * afterwards; the flag it sets survives until the worker looks at it. listLock_ guards the list as
 * well as resume_ and suspended_.
 */
#include "sync/BackgroundQueueThread.h"

#include <chrono>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "platform/Clock.h"

namespace vexil {

void TQueueThreadBase::Launch() {
  {
    const std::lock_guard guard(listLock_);
    // Settled before the thread starts, so Execute can read it without the lock.
    startSuspended_ = Size() == 0;
  }
  Start();
}

void TQueueThreadBase::Resume() {
  const std::lock_guard guard(listLock_);
  resume_ = true;
  resumed_.notify_all();
}

std::size_t TQueueThreadBase::Count() const {
  const std::lock_guard guard(listLock_);
  return Size();
}

bool TQueueThreadBase::Suspended() const {
  const std::lock_guard guard(listLock_);
  return suspended_;
}

void TQueueThreadBase::Stop() {
  // Terminated first, so that the worker woken by Resume finds its wait condition true and leaves.
  Terminate();
  Resume();
  TerminateAndWait();
}

bool TQueueThreadBase::Ending() const {
  return Terminated() || CheckExit(false, true);
}

void TQueueThreadBase::Execute() {
  try {
    // Made with nothing to do, it waits for the first request.
    bool work = !startSuspended_ || Suspend();
    while (work && !Ending()) {
      {
        // A wake-up asked for before this pass finds its entries in the list.
        const std::lock_guard guard(listLock_);
        resume_ = false;
      }
      try {
        ProcessList();
      } catch (...) {
        LogCurrentException(Context());
      }
      work = WaitForMore();
    }
  } catch (...) {
    LogCurrentException(Context());
  }
  Finishing();
}

bool TQueueThreadBase::WaitForMore() {
  for (;;) {
    // With 3 waiting and a 4th arriving, the next turn takes 4 as its base and waits 2 s anew.
    const bool arrived = Collect(Count());
    if (Ending()) return false;
    const std::size_t waiting = Count();
    if (arrived) {
      if (waiting >= kStartAtOnce) return true;
      continue;
    }
    if (waiting > 0) return true;
    return Suspend();
  }
}

bool TQueueThreadBase::Collect(std::size_t start) {
  for (int waited = 0; waited < kCollectMs; waited += kPollMs) {
    if (Ending()) return false;
    Clock().Sleep(std::chrono::milliseconds(kPollMs));
    if (Count() > start) return true;
  }
  return false;
}

bool TQueueThreadBase::Suspend() {
  Suspending();
  {
    std::unique_lock lock(listLock_);
    suspended_ = true;
    // A Resume made since the last pass began ends this wait at once, so a request arriving just
    // before the suspension is not slept over.
    resumed_.wait(lock, [this] { return resume_ || Terminated(); });
    suspended_ = false;
    resume_ = false;
  }
  Resumed();
  return !Ending();
}

}  // namespace vexil
