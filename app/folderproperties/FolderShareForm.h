#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncFormController.h"
#include "foundation/MyObjects.h"

namespace vexil {

// The pages of the folder properties window, in page order.
enum class TTabFolderProperty : int {
  tpGeneral,
  tpPermissions,
  tpFileLinks,
  tpEmbed,
  tpDescription
};

using TInvitedMemberList = std::vector<RInvitedMember>;

// The folder properties and sharing window as its controller drives it.
// Main thread. The window keeps the controller's processing count: each
// Processing(true) adds one to it, each Processing(false) takes one off.
class IFolderShareForm : public virtual ISyncForm {
 public:
  // The window itself, to show and bring to the front.
  virtual ISecondaryWindow& GetForm() = 0;
  virtual void SetFonts() = 0;
  // Of ISyncForm: SetControls, SetTranslation, Processing and InitForm (the
  // one-time set-up after creation, done once however often it is asked).
  // Prepares the pages of the mode and selects its first page.
  virtual void DoFormShow() = 0;
  // Shows the controller's loaded sharing properties.
  virtual void FillFolderProperties() = 0;
  virtual void UpdateLayout(int AMenuIndex) = 0;
  virtual void HideFolderNameEdit() = 0;
  // Ends renaming: the new name on success, else the old one again.
  virtual void FinishRename(bool ASuccess) = 0;
  // The trimmed sub-domain input; an empty one hides an old check result.
  virtual std::string GetSubdomainToCheck() = 0;
  // The invitation box holds something other than its placeholder.
  virtual bool HasInviteEmails() = 0;
  virtual std::string GetInviteEmails() = 0;
  virtual std::string GetCustomMessage() = 0;
  virtual bool GetNewMembersCanEdit() = 0;
  // Appends the members the list shows, with their rights.
  virtual void GetInvitedMemberList(TInvitedMemberList& AList) = 0;
  // At most 255 characters; otherwise the description page shows, focused.
  virtual bool IsDescriptionValid() = 0;
  virtual std::string GetDescriptionText() = 0;
  virtual void SetDescriptionText(const std::string& Value) = 0;
  virtual bool GetMakeDefault() = 0;
  virtual bool GetApplyToAllFolders() = 0;
  // Private access is chosen.
  virtual bool GetDoNotShare() = 0;
  virtual bool GetAddPassword() = 0;
  // The password to send (empty with the box clear or a stored password's
  // filler shown); also sets the loaded properties' passwordProtected to the
  // state of the add-password box.
  virtual std::string GetPassword() = 0;
  // Password and confirmation are equal; else the confirmation is focused.
  virtual bool PasswordsMatch() = 0;
  // A check reply, or for an empty one the text of a free name.
  virtual void ShowSubdomainCheckResult(const std::string& Value) = 0;
  virtual std::string GetSubdomainName() = 0;
  virtual void SetFolderName(const std::string& Value) = 0;
  // The shared or the plain folder icon; nothing for nil.
  virtual void SetImageIcon(const TFolderProperties* AProperties) = 0;
  // 0 view only, 1 upload and edit.
  virtual int GetPermissionIndex() = 0;
  virtual std::string GetSharingLink() = 0;
  // The Save button acts as Close.
  virtual bool IsCloseMode() = 0;
  // The error line; an empty text hides it.
  virtual void ShowError(const std::string& Value) = 0;
  // The forum-code list from the first (true) or the second code form.
  virtual void FillIMGCodes(bool AUseCodeV1) = 0;
  // The members list; nil shows no row at all.
  virtual void DoFillInvites(std::unique_ptr<TInvitedMemberList> AList) = 0;
  // The three link lists from the controller's lists.
  virtual void FillFileLinks() = 0;
};

}  // namespace vexil
