#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

class TSyncFolder;

// Unlinks the signed-in account from this computer on a thread of its own,
// so the main thread stays responsive while the running processes end: the
// account's folder tree, transfers and history are emptied, every sync
// folder's synchronization ends (nothing on disk or on the server is
// deleted), the database connections close and the per-user folder goes.
// Made suspended by the main controller, which raised the stop flag first;
// it frees itself after its terminate handler ran on the main thread. A step
// that fails is logged and the later steps still run; what the user must
// know of is kept in `problems` for the terminate handler.
class TUnlinkAccountThread : public TThread {
 public:
  TUnlinkAccountThread();

  WindowHandle sourceHandle = 0;
  // Keeps the per-account registry key.
  bool SaveUserKeys = false;
  // Finishes the running processes and waits for their end; empty when the
  // program has nothing to finish.
  std::function<void()> FinishProcesses;
  // Texts for the user of the steps that failed; read after the body.
  std::vector<std::string> problems;

 protected:
  void Execute() override;

 private:
  // Runs one step; a failure is logged and, with `problem`, kept for the user.
  void Step(const std::string& problem, const std::function<void()>& body);
  void EmptyAccountTree();
  void ClearTransfersAndHistory();
  void BreakFolders();
  void BreakFolder(TSyncFolder& folder);
  void RemoveUserFolder();

  TThreadCounter counter_{&TThreadCount::UnlinkAccount};
};

}  // namespace vexil
