/*
 * Picks the icon queue that callers get: one installed in the process-wide slot goes first, and
 * the sync controller's own is asked for only when the slot is empty.
 */
#include "model/IconQueue.h"

#include "foundation/Globals.h"
#include "foundation/ServiceSlot.h"
#include "model/SyncController.h"

namespace vexil {
namespace {

TServiceSlot<IIconQueue>& Slot() {
  static TServiceSlot<IIconQueue> slot("IconQueue");
  return slot;
}

}  // namespace

void SetIconQueue(std::shared_ptr<IIconQueue> queue) {
  Slot().Set(std::move(queue));
}

std::shared_ptr<IIconQueue> IconQueueMan() {
  if (auto queue = Slot().Get()) return queue;
  TSync* sync = gSync.Get();
  return sync ? sync->IconQueueMan.Get("IconQueueMan") : nullptr;
}

}  // namespace vexil
