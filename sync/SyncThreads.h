#pragma once

#include <memory>

#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "platform/Thread.h"

namespace vexil {

// The server-history check's one thread: started by the first
// CheckSiteHistory (sync/SyncControllerWork.h), it checks the folders once, then runs one pass
// over the folders each time it is resumed, reports to the pass's finished
// handler on the main thread and waits (suspended) for the next. Ends when
// terminated, when the program stops or nobody is signed in; frees itself.
class TCheckSiteHistoryThread : public TThread {
 public:
  explicit TCheckSiteHistoryThread(std::shared_ptr<TCheckSiteHistorySlot> slot);
  ~TCheckSiteHistoryThread() override;

 protected:
  void Execute() override;

 private:
  // False when the thread is to end instead.
  bool WaitForResume();
  void Pass();
  void Visit(TSyncFolderRef& folder);
  void Finished();

  TThreadCounter counter_{&TThreadCount::CheckSiteHistory};
  std::shared_ptr<TCheckSiteHistorySlot> slot_;
};

// The restart of items in error: the entries whose last check is more than
// 20 minutes old and whose item is still stopped are re-analysed; entries of
// items that are gone leave the list. At most one exists (the constructor
// refuses a second with TMyException "RestartErrors > 1"); frees itself.
class TRestartErrorsThread : public TThread {
 public:
  TRestartErrorsThread();
  ~TRestartErrorsThread() override;

 protected:
  void Execute() override;
};

}  // namespace vexil
