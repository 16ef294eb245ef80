/*
 * Hands out window controllers by asking the interface factory for one under a class name, so each
 * getter differs mainly in the name it passes. The plain request makes a new instance, while the
 * `once` request goes through GetFormInstance, which gives back a shared one. The main and
 * tray-window controllers come from their own accessor functions instead. GUI() and FreeGUI() work
 * on one holder, filled on first use and emptied at the end.
 */
#include "app/controller/GUI.h"

#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/notify/IHintForm.h"
#include "app/tray/TrayWinController.h"
#include "app/update/ProcessingForm.h"
#include "foundation/InterfaceController.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

std::unique_ptr<TGUI>& TheGUI() {
  static std::unique_ptr<TGUI> gui;
  return gui;
}

// Empty once the interface factory is gone (the program's end).
std::shared_ptr<ISyncFormController> MakeController(const std::string& ClassName, bool once) {
  const auto factory = gInterfaceController.Get();
  if (factory == nullptr) return nullptr;
  return once ? factory->GetFormInstance<ISyncFormController>(ClassName)
              : factory->CreateFormInstance<ISyncFormController>(ClassName);
}

std::shared_ptr<ISyncFormController> MakeController(const std::string& ClassName) {
  return MakeController(ClassName, false);
}

}  // namespace

TGUI::TGUI() {
  // The result is dropped: the call is made so that the factory creates the task-window controller
  // now and holds it for later calls.
  TasksController();
}

TGUI::~TGUI() = default;

std::shared_ptr<ISyncFormController> TGUI::FileLinks() {
  return MakeController(kLinksWindow.controller);
}

std::shared_ptr<ISyncFormController> TGUI::FileProperties() {
  return MakeController(kFilePropertiesWindow2.controller);
}

std::shared_ptr<ISyncFormController> TGUI::FileShare() {
  return MakeController(kFileShareWindow.controller);
}

std::shared_ptr<ISyncFormController> TGUI::FolderShare() {
  return MakeController(kFolderPropertiesWindow.controller);
}

std::shared_ptr<ISyncFormController> TGUI::FolderProperties() {
  return MakeController("TFolderPropertiesController");
}

std::shared_ptr<ISyncFormController> TGUI::Processing() {
  return MakeController(kProcessingWindow.controller);
}

std::shared_ptr<ISyncFormController> TGUI::Recycled() {
  return MakeController(kRecycleWindow.controller);
}

std::shared_ptr<ISyncFormController> TGUI::SelectFolders() {
  return MakeController(kSelectFoldersWindow.controller);
}

TMainController& TGUI::Main() {
  return MainController();
}

// This window passes `once` as true, so repeated calls share one controller, unlike the other
// windows made by name here.
std::shared_ptr<ISyncFormController> TGUI::HintEx() {
  return MakeController(kHintExWindow.controller, true);
}

TTrayWinController& TGUI::TrayWin() {
  return TrayWinController();
}

std::shared_ptr<ICorvaneTrayIcon> TGUI::GetTrayIcon() {
  // The namespace prefix is needed: a bare GetTrayIcon() would find this member first and call
  // itself without end.
  return vexil::GetTrayIcon();
}

std::shared_ptr<ITasksController> TGUI::TasksController() {
  const auto factory = gInterfaceController.Get();
  return factory ? factory->GetFormInstance<ITasksController>(kTasksController) : nullptr;
}

TGUI& GUI() {
  std::unique_ptr<TGUI>& gui = TheGUI();
  // After FreeGUI() another call makes a fresh TGUI, whose Login starts again with its initial
  // flags, so nothing should ask for it once the state is torn down.
  if (!gui) gui = std::make_unique<TGUI>();
  return *gui;
}

void FreeGUI() noexcept {
  TheGUI().reset();
}

std::shared_ptr<ITasksController> TasksController() {
  return TGUI::TasksController();
}

}  // namespace vexil
