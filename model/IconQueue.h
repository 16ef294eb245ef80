#pragma once

#include <memory>
#include <string>

#include "model/SyncedItemRow.h"

namespace vexil {

class TSyncFolder;

// The sync engine's queue of overlay changes (the icon queue) as the parts
// that decide them see it: the synced items, the sync-queue rows and the
// transfer tasks: the sync controller's icon queue (a TIconQueueMan of
// sync/IconQueueMan.h, made on first use by the factory that
// RegisterBackgroundQueues of sync/BackgroundQueues.cpp installs), or a queue
// a test installs in its place (SetIconQueue);
// while there is none the changes are dropped, as nothing shows them. Any
// thread; the calls only queue and never raise.
class IIconQueue {
 public:
  virtual ~IIconQueue() = default;
  // Queues setting the overlay of FPath (Comment: the error text shown).
  virtual void SetIcon(TOverlayIconType AOverlayIcon, TSyncFolder* ASFolder, bool AAddParent,
                       bool AToUpdate, const std::string& FPath, const std::string& AComment) = 0;
  virtual void RemoveIcon(TOverlayIconType AOverlayIcon, bool AToUpdate,
                          const std::string& FPath) = 0;
  // Queues moving the overlay state of AOldPath to ANewPath (redrawn).
  virtual void UpdateIcon(TOverlayIconType AOverlayIcon, const std::string& AOldPath,
                          const std::string& ANewPath) = 0;
};

// Empty at start-up: the sync controller's own queue serves while none is
// put in its place.
void SetIconQueue(std::shared_ptr<IIconQueue> queue);
// The installed queue, else the sync controller's, held for the caller's
// use; nil while there is neither.
std::shared_ptr<IIconQueue> IconQueueMan();

}  // namespace vexil
