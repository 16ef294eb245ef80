#pragma once

#include "app/forms/SyncFormController.h"

namespace vexil {

// The sync history window (a window without a controller): the operations of
// ISyncForm, then whether it is visible (its own visible flag) and bringing it
// to the front with the focus. Main thread.
class ISHistoryForm : public virtual ISyncForm {
 public:
  virtual bool FormVisible() = 0;
  virtual void FormToFront() = 0;
};

}  // namespace vexil
