#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/fileproperties/FilePropertiesForm.h"
#include "app/forms/SyncFormController.h"
#include "foundation/FileTypes.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyObjects.h"
#include "model/MyItem.h"
#include "platform/Thread.h"

namespace vexil {

// The mark of a property the window did not change.
inline constexpr const char* kNotChanged = "NOT_CHANGED";

// The logic of the file properties window for one synced file: it loads the
// file's properties (and for premium accounts its direct link, for photos a
// preview), saves what the user changed in up to three calls, renames the
// local file, and replaces it with another local file so that the sync
// engine uploads the new content to the same service file. Work runs on
// workers that hold the controller; their completions run on the main
// thread and do nothing once the window closed (CloseForm). InWork counts
// the running loads, saves and updates. Made by TGUI::FileProperties for
// each window; main thread. Failures are logged under
// "TFilePropertiesController.<method>".
class TFilePropertiesController : public ISyncFormController,
                                  public std::enable_shared_from_this<TFilePropertiesController> {
 public:
  TFilePropertiesController() = default;
  ~TFilePropertiesController() override;

  std::string GetFormClass() override { return "TFilePropertiesForm2"; }
  void AttachForm(ISyncForm* /*AForm*/) override {}
  void DetachForm(ISyncForm* AForm) override;
  ISyncForm* CurrentSyncForm() override { return Form; }

  void OnFormCreate(IFilePropertiesForm* AForm);
  // The file and the folder that holds it (the opener's, through the window).
  void SetMyItem(TOwnedRef<TMyItem> FileItem, const std::string& ADirectory);
  void DoFormShow();
  void OnFormClose(TCloseAction& Action);
  void OnFormDestroy();
  void OnButtonSaveClick();
  void OnUpdateSaveClick();
  void DoRenameFile();
  void DoCancelRename();
  // Before each key of the description takes effect (and after a paste):
  // the text is kept to 255 characters.
  void DoDescKeyPress();
  void DoSetError();
  void Processing(int PlusProcessingCounter);

  IFilePropertiesForm* Form = nullptr;
  const TFileType* FileType = nullptr;
  bool CloseForm = false;
  int InWork = 0;
  std::string UpdateFrom, UpdateTo;
  bool UpdateResult = false;
  std::string ErrorMessage;
  TOwnedRef<TMyItem> MyItem;
  std::string Directory;
  RFilePropertiesInfo FirstFilePropInfo;
  int PrevCaret = 0;

 private:
  void OnGetFilePropertiesInfoTerminate();
  void OnGetItemDirectLinkTerminate();
  void OnGetMyItemPreviewTerminate(TThread& Sender);
  void OnSaveFilePropertiesTerminate(const std::string& response);
  void OnUpdateTerminate();
  void LoadProperties();
  void DoUpdateFile();
};

// One save of a file's properties: the changed values (else kNotChanged)
// sent in the order tags, description, private flag; the first error text
// (a call's reply, or the failure of a call) ends it and is the result
// `response`. Frees itself; counted as SaveFileProperties while it exists.
class TSaveFilePropertiesThread : public TThread {
 public:
  TSaveFilePropertiesThread() { SetFreeOnTerminate(true); }
  std::int64_t ID = 0;
  std::string Description = kNotChanged;
  std::string tags = kNotChanged;
  std::string makePrivate = kNotChanged;
  std::string response;
  std::shared_ptr<TFilePropertiesController> Owner;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_{&TThreadCount::SaveFileProperties};
};

}  // namespace vexil
