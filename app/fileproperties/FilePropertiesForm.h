#pragma once

#include <string>

#include "app/forms/SyncFormController.h"
#include "foundation/MyObjects.h"
#include "model/MyItem.h"

namespace vexil {

// What the file properties window shows and answers to its controller, in
// the controller's order. Main thread. The getters of changed values leave
// their argument alone when the value did not change (it then keeps the
// controller's "not changed" mark).
class IFilePropertiesForm : public virtual ISyncForm {
 public:
  // The trimmed tags, description or private flag ("-1"/"0") when changed
  // against the loaded properties.
  virtual void GetTags(std::string& ATags) = 0;
  virtual void GetDescription(std::string& ADescription) = 0;
  virtual void GetPrivate(std::string& AMakePrivate) = 0;
  // Ends the name edit and answers the edited name.
  virtual void OnBeforeRenameFile(std::string& ANewFileName) = 0;
  virtual void OnAfterRenameFile(const std::string& ANewFileName, bool ASuccess) = 0;
  virtual void OnCancelRenameFile() = 0;
  virtual void SetEditDirectLink(const std::string& AText) = 0;
  // The error line (hidden for an empty text); empties the text.
  virtual void SetError(std::string& AText) = 0;
  // The editable parts are enabled exactly when the count is 0 or less.
  virtual void OnProcessing(int ACount) = 0;
  virtual void OnGetFilePropertiesInfo(const RFilePropertiesInfo& AInfo) = 0;
  virtual void UpdateCharsLeft() = 0;
  virtual void SetFonts() = 0;
  // SetControls and SetTranslation are ISyncForm's.
  // What is known locally of the file.
  virtual void OnFormShow(const TMyItem& AMyItem) = 0;
  // The photo's preview picture of that kind; false when it cannot be read
  // (the file type's icon stays).
  virtual bool OnGetMyItemPreview(const std::string& APicture, TImgType AType) = 0;
  // The open dialog preset to AOldName; true when another file was chosen.
  virtual bool OpenDialogExecute(const std::string& AOldName, std::string& ANewName) = 0;
  virtual std::string GetDescriptionText() = 0;
  virtual void SetDescriptionText(const std::string& AText) = 0;
  // The caret as a position in the text, in characters.
  virtual int GetDescriptionCaretPos() = 0;
  virtual void SetDescriptionCaretPos(int ACaretPos) = 0;
  // Shows Save and relabels Done as Cancel.
  virtual void SetButtonSaveVisible() = 0;
  virtual void SetErrorFlag(bool Value) = 0;
};

}  // namespace vexil
