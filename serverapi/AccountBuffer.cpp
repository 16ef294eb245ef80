/*
 * Collects item ids for copy or cut and hands the whole buffer to a self-freeing thread that
 * pastes them into a folder.
 */
#include "serverapi/AccountBuffer.h"

#include "foundation/CatchAndLog.h"
#include "foundation/InterfaceController.h"
#include "serverapi/AccountList.h"
#include "serverapi/AccountThreads.h"

namespace vexil {

void TAccountBuffer::Clear() {
  CatchAndLog("TAccountBuffer.Clear", 0, [&] {
    Items.ClearItems();
    return 0;
  });
}

void TAccountBuffer::Add(const TMyItem* MyItem) {
  CatchAndLog("TAccountBuffer.Add", 0, [&] {
    Items.Add(new TBufferItem{MyItem->id, MyItem->isFile});
    return 0;
  });
}

bool TAccountBuffer::Paste(TMyDir* FToDir, std::function<void()> FOnTerminate) {
  return CatchAndLog("TAccountBuffer.Paste", false, [&] {
    ToDir = FToDir;
    // Folders are compared by id, not by node. Copying into the source folder is allowed; only a
    // move there is turned away, before any thread exists.
    if (!makeCopy && FromDir != nullptr && ToDir != nullptr && FromDir->id == ToDir->id) {
      return false;
    }
    auto* thread = new TPasteItemsThread(this, InterfaceController()->MainHandle());
    // The handler is attached before Start, since the thread may end at once.
    if (FOnTerminate) thread->OnTerminate = [done = std::move(FOnTerminate)](TThread&) { done(); };
    thread->SetFreeOnTerminate(true);
    thread->Start();
    return true;
  });
}

}  // namespace vexil
