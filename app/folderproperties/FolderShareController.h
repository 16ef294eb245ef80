#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "app/folderproperties/FolderShareForm.h"
#include "app/forms/SyncFormController.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "model/MyItem.h"

namespace vexil {

class TThread;

// The logic of the folder properties and sharing window for one folder:
// in the sharing mode private or public access, the link and its right, a
// sub-domain and password, embed and widget codes, the members and new
// invitations; in the description mode the folder's name (renamed on disk)
// and its description. Every server operation runs on a worker thread of
// its own (FolderShareThreads.h) that holds the controller, so the
// controller outlives the window while work still runs; results come back
// on the main thread, and once the window has closed (Form nil) they touch
// no window. Every Processing(true) it asks of the window is matched by
// exactly one Processing(false). Made by TGUI::FolderShare for each window;
// main thread. Failures are logged under "TFolderShareController.<method>"
// and leave the window as it was unless a step shows a text.
class TFolderShareController : public ISyncFormController,
                               public IFolderShareController,
                               public std::enable_shared_from_this<TFolderShareController> {
 public:
  TFolderShareController() = default;
  ~TFolderShareController() override;

  // ISyncFormController: the window registers itself through OnFormCreate.
  std::string GetFormClass() override { return kFolderPropertiesForm; }
  void AttachForm(ISyncForm* AForm) override;
  void DetachForm(ISyncForm* AForm) override;
  ISyncForm* CurrentSyncForm() override { return Form; }

  // The window's creation: fresh state, then the window's InitForm.
  void OnFormCreate(IFolderShareForm* AForm);
  // Takes over the item's reference and opens the window on the mode's page.
  void Show(TOwnedRef<TSyncTask> AFileItem, const std::string& ADirectory,
            TProcessType AProcessType, TPropShowType AShowType) override;
  // The window's page changed: its data is loaded once per window.
  void OnTabChanged(TTabFolderProperty ATabFolderProperty);
  void bCheckClick();
  // The Save button (and Enter): closes in Close mode, else sends the
  // invitations, the rights and the changes of the mode.
  void bSaveClick();
  void SetChanges();
  void SetSFProperties(bool AViewOnly);
  // Withdraws the invitation of the address in AEMails.
  void UnInvite();
  void FindActiveInvitesForDirectory();
  // Renames the folder on disk inside its directory; the name must be one
  // leaf name and never replaces an existing item.
  bool TryRenameFolder(const std::string& ANewName);
  void FillIMGCodes(bool AUseCodeV1);
  // The codes that show the folder on a web page; empty while the folder has
  // no link.
  std::string GetEmbedCode();
  std::string GetWidgetCode(int AWidth, int AHeight);
  void PreviewEmbedFolder();
  void PreviewWidget();
  void OnFormClose(TCloseAction& Action);
  void OnFormCloseQuery(bool& CanClose);

  // The terminate handlers of the workers, main thread.
  void OnGetPropertiesTerminate(const std::string& errorText);
  void OnGetLinksTerminate(const std::string& resultText);
  void OnCheckSubdomainTerminate();
  void OnSetPropertiesTerminate(const std::string& errorText);
  void OnGetDirDescriptionTerminate(const std::string& Description);
  void OnSetDirDescriptionTerminate(const std::string& response);
  void OnSharingDirTerminate(bool AShared);

  // The window; nil once it has closed.
  IFolderShareForm* Form = nullptr;
  int FInProcess = 0;
  TOwnedRef<TMyItem> MyItem;
  std::string Directory;
  TProcessType ProcessType = TProcessType::ptNone;
  TPropShowType ShowType = TPropShowType::psSharing;
  // One entry per file of the folder, in the same order.
  std::vector<std::string> IMGCode2, IMGCode, HTMLTags, PlainLinks;
  std::string OldDescription;
  std::string CheckSubdomainResult;
  bool FirstDescription = true;
  bool FirstFileLinksOpened = true;
  bool FirstPropertiesOpened = true;
  std::unique_ptr<TFolderProperties> SFProperties;
  std::vector<std::string> AEMails;
  bool InvitesAccessChanged = false;

 private:
  void Processing(bool InProcess);
  // Starts a worker that holds this controller; false (logged) when it
  // could not start.
  bool StartThread(TThread* thread, const char* context);
  void StartInvitations();
  void StartRightsChange();
  bool ConfirmDescription();
  bool PasswordAccepted();
  void SendDescription();
  // The shared flag and folder icon of the loaded properties.
  void ApplySharedState();
  // The sub-domain typed, without a web scheme and the service's domain.
  std::string SubdomainInput();
  std::string FolderLink() const;
};

}  // namespace vexil
