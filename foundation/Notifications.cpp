#include "foundation/Notifications.h"

#include <utility>

#include "foundation/ServiceSlot.h"

namespace vexil {

namespace {
TServiceSlot<IHintManager> managerSlot;
}  // namespace

void SetHintManager(std::shared_ptr<IHintManager> manager) {
  managerSlot.Set(std::move(manager));
}

std::shared_ptr<IHintManager> HintManager() {
  return managerSlot.Get();
}

}  // namespace vexil
