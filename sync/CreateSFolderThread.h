#pragma once

#include <cstdint>
#include <string>

#include "foundation/Globals.h"
#include "model/SyncFolderRow.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

// Makes a sync folder in the background (CreateSFolder of
// sync/SyncListCreate.h) for a window; frees itself after its end handler,
// which runs on the main thread and reads the results: SFolder (held) or
// resultText (the failure's text, "error" for one not of the program's
// own), localFolderCreated, and the LnkPath and DirToDelete it was given.
class TCreateSFolderThread : public TThread {
 public:
  TCreateSFolderThread();

  std::string pcFolder;
  std::string name;
  std::string resultText;  // empty on success
  WindowHandle sourceHandle = 0;
  std::int64_t ID = 0;
  std::int64_t ParentId = 0;
  std::int64_t ParentSFolder_Id = 0;
  bool localFolderCreated = false;
  bool openLocalFolder = false;
  TSyncFolderRef SFolder;
  bool ForceRecreateSTask = false;
  std::string LnkPath;  // a linked folder's shortcut
  std::string DirToDelete;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_{&TThreadCount::CreateSFolder};
};

}  // namespace vexil
