#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "foundation/WindowMessages.h"
#include "model/MyItem.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "serverapi/ItemServer.h"

namespace vexil {

class TMyDir;
class TAccountBuffer;

// Posts the step (or the end, for pfsNone) to the main window.
void PostProcessingStatus(TProcessingFormStatus step, WindowHandle window = 0);

// Creates a folder on the server below a node and adds it to the tree.
class TCreateFolderThread : public TThread {
 public:
  explicit TCreateFolderThread(TMyDir* AParentMyDir) : parentMyDir(AParentMyDir) {}
  ~TCreateFolderThread() override { TerminateAndWait(); }

  std::int64_t id = 0;  // the new folder's id; 0 on failure
  std::string resultText;
  std::string dirName;
  bool shared = false;
  TMyDir* parentMyDir;
  TOwnedRef<TMyItem> MyItem;  // the new folder, for the end handler

 protected:
  void Execute() override;

 private:
  void ShareNewFolder(IItemServer& server);

  TThreadCounter counter_{&TThreadCount::CreateFolder};
};

// Reads a node's listing and refreshes its child nodes.
class TUpdateDirThread : public TThread {
 public:
  TUpdateDirThread(TMyDir* AMyDir, bool ASilent);
  ~TUpdateDirThread() override { TerminateAndWait(); }

  bool silent;
  TMyDir* MyDir;

  // Replaces the child nodes of P by nodes made from the folders of L.
  static void UpdateMyDirs(TMyDir& P, TMyItemList& L);

 protected:
  void Execute() override;

 private:
  std::unique_ptr<TMyItemList> ReadListing(IItemServer& server) const;
};

// Sends a buffer's items to their new folder.
class TPasteItemsThread : public TThread {
 public:
  TPasteItemsThread(TAccountBuffer* ABuffer, WindowHandle ASourceHandle)
      : sourceHandle(ASourceHandle), Buffer(ABuffer) {}
  ~TPasteItemsThread() override { TerminateAndWait(); }

  WindowHandle sourceHandle;
  std::string resultText;
  TAccountBuffer* Buffer;

 protected:
  void Execute() override;
};

}  // namespace vexil
