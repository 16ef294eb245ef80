/*
 * Holds the program's icon queue in a function-local slot, built on first use, so callers need no
 * static initialization order.
 */
#include "sync/IconQueue.h"

#include "foundation/ServiceSlot.h"

namespace vexil {
namespace {

TServiceSlot<IIconQueue>& Slot() {
  static TServiceSlot<IIconQueue> slot;
  return slot;
}

}  // namespace

void SetIconQueue(std::shared_ptr<IIconQueue> queue) {
  Slot().Set(std::move(queue));
}

std::shared_ptr<IIconQueue> IconQueueMan() {
  return Slot().Get();
}

}  // namespace vexil
