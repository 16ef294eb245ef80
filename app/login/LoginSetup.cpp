// The set-up of the first sync folder in the wizard: restore or a new
// set-up, the install type, the location with its checks, the creation,
// the choice of folders, the missing folder and the end of the set-up.
#include <atomic>
#include <filesystem>
#include <memory>

#include "app/controller/ControllerSupport.h"
#include "app/controller/DesktopDatabase.h"
#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/login/LoginController.h"
#include "app/login/LoginSupport.h"
#include "database/DB.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "platform/System.h"
#include "serverapi/Account.h"
#include "serverapi/AccountWorkers.h"
#include "sync/CreateSFolderThread.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncListCreate.h"
#include "sync/SyncTaskOperationsPlace.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using P = TLoginFormPage;

constexpr const char* kFolderName = "Vexil";

// The caption of the folder picker.
std::string PickerCaption() {
  return FieldCaption(TranslatedText("Common", "selectFolder"));
}

// A new set-up starts on an empty database of the account, marked as in
// use as a sign-in's data load marks it (a crash of this run is then
// noticed at the next start).
void NewDatabase() {
  ResetDB(false);
  CreateCheckFile();
}

}  // namespace

// ---- Next on the set-up pages ----

void TLoginController::NextOnPreviousInstall() {
  if (!FToRestore) {
    SetActivePage(P::lfpInstallType);
    return;
  }
  if (Account().LoadData(Form().GetHandle(), Handler(&TLoginController::OnLoadDataTerminate)) ==
      nullptr) {
    throw TMyException(TranslatedText("Errors", "programExecution"));
  }
}

void TLoginController::NextOnInstallType() {
  if (!FToStandard) {
    SetActivePage(P::lfpFolder);
    return;
  }
  currentLocation = defaultLocation;
  FolderChecks();
}

void TLoginController::NextOnFolder() {
  // The field holds the whole path of the sync folder.
  currentLocation = FToDefaultFolder ? defaultLocation
                                     : TMyProc::MyExtractFileDir(Form().GetFolderLocationText());
  FolderChecks();
}

void TLoginController::NextOnSelectFolders() {
  const TSyncFolderRef held = SFolder();
  if (TSyncFolder* folder = held.get()) {
    // All folders: a selection made earlier goes.
    if (FToAllFolders) ClearSTasks(*folder, false);
    StartSynchronization(true);
  }
  OpenWizard();
}

void TLoginController::NextOnMissing() {
  const std::string location = Form().GetMissingFolderLocationText();
  const std::string question = TMyProc::Format2(
      TranslatedText("LoginForm", "mes2_"),
      {kFolderName, TMyProc::MyExtractFileDir(location), kFolderName, kFolderName});
  if (TMyProc::MessageBox(question, "Vexil", mtInformation, {mbOK, mbCancel}) != mrOk) {
    throw TEmptyException();
  }
  NewDatabase();
  CreateSyncFolder(location);
}

// ---- Folder checks ----

void TLoginController::FolderChecks() {
  const std::string target = TMyProc::ToPath(currentLocation, kFolderName);
  const TSyncFolderRef held = SFolder();
  TSyncFolder* folder = held.get();
  const bool unchanged =
      folder != nullptr && TMyProc::MyExtractFileDir(folder->PCFolder) == currentLocation;
  if (!unchanged) {
    const std::string warning = FolderWarning(target);
    if (!warning.empty() && !Desktop().Params.testMode &&
        TMyProc::MessageBox(warning, "Vexil", mtConfirmation, {mbOK, mbCancel}) != mrOk) {
      ILoginForm& form = Form();
      form.SetFolderLocationText(target);
      SetToDefaultFolder(false);
      OnChangeMouseUp();
      if (ActivePage() == P::lfpInstallType) SetActivePage(P::lfpFolder);
      Processing(false, TProcessingFormStatus::pfsNone);
      return;
    }
  }
  if (folder == nullptr) {
    NewDatabase();
    CreateSyncFolder(target);
    return;
  }
  MoveSetUpFolder(*folder, target);
  if (FToStandard || NoSubFolders(folder)) {
    ClearSTasks(*folder, false);
    StartSynchronization(true);
    OpenWizard();
  } else {
    ChooseFolders();
  }
}

std::string TLoginController::FolderWarning(const std::string& target) {
  std::error_code failed;
  if (fs::exists(target, failed)) {
    return TTranslation::ReplaceNewLine(
        TMyProc::Format2(TranslatedText("LoginForm", "mes1_"),
                         {kFolderName, currentLocation, kFolderName, kFolderName}));
  }
  const std::int64_t free = InterfaceController()->GetFreeSpace(currentLocation);
  const std::int64_t size = AccountRootSize();
  // The "drive" of the texts is the file system's mount point.
  const std::string drive = MountPoint(currentLocation);
  if (size > free) {
    return TMyProc::Format2(TranslatedText("LoginForm", "notEnoughSpace"),
                            {drive, kFolderName, kFolderName});
  }
  if (static_cast<long double>(free - size) < static_cast<long double>(free) * 0.1L) {
    return TMyProc::Format2(TranslatedText("LoginForm", "usedPercent"),
                            {"90%", drive, kFolderName, kFolderName});
  }
  return {};
}

// The size of the account's root folder on the service (0 when it cannot
// be had), asked on a worker while the main loop goes on.
std::int64_t TLoginController::AccountRootSize() {
  struct TOutcome {
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> size{0};
  };
  const auto outcome = std::make_shared<TOutcome>();
  // Its status messages reach no window: the end it posts would end the
  // wizard's busy state while the checks go on, and Next would be free
  // again while the folder is being made.
  auto* thread = new TGetSharedDirSizeThread;
  thread->SetFreeOnTerminate(true);
  thread->OnTerminate = [outcome](TThread& t) {
    outcome->size = static_cast<TGetSharedDirSizeThread&>(t).RootFolderSize.load();
    outcome->done = true;
  };
  thread->Start();
  WaitWhile([&] { return !outcome->done; });
  return outcome->size;
}

// The user came back after the folder was made and chose another place: the
// folder the wizard made goes when it is still empty, the new one is made
// and the folder's name and path are stored with its root item at once.
void TLoginController::MoveSetUpFolder(TSyncFolder& folder, const std::string& target) {
  if (folder.PCFolder == target) return;
  std::error_code failed;
  if (localFolderCreated) {
    localFolderCreated = false;
    if (fs::is_empty(folder.PCFolder, failed)) fs::remove(folder.PCFolder, failed);
  }
  if (!fs::exists(target, failed)) {
    if (!fs::create_directories(target, failed)) throw TCreateFolderException(target);
    localFolderCreated = true;
  }
  folder.Name = kFolderName;
  folder.PCFolder = target;
  const auto db = GlobalDB();
  constexpr const char* kTransaction = "TLoginController.OnNextMouseUp";
  db->BeginTransaction(kTransaction, TTableList::tlSFolder, TSQLBeginTransactionType::btImmediate);
  try {
    const TOwnedRef<TSyncTask> root = GetRoot(folder);
    if (root) Rename(*root, TMyProc::MyExtractFileDir(target), kFolderName);
    if (!Save(folder, false)) throw TDBException(TranslatedText("Errors", "saveToDB"));
  } catch (...) {
    db->CancelTransaction(TTableList::tlSFolder);
    throw;
  }
  db->EndTransaction(kTransaction, TTableList::tlSFolder);
}

void TLoginController::CreateSyncFolder(const std::string& path) {
  const WindowHandle source = Form().GetHandle();
  creatingSFolder = true;
  CreateSFolder(kFolderName, 0, path, source, Handler(&TLoginController::OnCreateSFolderTerminate),
                0, 0, false, "", "");
}

// The folder's work reports to the main window: the wizard goes before the
// folder's first analysis ends.
void TLoginController::StartSynchronization(bool newlyCreated) {
  const TSyncFolderRef held = SFolder();
  if (TSyncFolder* folder = held.get()) {
    Synchronize(*folder, MainWindowHandle(), newlyCreated, false, false);
  }
}

// The selection page takes the user's clicks: the work that led to it is over.
void TLoginController::ChooseFolders() {
  SetActivePage(P::lfpSelectFolders);
  Processing(false, TProcessingFormStatus::pfsNone);
}

bool TLoginController::NoSubFolders(TSyncFolder* ASFolder) {
  return ASFolder == nullptr || !TLocalProc::HasSubDirs(ASFolder->PCFolder, false, false);
}

// ---- Results ----

void TLoginController::OnCreateSFolderTerminate(TThread& Sender) {
  creatingSFolder = false;
  Guard("TLoginController.OnCreateSFolderTerminate", false, [&] {
    auto& thread = static_cast<TCreateSFolderThread&>(Sender);
    std::string error = thread.resultText;
    if (error.empty() && thread.SFolder.get() == nullptr) error = "error";
    if (!error.empty()) {
      if (OldFolderPathExists()) OpenForReCreateError();
      Processing(false, TProcessingFormStatus::pfsNone);
      ShowWorkerError(error);
      return;
    }
    TSyncFolder& folder = *thread.SFolder.get();
    SetSFolder(&folder);
    localFolderCreated = thread.localFolderCreated;
    Log().AddText("Sync folder: " + folder.PCFolder, "TLoginController.OnCreateSFolder");
    TLoginFormPage page = ActivePage();
    // A re-creation that Open started without showing the wizard.
    if (page == P::lfpStart && OldFolderPathExists()) page = P::lfpFolder;
    if (page == P::lfpInstallType || page == P::lfpFolder) {
      if (FToStandard) {
        ClearSTasks(folder, false);
        StartSynchronization(true);
        OpenWizard();
      } else {
        ChooseFolders();
      }
    } else if (page == P::lfpMissing) {
      StartSynchronization(false);
      OpenWizard();
    }
  });
}

void TLoginController::OnLoadDataTerminate(TThread& Sender) {
  Guard("TLoginController.OnLoadDataTerminate", false, [&] {
    const std::string text = WorkerResult(Sender);
    if (!text.empty()) {
      Processing(false, TProcessingFormStatus::pfsNone);
      ShowWorkerError(text);
      return;
    }
    TSyncList& list = Sync().List;
    if (list.Count() == 0) {
      // The page first: its entry would hide the line again.
      SetActivePage(P::lfpFolder);
      Form().SetBackButtonVisible(false);
      Form().SetErrorText(TranslatedText("SyncTranslation", "statusNotSet"));
      return;
    }
    std::vector<TSyncFolderRef> folders;
    list.RWLock(TLockType::ltLockForRead, "Folders");
    try {
      for (int i = 0; i < list.Count(); ++i) {
        if (TSyncFolder* folder = list.GetItems(i)) folders.emplace_back(folder);
      }
    } catch (...) {
      list.RWUnLock(TLockType::ltLockForRead, "Folders");
      throw;
    }
    list.RWUnLock(TLockType::ltLockForRead, "Folders");
    for (const TSyncFolderRef& folder : folders) {
      Synchronize(*folder.get(), MainWindowHandle(), true, false, false);
    }
    OpenWizard();
  });
}

void TLoginController::OpenWizard() {
  if (!UserOptions().NewSyncOnStartup || (canRestore && FToRestore)) {
    Desktop().openMain = true;
    Desktop().Resume();
    Form().Close();
  } else {
    SetActivePage(P::lfpWizardPage1);
  }
}

void TLoginController::ReCreateSFolder(const std::string& APath) {
  if (APath.empty()) {
    TMyException error("ReCreateSFolder: path is empty");
    Log().AddException("TLoginController.ReCreateSFolder", error, "", true);
    throw error;
  }
  CreateSyncFolder(APath);
}

void TLoginController::OpenForReCreateError() {
  if (OldFolderPathExists()) Form().SetFolderLocationText(GetOldFolderPath(false, false));
  ClearOldFolderPath();
  MainController().OpenForCreateFolder();
}

// ---- Folder dialogs ----

void TLoginController::OnChangeMouseUp() {
  Guard("TLoginController.OnChangeMouseUp", false, [&] {
    Processing(true, TProcessingFormStatus::pfsNone);
    std::string directory = TMyProc::MyExtractFileDir(Form().GetFolderLocationText());
    if (InterfaceController()->AdvSelectDirectory(PickerCaption(), directory, true)) {
      Form().SetFolderLocationText(TMyProc::ToPath(directory, kFolderName));
    }
    Processing(false, TProcessingFormStatus::pfsNone);
  });
}

void TLoginController::OnMissingChangeMouseUp() {
  Guard("TLoginController.OnMissingChangeMouseUp", false, [&] {
    std::string directory = TMyProc::MyExtractFileDir(Form().GetMissingFolderLocationText());
    if (!InterfaceController()->AdvSelectDirectory(PickerCaption(), directory, true)) return;
    // A folder named as the sync folder is taken as it is.
    if (TMyProc::ExtractDirName(directory) != kFolderName)
      directory = TMyProc::ToPath(directory, kFolderName);
    Form().SetMissingFolderLocationText(directory);
  });
}

void TLoginController::OnSelectMouseUp() {
  Guard("TLoginController.OnSelectMouseUp", false, [&] {
    const auto window = NewWindow(kSelectFoldersWindow);
    TSyncFolderRef folder = SFolder();
    if (!window || folder.get() == nullptr) return;
    window->SetSFolder(std::move(folder));
    window->SetFromLogin(true);
    window->ShowModal();
  });
}

}  // namespace vexil
