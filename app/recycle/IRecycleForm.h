#pragma once

#include "app/forms/SyncFormController.h"

namespace vexil {

class TMyItem;

// The online recycle bin window as its controller sees it; the operations of
// ISyncForm come first (InitForm is the base form's empty first operation,
// SetControls, SetTranslation and Processing the window's own). Main thread.
class IRecycleForm : public virtual ISyncForm {
 public:
  // Repaints the window.
  virtual void DoRefresh() = 0;
  // The rows the list shows, and how many of them are selected.
  virtual int GetItemsCount() = 0;
  virtual int GetSelectedCount() = 0;
  // Whether the busy overlay covers the window.
  virtual bool IsProcessingVisible() = 0;
  virtual void SetLeftEnable(bool AValue) = 0;
  virtual void SetRightEnable(bool AValue) = 0;
  // The item of row AIndex; nil for an index out of range, or with
  // AOnlySelected for a row that is not selected.
  virtual TMyItem* GetMyItemFromList(int AIndex, bool AOnlySelected) = 0;
  virtual void SetErrorVisible(bool AValue) = 0;
  // Builds the rows of the controller's current page anew.
  virtual void DoUpdateList() = 0;
  // The page buttons, their menu items, the page label and the commands that
  // need items or a selection, for page ACurrent of ACount.
  virtual void SetButtonEnabled(int ACurrent, int ACount) = 0;
};

}  // namespace vexil
