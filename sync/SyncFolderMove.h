#pragma once

#include <functional>
#include <string>

#include "foundation/Globals.h"
#include "model/SyncFolderRow.h"
#include "platform/Thread.h"

namespace vexil {

// Moves a sync folder's local folder into the folder newDir: a rename on
// the same file system, else a copy (after a free-space check) and the
// deletion of the old folder. Meanwhile the folder is moving and paused,
// and it gets its status back and is resumed however the move ends; a
// failed move leaves it where it was. Created suspended by the folder,
// holding it; frees itself after its end handler, which runs on the main
// thread and reads resultText (empty on success, else the failure's text,
// logged under "TMoveSFolderThread.Execute") and the folder's new PCFolder.
class TMoveSFolderThread : public TThread {
 public:
  TMoveSFolderThread(TSyncFolder* folder, std::string newDir);

  TSyncFolderRef SFolder;
  const std::string newDir;
  std::string resultText;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_{&TThreadCount::MoveSFolder};
};

// Moves the folder into the folder newDir on a TMoveSFolderThread
// (sync/SyncFolderMove.cpp); FOnTerminate runs on the main thread at its
// end (the thread's resultText is empty on success).
void Move(TSyncFolder& folder, const std::string& newDir,
          std::function<void(TThread&)> FOnTerminate);

}  // namespace vexil
