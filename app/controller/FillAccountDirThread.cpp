/*
 * Fills an account folder tree through a short-lived thread that passes both the reading and the
 * filling to the main thread. The starter sets every field before Start, and the thread then frees
 * itself.
 */
#include "app/controller/FillAccountDirThread.h"

#include <utility>
#include <vector>

#include "foundation/InterfaceController.h"
#include "serverapi/Account.h"

namespace vexil {

TFillAccountDirThread::TFillAccountDirThread() : counter_(&TThreadCount::FillAccountDir) {
  SetFreeOnTerminate(true);
}

void TFillAccountDirThread::Execute() {
  try {
    if (!TreeView) return;
    const auto controller = InterfaceController();
    // The tree is a window's and the folder list the main thread's: both are
    // read and filled where the windows live.
    Synchronize([&] {
      // Without an account the tree is still filled, from an empty list.
      TAccount* account = gAccount.Get();
      const std::vector<TAccountFolder> folders =
          account ? account->List.Folders() : std::vector<TAccountFolder>();
      controller->FillAccountTree(*TreeView, folders, showExtraFolders);
    });
  } catch (...) {
    LogCaught("TFillAccountDirThread.Execute");
  }
}

void FillAccountTree(std::function<void(TThread&)> FOnTerminate, IAccountTreeView* FTreeView,
                     bool FShowExtraFolders) {
  try {
    // A plain pointer, since the thread deletes itself and must not be touched after Start.
    auto* thread = new TFillAccountDirThread();
    thread->TreeView = FTreeView;
    thread->showExtraFolders = FShowExtraFolders;
    thread->OnTerminate = std::move(FOnTerminate);
    thread->Start();
  } catch (...) {
    LogCaught("TInterfaceController.FillAccountTree2");
  }
}

}  // namespace vexil
