#pragma once

#include <array>
#include <memory>

#include "app/controller/SecondaryWindows.h"

namespace vexil {

// The holder of the task windows, one for the run: at most one window per
// action, made on first use through the window factory ("TfTasks") and kept
// until Clear or the holder's end; uploads and downloads share one window.
// Main thread.
class TTasksController : public ITasksController {
 public:
  static constexpr std::size_t kActions = 13;

  TTasksController() = default;
  ~TTasksController() override;

  std::shared_ptr<ITaskForm> GetTasksForm(TSyncHistoryTaskAction Action) override;
  // Asks every window that exists for a rebuild; makes none.
  void UpdateLists() override;
  // Lets every window go.
  void Clear();

  std::shared_ptr<ITaskForm> ErrorTasks() const;
  std::shared_ptr<ITaskForm> DownloadTasks() const;
  std::shared_ptr<ITaskForm> UploadTasks() const { return DownloadTasks(); }

 private:
  std::array<std::shared_ptr<ITaskForm>, kActions> FTaskFormList;
};

}  // namespace vexil
