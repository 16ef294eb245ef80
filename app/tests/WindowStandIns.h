#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "app/tests/TaskFormStandIn.h"

namespace vexil::test {

// What the stand-ins of the secondary windows were asked, in order.
using TRecord = std::vector<std::string>;

// A window that records its shows ("<name> shown") and its coming to the
// front ("<name> to the front", "... with focus").
class WindowStandIn : public ISecondaryWindow {
 public:
  WindowStandIn(TRecord& record, std::string name) : record_(record), name_(std::move(name)) {}
  void Show() override { record_.push_back(name_ + " shown"); }
  void BringToFront(bool focus) override {
    record_.push_back(name_ + " to the front" + (focus ? " with focus" : ""));
  }

 private:
  TRecord& record_;
  std::string name_;
};

// A task window: "task window <action number>" when shown.
class TaskWindowStandIn : public TaskFormStandIn {
 public:
  TaskWindowStandIn(TRecord& record, TSyncHistoryTaskAction action)
      : record_(record), action_(action) {}
  void Show() override {
    record_.push_back("task window " + std::to_string(static_cast<int>(action_)));
  }

 private:
  TRecord& record_;
  TSyncHistoryTaskAction action_;
};

// The holder of the task windows: a new stand-in for any action.
class TasksStandIn : public ITasksController {
 public:
  explicit TasksStandIn(TRecord& record) : record_(record) {}
  std::shared_ptr<ITaskForm> GetTasksForm(TSyncHistoryTaskAction Action) override {
    return std::make_shared<TaskWindowStandIn>(record_, Action);
  }
  void UpdateLists() override {}

 private:
  TRecord& record_;
};

// The file sharing window: "share <item name>" when shown for an item.
class ShareStandIn : public IFileShareOpener {
 public:
  explicit ShareStandIn(TRecord& record) : record_(record) {}
  void Show() override {}
  void Show(TFileSharePage, TOwnedRef<TSyncTask> FileItem) override {
    record_.push_back("share " + FileItem->name);
  }
  void BringToFront(bool) override {}

 private:
  TRecord& record_;
};

}  // namespace vexil::test
