// The main controller's part of the program update: the state stored at
// start, the check-for-updates command and the update notices' don't-ask
// flags.
#include "app/controller/MainController.h"
#include "app/update/UpdateCheck.h"
#include "foundation/AppRegistry.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "sync/SyncFolderItems.h"

namespace vexil {
namespace {

using U = TUpdateStatus;

// Gives null while there is no desktop, so callers test the result before using it. The shared
// pointer they get keeps the registry alive for the length of their call.
std::shared_ptr<IRegistry> AccountFlags() {
  const TDesktop* desktop = gDesktop.Get();
  return desktop ? desktop->Registry : nullptr;
}

// Whether the first sync folder's root is in sync.
bool FirstRootSynced() {
  TSync* sync = gSync.Get();
  if (sync == nullptr) return false;
  // This reference stays in scope until the root's status has been read, because the root is taken
  // from the folder it refers to.
  const TSyncFolderRef first = sync->List.FirstSFolderRef();
  if (first.get() == nullptr) return false;
  const TOwnedRef<TSyncTask> root = GetRoot(*first.get());
  return root && root->Status == TSyncTaskStatus::stsSynced;
}

// The update notice's don't-ask flag, or empty for any other notice.
std::string DontAskKeyOf(TBaseHintItem& HintItem) {
  const auto* update = dynamic_cast<TUpdateHintItem*>(&HintItem);
  return update ? update->DontAskStr : std::string();
}

}  // namespace

// Acts on the update state found at start. An exception from any branch ends here in the log, so
// it does not reach the caller.
void TMainController::HandleUpdateStatus() {
  try {
    TUpdate& update = Desktop().Update;
    switch (update.Status.load()) {
      case U::usAvailable:
      case U::usDownloading:
        TUpdateProc::ResetUpdate();
        break;
      case U::usDownloaded:
        // With updateOnStart off, nothing is asked and the downloaded state stays as it is.
        if (!update.updateOnStart) break;
        // The order of the && matters: the installer is started only after a Yes, and the program
        // terminates only if that start reports success. After a No or a failed start it runs on
        // with the state unchanged.
        if (TMyProc::MessageBox(
                Format(TranslatedText("Infos", "updateDownloaded_"), {kProductName}), kProductName,
                mtInformation, {mbYes, mbNo}) == mrYes &&
            TLocalProc::RunSilentUpdate()) {
          Terminate();
        }
        break;
      case U::usUpdated:
        ChangeUpdate([](TUpdate& changed) {
          // An empty result is the condition for clearing the record. Otherwise usUpdated and the
          // id are kept, so a later call can try the deletion again.
          if (TUpdateProc::DeleteRecordedInstaller(changed, "TMainController.HandleUpdateStatus")
                  .empty()) {
            changed.Status = U::usNone;
            changed.id = 0;
          }
        });
        break;
      case U::usNone:
        break;
    }
  } catch (...) {
    LogCurrentException("TMainController.HandleUpdateStatus");
  }
}

// Puts the same question as HandleUpdateStatus, but a Yes only ends the program; no installer is
// started from here.
void TMainController::SuggestUpdate() {
  try {
    if (TMyProc::MessageBox(Format(TranslatedText("Infos", "updateDownloaded_"), {kProductName}),
                            kProductName, mtInformation, {mbYes, mbNo}) == mrYes) {
      TDesktop& desktop = Desktop();
      // Both flags are set before ExitProgram, so whatever runs during the exit already sees them.
      desktop.stopProcess = true;
      desktop.exitProgram = true;
      ExitProgram(true);
      return;
    }
    // Reached only when the answer was not Yes. A missing sync object, folder or root counts as
    // not synced and leaves the animation alone.
    if (FirstRootSynced()) StartAnimate(false);
  } catch (...) {
    LogCurrentException("TMainController.SuggestUpdate");
  }
}

void TMainController::OnCheckForUpdatesClick() {
  try {
    switch (Desktop().Update.Status.load()) {
      case U::usDownloading:
        TMyProc::MessageBox(Format(TranslatedText("Infos", "updateDownloading_"), {kProductName}),
                            kProductName, mtInformation, {mbOK});
        break;
      case U::usDownloaded:
        SuggestUpdate();
        break;
      // Every other state starts a new check, usAvailable included.
      default:
        TUpdateProc::Check(TUpdateProc::OnCheckTerminate, false, true);
        break;
    }
  } catch (...) {
    LogCurrentException("TMainController.OnCheckForUpdatesClick");
  }
}

// AllowView is only ever lowered to false. For other notices, an empty key or no registry, the
// caller's value stands.
void TMainController::NotifyViewUpdateItem(TBaseHintItem& HintItem, bool& AllowView) {
  try {
    const std::string key = DontAskKeyOf(HintItem);
    if (key.empty()) return;
    if (const auto flags = AccountFlags(); flags && flags->GetUserFlag(key)) AllowView = false;
  } catch (...) {
    LogCurrentException("TMainController.NotifyViewUpdateItem");
  }
}

void TMainController::NotifyHideUpdateItem(TBaseHintItem& HintItem) {
  try {
    const auto* update = dynamic_cast<TUpdateHintItem*>(&HintItem);
    // Only a set DontAskFlag is stored; an unset one returns here and does not clear a flag saved
    // earlier. The key is the one NotifyViewUpdateItem reads.
    if (update == nullptr || update->DontAskStr.empty() || !update->DontAskFlag) return;
    if (const auto flags = AccountFlags()) flags->SetUserFlag(update->DontAskStr, true);
  } catch (...) {
    LogCurrentException("TMainController.NotifyHideUpdateItem");
  }
}

}  // namespace vexil
