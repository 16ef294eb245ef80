#pragma once

#include "app/controller/SecondaryWindows.h"
#include "app/tests/QuietSyncForm.h"

namespace vexil::test {

// A task window that does nothing; stand-ins override what they record.
class TaskFormStandIn : public ITaskForm, public TQuietSyncForm {
 public:
  void SetVisible(bool) override {}
  bool IsFormVisible() override { return false; }
  void StartFillList() override {}
  void NeedUpdateList() override {}
  void SetAction(TSyncHistoryTaskAction) override {}
};

}  // namespace vexil::test
