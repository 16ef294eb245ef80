#pragma once

#include "app/controller/SecondaryWindows.h"

namespace vexil::test {

// A task window that does nothing; stand-ins override what they record.
class TaskFormStandIn : public ITaskForm {
 public:
  void InitForm() override {}
  void SetControls() override {}
  void SetTranslation() override {}
  void Close() override {}
  void Hide() override {}
  int ShowModal() override { return 0; }
  void Show() override {}
  void Processing(bool) override {}
  void SetVisible(bool) override {}
  bool IsFormVisible() override { return false; }
  WindowHandle GetHandle() override { return 0; }
  void StartFillList() override {}
  void NeedUpdateList() override {}
  void SetAction(TSyncHistoryTaskAction) override {}
};

}  // namespace vexil::test
