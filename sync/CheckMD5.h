#pragma once

#include <atomic>

#include "foundation/Globals.h"
#include "foundation/SharedObject.h"
#include "model/SyncedItemRow.h"
#include "platform/Thread.h"

namespace vexil {

// The background re-check of the synced files: walks the items once over
// all sync folders in the order of their ids, hashes each synced file on
// the disk and hands a file whose content no longer matches its recorded
// MD5 to the local change actions, which upload it (or make it a conflict
// when a server change waits). The position lives in the registry
// ("CheckMD5ID": the next id, -1 once the walk is complete), so a later
// pass resumes there. One pass at a time; it runs at idle priority, yields
// while file transfers or folder analyses run, and ends silently when the
// program stops or the user signs out. Frees itself; the sync controller
// lists it, so the controller's end stops it and waits for it. Failures are
// logged under "TCheckMD5Thread.<method>"; an unreadable file is logged
// with its path and the walk goes on.
class TCheckMD5Thread : public TThread {
 public:
  // Starts a pass unless one runs; false when one runs (or it could not
  // start, logged).
  static bool TryStart();
  // Whether a pass runs (for diagnostics and tests).
  static bool Running() { return running_.load(); }
  ~TCheckMD5Thread() override;

 protected:
  void Execute() override;

 private:
  TCheckMD5Thread();
  // The item at the stored position (or the next larger id); false when
  // the walk is complete or nothing is left.
  bool LoadFirstSTask();
  void CheckSTaskMD5();
  // Moves to the next larger id and stores it as the position; false when
  // there was no current item.
  bool NextSTask();
  // Waits in 50 ms slices, checking the stop after each; then raises the
  // silent exit when the pass is to end.
  void Wait(int ms);
  void WaitWhileBusy();
  void CheckEnd();

  TOwnedRef<TSyncTask> FCurSTask;
  static inline std::atomic<bool> running_{false};
};

}  // namespace vexil
