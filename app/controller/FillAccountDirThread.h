#pragma once

#include <functional>

#include "foundation/AccountTree.h"
#include "foundation/Globals.h"
#include "platform/Thread.h"

namespace vexil {

// Fills a folder tree with the signed-in account's folders (extra folders
// with showExtraFolders) as TInterfaceController.FillAccountTree does. The
// starter sets TreeView, showExtraFolders and the terminate handler on the
// suspended thread, which frees itself once it ends. The folder list is read
// and the tree (a window's) filled on the main thread, through the thread
// synchronizer, where the terminate handler runs too, also after a failure (logged
// "TFillAccountDirThread.Execute") or with an account without folders.
// Counted as FillAccountDir while it exists. The tree must outlive the thread.
class TFillAccountDirThread : public TThread {
 public:
  TFillAccountDirThread();
  IAccountTreeView* TreeView = nullptr;
  bool showExtraFolders = false;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_;
};

// Starts the thread over the tree with the end handler; a failure to start
// is logged "TInterfaceController.FillAccountTree2" and the handler is not run.
void FillAccountTree(std::function<void(TThread&)> FOnTerminate, IAccountTreeView* FTreeView,
                     bool FShowExtraFolders);

}  // namespace vexil
