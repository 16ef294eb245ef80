/*
 * Keeps the task windows in an array indexed by the numeric value of their action. GetTasksForm
 * fills a slot when it is first asked for; the other methods work on whatever slots are filled, so
 * ErrorTasks and DownloadTasks can return null.
 */
#include "app/tasks/TasksController.h"

#include "app/controller/ControllerSupport.h"

namespace vexil {
namespace {

std::size_t Slot(TSyncHistoryTaskAction Action) {
  return static_cast<std::size_t>(Action);
}

}  // namespace

TTasksController::~TTasksController() {
  Clear();
}

std::shared_ptr<ITaskForm> TTasksController::GetTasksForm(TSyncHistoryTaskAction Action) {
  if (Action == TSyncHistoryTaskAction::shtaUploaded)
    Action = TSyncHistoryTaskAction::shtaDownloaded;
  // Tested before the array is touched: an action whose value is 13 or more gets null instead of a
  // slot past the end.
  if (Slot(Action) >= kActions) return nullptr;
  std::shared_ptr<ITaskForm>& slot = FTaskFormList[Slot(Action)];
  if (!slot) {
    try {
      slot = InterfaceController()->CreateFormInstance<ITaskForm>(kTaskForm);
      if (slot) slot->SetAction(Action);
    } catch (...) {
      LogAt("TTasksController.GetTasksForm");
      // SetAction may throw after the slot was filled; emptying it lets the next call try again.
      slot.reset();
    }
  }
  return slot;
}

void TTasksController::UpdateLists() {
  for (const std::shared_ptr<ITaskForm>& form : FTaskFormList) {
    if (form) form->NeedUpdateList();
  }
}

void TTasksController::Clear() {
  for (std::shared_ptr<ITaskForm>& form : FTaskFormList) form.reset();
}

std::shared_ptr<ITaskForm> TTasksController::ErrorTasks() const {
  return FTaskFormList[Slot(TSyncHistoryTaskAction::shtaNone)];
}

std::shared_ptr<ITaskForm> TTasksController::DownloadTasks() const {
  return FTaskFormList[Slot(TSyncHistoryTaskAction::shtaDownloaded)];
}

}  // namespace vexil
