#pragma once

#include <memory>
#include <string>

#include "app/folderdescription/IFolderPropertiesForm.h"
#include "app/forms/SyncFormController.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyObjects.h"
#include "model/MyItem.h"

namespace vexil {

// The controller of a window that shows and edits only a folder's
// description: it reads the description in a worker when shown and saves the
// window's text in another. Nothing in the program makes one (TGUI's
// FolderProperties is called by no code; folder descriptions go through the
// folder sharing controller); it is bound under "TFolderPropertiesController".
//
// Threads: the workers (counted as GetDirDescription and SaveFileProperties)
// hold the controller and hand their results to the main thread, where every
// field changes; a result after the window went changes nothing. Failures are
// logged under the method's name; a failed read shows a box, a refused save
// the service's text in the window.
class TFolderPropertiesController
    : public TSyncFormController,
      public std::enable_shared_from_this<TFolderPropertiesController> {
 public:
  static constexpr const char* kClassName = "TFolderPropertiesController";
  // What a save sends when the user changed nothing: nothing.
  static constexpr const char* kNotChanged = "NOT_CHANGED";

  std::string GetFormClass() override { return "TfFolderDescription"; }

  void OnFormCreate(IFolderPropertiesForm* AForm);
  // Keeps the folder (owned from now on), reads its description and shows
  // the window.
  void Show(TOwnedRef<TMyItem> AFileItem, const std::string& ADirectory, TProcessType AProcessType,
            TPropShowType AShowType);
  void DoSetDescription();
  void DoSetError();
  void DoCancelRename();
  void DoRenameFolder() {}
  // The busy count: +1 on, -1 off; the window is busy while it is above 0.
  void Processing(bool AInProcess);
  TCloseAction OnFormClose() { return caFree; }
  bool OnFormCloseQuery() const { return InProcess <= 0; }
  void OnFormDestroy();

  const std::string& OldDescription() const { return oldDescription; }
  const std::string& Error() const { return ErrorMessage; }
  const TMyItem* Item() const { return MyItem.get(); }

 private:
  void OnGetDirDescriptionTerminate(const std::string& ADescription);
  void OnSetDirDescriptionTerminate(const std::string& AResponse, const std::string& ASaved);

  IFolderPropertiesForm* Form = nullptr;
  std::string ErrorMessage;
  std::string oldDescription;
  TOwnedRef<TMyItem> MyItem;
  std::string Directory;
  TProcessType processType = TProcessType::ptNone;
  bool firstDescription = true;
  int InProcess = 0;
};

// Binds the controller's maker under "TFolderPropertiesController".
void RegisterFolderPropertiesController();

}  // namespace vexil
