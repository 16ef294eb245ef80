#pragma once

#include <memory>
#include <string>

#include "model/IconQueue.h"
#include "model/SyncedItemRow.h"
#include "sync/BackgroundQueueThread.h"

namespace vexil {

class IOverlayIcon;
class TSyncFolder;

enum class TIconAction { iaSet, iaRemove, iaUpdate };

// One queued overlay change. SFolder is carried for the callers, never read.
struct TIconActionInfoRec {
  TIconAction IconAction = TIconAction::iaSet;
  TOverlayIconType OverlayIcon = TOverlayIconType::oitOk;
  std::string OldPath;
  bool UpdateIcon = false;  // redraw the path afterwards
  std::string Path;
  TSyncFolder* SFolder = nullptr;
  bool AddParent = false;
  std::string Comment;
};

// The icon worker: the only writer of the overlay state file. Takes every
// queued change at once and applies it in order through the overlay-icon
// object of the application state (ShellIcon), redrawing the collected
// paths after each 50 changes (the first time after 51) and at the end of
// the pass; the changes before each redraw reach the file in one
// transaction (BeginChanges/EndChanges), which ends before the redraw reads
// it. A change that fails is logged with its path and the pass goes
// on. Without an overlay-icon object the changes are dropped. Runs on its
// own thread.
class TIconQueueThread : public TBackgroundQueueThread<TIconActionInfoRec> {
 public:
  static constexpr std::size_t kRedrawEvery = 50;

  ~TIconQueueThread() override;

 protected:
  void ProcessList() override;
  const char* Context() const override { return "TIconQueueThread.Execute(1)"; }
  void Finishing() override;

 private:
  static void DoSetAction(IOverlayIcon& AOverlay, const TIconActionInfoRec& ARec);
  static void DoRemoveAction(IOverlayIcon& AOverlay, const TIconActionInfoRec& ARec);
  static void DoUpdateAction(IOverlayIcon& AOverlay, const TIconActionInfoRec& ARec);
};

// The icon queue: changes of the overlay state asked for by any thread,
// written by one worker off the callers' threads. Made by the sync
// controller's accessor (IconQueueMan() of model/IconQueue.h); the calls
// only queue and never raise.
class TIconQueueMan : public TCommonOperationQueueMan<TIconQueueThread>, public IIconQueue {
 public:
  void SetIcon(TOverlayIconType AOverlayIcon, TSyncFolder* ASFolder, bool AAddParent,
               bool AToUpdate, const std::string& FPath, const std::string& AComment) override;
  void RemoveIcon(TOverlayIconType AOverlayIcon, bool AToUpdate, const std::string& FPath) override;
  void UpdateIcon(TOverlayIconType AOverlayIcon, const std::string& AOldPath,
                  const std::string& ANewPath) override;
};

}  // namespace vexil
