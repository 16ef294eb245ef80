#include "app/tray/TrayWinController.h"

#include <memory>

namespace vexil {
namespace {

std::unique_ptr<TTrayWinController>& ControllerSlot() {
  static std::unique_ptr<TTrayWinController> controller;
  return controller;
}

}  // namespace

void TTrayWinController::InitTrayWinForm() {
  if (CurrentSyncForm() != nullptr || !TSyncFormClasses::Find(GetFormClass())) return;
  CreateSyncForm();
}

TTrayWinController& TrayWinController() {
  std::unique_ptr<TTrayWinController>& slot = ControllerSlot();
  if (!slot) slot = std::make_unique<TTrayWinController>();
  return *slot;
}

TTrayWinController* TrayWinControllerIfMade() {
  return ControllerSlot().get();
}

void FreeTrayWinController() noexcept {
  ControllerSlot().reset();
}

}  // namespace vexil
