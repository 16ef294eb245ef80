#pragma once

#include <string>

#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncFormController.h"

namespace vexil {

// A window that shows and edits one folder's description, as its controller
// (TFolderPropertiesController) drives it. No window of the program
// implements it. Main thread.
class IFolderPropertiesForm : public virtual ISyncForm {
 public:
  // The set-up after creation, in this order.
  virtual void CreateControls() = 0;
  virtual void ApplyFonts() = 0;
  virtual void ApplyTexts() = 0;
  // Before the first showing: the folder's name and kind of page.
  virtual void PrepareShow(const std::string& AName, TPropShowType AShowType) = 0;
  // The window object, to show and bring to the front.
  virtual ISecondaryWindow* FormWindow() = 0;
  // The busy state (the controller counts its operations).
  virtual void SetBusy(bool ABusy) = 0;
  // The description as the window holds it, to show it or to save it.
  virtual std::string ReadDescription() = 0;
  virtual void ShowDescription(const std::string& AText) = 0;
  // The text to save: the description, or "NOT_CHANGED" when the user
  // changed nothing.
  virtual std::string DescriptionToSave() = 0;
  virtual void ShowErrorText(const std::string& AText) = 0;
  // Takes back a rename the user began.
  virtual void CancelRename() = 0;
  // Whether the description may be edited and saved.
  virtual void SetDescriptionEnabled(bool AValue) = 0;
  virtual void SetSaveEnabled(bool AValue) = 0;
  // The folder's local directory, shown beside its name.
  virtual void ShowDirectory(const std::string& ADirectory) = 0;
};

}  // namespace vexil
