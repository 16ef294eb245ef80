#pragma once

#include <set>
#include <string>

#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncFormController.h"
#include "foundation/FileTypes.h"
#include "model/MyItem.h"

namespace vexil {

using eFilePropertiesTab = TFileSharePage;
using SFilePropertiesTab = std::set<eFilePropertiesTab>;

// The file sharing window: the opener's Show (IFileShareOpener) beside what
// its controller asks of it, in the controller's order. Main thread.
class IFileShareForm : public virtual ISyncForm, public IFileShareOpener {
 public:
  using IFileShareOpener::Show;

  virtual void SetFonts() = 0;
  // SetControls and SetTranslation are ISyncForm's.
  // Hides the pages not shown and selects CurrentTab (the Links page when
  // it is not shown), running the page change for it.
  virtual void SetTabs(const SFilePropertiesTab& ShownTab, eFilePropertiesTab CurrentTab) = 0;
  // Processing(bool) is ISyncForm's: the busy overlay.
  virtual std::string GetBtnCloseCaption() = 0;
  virtual std::string GetMessageText() = 0;
  virtual std::string GetAddPeopleText() = 0;
  virtual void SetDownloadLinkText(const std::string& Value) = 0;
  virtual void SetDirectLinkText(const std::string& Value) = 0;
  virtual void SetDirectLinkEnabled(bool Value) = 0;
  virtual void SetPremiumVisible(bool Value) = 0;
  virtual void SetHTMLText(const std::string& Value) = 0;
  virtual void SetForumText(const std::string& Value) = 0;
  // The file type's icon; nothing for nil.
  virtual void SetFileBitmap(const TFileType* AFileType) = 0;
  // The error picture in place of the preview.
  virtual void SetErrorBitmap() = 0;
  // GetHandle is ISyncForm's.
  // The message box shown (true) or folded away.
  virtual void SetMessageHeight(bool Value) = 0;
  virtual void AlignLinks() = 0;
  // The close button reads Save (true) or Close.
  virtual void ShowSaveBtn(bool AShow) = 0;
  // The preview from the picture's bytes; the reason when it cannot be
  // read, else empty.
  virtual std::string SetPreviewFromStream(const std::string& AStream, TImgType AImgType) = 0;
};

}  // namespace vexil
