/*
 * Loads a folder's description into its properties window and saves the edited text. Show and
 * DoSetDescription each start a worker with copies of the values it needs; the worker calls the
 * service and hands its result through Synchronize to the matching Terminate method, which updates
 * the form. Processing counts the running work and locks editing meanwhile. The workers hold the
 * controller by shared pointer, so it outlives a destroyed form, and the null Form then stops late
 * results.
 */
#include "app/folderdescription/FolderPropertiesController.h"

#include <utility>

#include "app/controller/ControllerSupport.h"
#include "app/controller/FormEvents.h"
#include "foundation/Globals.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcWindows.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

// Ignores case, so "Error: x" matches; a text shorter than six characters cannot. The cast keeps
// tolower defined for bytes above 127.
bool StartsWithError(const std::string& AText) {
  std::string head = AText.substr(0, 6);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "error:";
}

}  // namespace

void TFolderPropertiesController::OnFormCreate(IFolderPropertiesForm* AForm) {
  try {
    Form = AForm;
    oldDescription.clear();
    ErrorMessage.clear();
    firstDescription = true;
    processType = TProcessType::ptNone;
    InProcess = 0;
    Form->CreateControls();
    Form->ApplyFonts();
    Form->ApplyTexts();
  } catch (...) {
    LogAt("TFolderPropertiesController.OnFormCreate");
  }
}

void TFolderPropertiesController::Show(TOwnedRef<TMyItem> AFileItem, const std::string& ADirectory,
                                       TProcessType AProcessType, TPropShowType AShowType) {
  try {
    MyItem = std::move(AFileItem);
    Directory = ADirectory;
    processType = AProcessType;
    SendFormEvent(AShowType == TPropShowType::psDescription ? "Folder properties" : "Folder share");
    if (Form == nullptr || !MyItem) return;
    Form->PrepareShow(MyItem->name, AShowType);
    Form->ShowDirectory(Directory);
    // Copied here because OnFormDestroy may release MyItem while the worker runs.
    const std::int64_t dirID = MyItem->id;
    Processing(true);
    TThreadAnonymouse::Run(gThreadCount.GetDirDescription, [self = shared_from_this(), dirID] {
      std::string description;
      try {
        // With an id of 0 or less no call is made and the description stays empty.
        if (dirID > 0) description = AcquireMyWeb()->getDirDescription(dirID);
      } catch (...) {
        LogAt("TGetDirDescriptionThread.Execute");
      }
      // Capturing by reference relies on Synchronize running the call before it returns.
      Synchronize([&] { self->OnGetDirDescriptionTerminate(description); });
    });
    if (ISecondaryWindow* window = Form->FormWindow()) {
      window->Show();
      window->BringToFront(true);
    }
  } catch (...) {
    LogAt("TFolderPropertiesController.Show");
  }
}

void TFolderPropertiesController::OnGetDirDescriptionTerminate(const std::string& ADescription) {
  if (Form == nullptr) return;
  try {
    oldDescription = ADescription;
    // A failure can arrive as the description text itself, so the prefix decides between the
    // message box and the edit field.
    if (StartsWithError(ADescription)) {
      TMyProc::MessageBox(TranslatedText("Errors", "GetDescription") + ". " + ADescription, "Vexil",
                          mtError, {mbOK});
    } else {
      Form->ShowDescription(ADescription);
    }
  } catch (...) {
    LogAt("TFolderPropertiesController.OnGetDirDescriptionTerminate");
  }
  Processing(false);
}

void TFolderPropertiesController::DoSetDescription() {
  if (Form == nullptr || !MyItem) return;
  try {
    Processing(true);
    const std::int64_t id = MyItem->id;
    const std::string description = Form->DescriptionToSave();
    TThreadAnonymouse::Run(
        gThreadCount.SaveFileProperties, [self = shared_from_this(), id, description] {
          std::string response;
          try {
            // A folder's description is saved as a folder's, for this folder alone.
            if (description != kNotChanged) {
              response = AcquireMyWeb()->setDirDescription(id, description, false, false);
              // Thrown so that the catch below logs it; response keeps the text and carries it to
              // the completion.
              if (!response.empty()) throw TMyException(response);
            }
          } catch (...) {
            LogAt("TSetDirDescriptionThread.Execute");
          }
          Synchronize([&] { self->OnSetDirDescriptionTerminate(response, description); });
        });
  } catch (...) {
    LogAt("TFolderPropertiesController.DoSetDescription");
    // No completion will run if the start failed, so the count raised above is taken back here.
    Processing(false);
  }
}

void TFolderPropertiesController::OnSetDirDescriptionTerminate(const std::string& AResponse,
                                                               const std::string& ASaved) {
  // Comes before the form test so that the count is balanced even when the window is gone.
  Processing(false);
  if (Form == nullptr) return;
  try {
    if (!AResponse.empty()) {
      ErrorMessage = AResponse;
      Form->ShowDescription(oldDescription);
      DoSetError();
    } else if (ASaved != kNotChanged) {
      oldDescription = Form->ReadDescription();
    }
  } catch (...) {
    LogAt("TFolderPropertiesController.OnSetDirDescriptionTerminate");
  }
}

void TFolderPropertiesController::DoSetError() {
  if (Form != nullptr) Form->ShowErrorText(ErrorMessage);
}

void TFolderPropertiesController::DoCancelRename() {
  if (Form != nullptr) Form->CancelRename();
}

void TFolderPropertiesController::Processing(bool AInProcess) {
  // A count, not a flag: with two pieces of work running it is 2, drops to 1 when one ends and
  // still locks the form, and frees it at 0.
  InProcess += AInProcess ? 1 : -1;
  if (Form == nullptr) return;
  const bool busy = InProcess > 0;
  Form->SetBusy(busy);
  Form->SetDescriptionEnabled(!busy);
  Form->SetSaveEnabled(!busy);
}

void TFolderPropertiesController::OnFormDestroy() {
  try {
    Form = nullptr;
    MyItem.reset();
  } catch (...) {
    LogAt("TFolderPropertiesController.OnFormDestroy");
  }
}

void RegisterFolderPropertiesController() {
  if (const auto factory = gInterfaceController.Get()) {
    factory->Forms.Bind<ISyncFormController>(TFolderPropertiesController::kClassName, [] {
      // shared_from_this needs an owning shared pointer, so the controller must be made this way.
      return std::make_shared<TFolderPropertiesController>();
    });
  }
}

}  // namespace vexil
