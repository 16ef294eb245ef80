// The account page's commands on the sync folder: its move to another place
// on disk, the choice of its synchronized folders, and the password change.
#include <memory>
#include <string>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "foundation/Constants.h"
#include "foundation/Format.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderMove.h"

namespace vexil {
namespace {

using P = TProcessingFormStatus;

void Inform(const std::string& text, TMsgDlgType type) {
  TMyProc::MessageBox(text, kProductName, type, {mbOK});
}

// Whether the folder may move now: its analysis is done, no move runs and
// its root is in sync.
bool ReadyToMove(const TSyncFolder& folder, const TSyncTask& root) {
  // The status is read once, so the three comparisons judge the same value even if another thread
  // changes it meanwhile.
  const TSyncFolderStatus status = folder.Status();
  return status != TSyncFolderStatus::sfsNew && status != TSyncFolderStatus::sfsAnalyzing &&
         status != TSyncFolderStatus::sfsMoving && root.Status == TSyncTaskStatus::stsSynced;
}

}  // namespace

// Works as a chain of checks in which the first that matches ends the command: not ready,
// cancelled, same place, inside itself, not confirmed. Only a confirmed choice reaches Move, which
// carries on in a thread and reports to OnMoveSFolderTerminate.
void TMainController::OnChangeClick() {
  // Tells who ends the busy state: the terminate handler once a move has started, otherwise the
  // last line of this method, which an exception reaches too.
  bool moving = false;
  try {
    Processing(true, P::pfsNone);
    TSync& sync = Sync();
    // The reference is held through the dialogs and the start of the move, because deleting a
    // folder waits for its holders.
    const TSyncFolderRef active = sync.GetActiveSFolderRef();
    TSyncFolder* folder = active.get();
    // Without an active folder the root is empty and both branches below are skipped, so folder is
    // not dereferenced when null.
    const auto root = folder ? GetRoot(*folder) : TOwnedRef<TSyncTask>();
    if (root && !ReadyToMove(*folder, *root)) {
      Inform(TranslatedText("SyncTranslation", "mesBox1"), mtConfirmation);
    } else if (root) {
      const std::string current = folder->PCFolder;
      // The user picks the parent directory, and the root name is appended to it for the
      // comparison. With the folder at /data/Vexil and the root name Vexil the dialog starts at
      // /data, and confirming /data gives /data/Vexil again, so nothing moves.
      std::string chosen = TMyProc::MyExtractFileDir(current);
      IMainForm& form = Form();
      if (!InterfaceController()->AdvSelectDirectory(TranslatedText("Common", "selectFolder") + ":",
                                                     chosen, true)) {
        // Cancelled: nothing moves.
      } else if (TMyProc::ToPath(chosen, sync.activeRootName.Get()) == current) {
        // Already there.
      } else if (TMyProc::PathIsAtOrBelow(chosen, current)) {
        // Refused before anything is asked or moved.
        form.ShowErrorHint(TranslatedText("Errors", "moveFolderToSubfolder"),
                           form.GetChangeButton());
      } else if (TMyProc::MessageBox(Format(TranslatedText("SyncTranslation", "mes4_"),
                                            {sync.activeRootName.Get()}),
                                     kProductName, mtConfirmation, {mbOK, mbCancel}) == mrOk) {
        Processing(true, P::pfsMoveSFolder);
        // The thread can end after this controller is gone, so the handler holds only a weak token
        // and checks it before it touches this.
        const std::weak_ptr<bool> alive = alive_;
        Move(*folder, chosen, [this, alive](TThread& thread) {
          if (alive.lock()) OnMoveSFolderTerminate(thread);
        });
        // Set after Move has returned: if Move throws, the flag stays false and the busy state is
        // ended below.
        moving = true;
      }
    }
  } catch (...) {
    LogAt("TfMain.bChangeClick");
  }
  if (!moving) Processing(false, P::pfsNone);
}

void TMainController::OnMoveSFolderTerminate(TThread& Sender) {
  try {
    // Ends the busy state that OnChangeClick left on. It comes first, so that a failure further
    // down cannot leave the window busy.
    Processing(false, P::pfsNone);
    IMainForm& form = Form();
    form.SetChangeButtonVisible(true);
    auto* move = dynamic_cast<TMoveSFolderThread*>(&Sender);
    // A sender of another type carries no result text, so the general error text is shown for it.
    const std::string error =
        move ? move->resultText : TranslatedText("Errors", "programExecution");
    if (!error.empty()) {
      form.ShowErrorHint(error, form.GetChangeButton());
    } else if (move->SFolder.get()) {
      form.SetFolderPathText(move->SFolder.get()->PCFolder);
    }
  } catch (...) {
    LogAt("TfMain.OnMoveSFolderTerminate");
  }
}

void TMainController::OnSelectFoldersClick() {
  try {
    TSyncFolderRef active = Sync().GetActiveSFolderRef();
    if (!active.get()) return;
    if (active.get()->Status() == TSyncFolderStatus::sfsAnalyzing) {
      Inform(TranslatedText("SyncTranslation", "mesBox3"), mtInformation);
      return;
    }
    const auto window = NewWindow(kSelectFoldersWindow);
    if (!window) return;
    // The window takes over the reference, so active must not be used after this line.
    window->SetSFolder(std::move(active));
    window->ShowModal();
  } catch (...) {
    LogAt("TMainController.OnSelectFoldersClick");
  }
}

void TMainController::OnChangePasswordClick() {
  try {
    const auto window =
        InterfaceController()->CreateFormInstance<IModalWindow>(kChangePasswordForm);
    if (window) window->ShowModal();
  } catch (...) {
    LogAt("TMainController.OnChangePasswordClick");
  }
}

}  // namespace vexil
