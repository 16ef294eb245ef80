#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/fileshare/FileShareForm.h"
#include "app/forms/SyncFormController.h"
#include "foundation/InterfaceController.h"
#include "model/MyItem.h"
#include "platform/Thread.h"

namespace vexil {

// One sending of a file to addresses, handed to its worker by value.
struct RStartSharingForFile {
  std::int64_t ID = 0;
  std::string Text;
  std::vector<std::string> emails;
};

// The logic of the file sharing window for one synced file: the links of
// the Links page (and for premium accounts the direct link), the codes of
// More Options, the photo's preview, and the sending of the file to the
// addresses typed on the Send page, which runs on its own after the window
// closed. Each page's first showing does its work once. Workers that hold
// the controller report on the main thread and do nothing once the window
// closed (CloseForm). Made by TGUI::FileShare for each window; main thread.
// Failures are logged under "TFileShareController.<method>".
class TFileShareController : public ISyncFormController,
                             public std::enable_shared_from_this<TFileShareController> {
 public:
  std::string GetFormClass() override { return kFileShareForm; }
  void AttachForm(ISyncForm* /*AForm*/) override {}
  void DetachForm(ISyncForm* AForm) override;
  ISyncForm* CurrentSyncForm() override { return Form; }

  void OnFormCreate(IFileShareForm* AForm);
  void Show(const SFilePropertiesTab& ShownTab, eFilePropertiesTab CurrentTab,
            TOwnedRef<TMyItem> FileItem);
  void OnChangePage(int ATabIndex);
  // The close button: sends to the valid addresses when it reads Save, and
  // closes the window in every case.
  void bCloseClick();
  void lAddMessageClick();
  void lPremiumClick();
  void OnChangeLanguage();
  void OnFormClose(TCloseAction& Action);
  // The placeholder of the message box for the item.
  std::string MessagePlaceholder() const;

  IFileShareForm* Form = nullptr;
  TOwnedRef<TMyItem> MyItem;
  SFilePropertiesTab wasShownTab;
  bool isDirectLinkGetting = false;
  bool CloseForm = false;
  int AddMessageFlag = 0;

 private:
  void OnGetItemDirectLinkTerminate();
  void OnGetMyItemPreviewTerminate(TThread& Sender);
  void StartDirectLink();
  static void SendFile(const RStartSharingForFile& AInfo);
};

}  // namespace vexil
