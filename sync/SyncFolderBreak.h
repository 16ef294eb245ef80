#pragma once

#include <functional>
#include <string>

#include "foundation/Globals.h"
#include "model/SyncFolderRow.h"
#include "platform/Thread.h"

namespace vexil {

// Ends the synchronization of one sync folder off the main thread
// (TSyncFolder::BreakSynchronization with the notice) and then frees the
// folder. Created suspended by the folder; frees itself after its end
// handler, which runs on the main thread and reads resultText (empty on
// success, else the failure's text, logged under
// "TBreakSynchronizationThread.Execute").
class TBreakSynchronizationThread : public TThread {
 public:
  explicit TBreakSynchronizationThread(TSyncFolder* folder);

  TSyncFolder* SFolder;  // owned from the start of Execute
  std::string resultText;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_{&TThreadCount::BreakSynchronization};
};

// Frees a folder whose synchronization ended and that left the folder
// list (nothing else frees it then), on a thread of its own: the caller may
// be one of the holders the destructor waits for. A folder still listed, or
// not ended, is left alone (the list owns it). Any thread; never raises.
void FreeBrokenSFolder(TSyncFolder* folder);

// The existence check of a folder that its monitor or an analysis found
// missing (its CheckExist, which handles the loss: a linked folder is
// paused, a root breaks its synchronization); true when it is there. A sync root that is gone
// leaves the folder list in that check, and nothing else frees it then: of
// the finders that check it at the same time, `owner` is set for the one
// that saw it listed before, which frees it; the others only let go of it.
// Any thread except the main one (the check asks the main thread).
bool CheckMissing(TSyncFolder& folder, bool& owner);

// Ends the folder's synchronization: out of the shell, the list and the
// database, nothing deleted on disk or on the server; the object is not
// freed (a sync root frees its broken linked folders).
void BreakSynchronization(TSyncFolder& folder, bool showBalloon);
// The same on a TBreakSynchronizationThread that frees the folder
// afterwards; true when it started. FOnTerminate runs on the main thread.
bool BreakSynchronization(TSyncFolder& folder, std::function<void(TThread&)> FOnTerminate);

}  // namespace vexil
