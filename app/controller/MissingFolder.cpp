// Two questions the sync engine puts to the user through the main window
// and waits for: where a linked folder's missing local folder went, and what
// to do with an item another computer deleted on the server.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/controller/MainController.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/LocalProcLinks.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderBreak.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderPath.h"
#include "sync/SyncFolderPlacement.h"

namespace vexil {
namespace {

using F = TFolderIsAlreadySyncType;
namespace fs = std::filesystem;

void ResumeSynchronization() {
  if (TDesktop* desktop = gDesktop.Get()) desktop->Resume();
}

// How the chosen place relates to the sync folders other than `folder`.
F SyncedAround(const std::string& chosen, const TSyncFolder& folder) {
  std::vector<TSyncFolderRef> others;
  {
    TSyncList& list = Sync().List;
    const TListLock<TSyncList> reading(list, TLockType::ltLockForRead,
                                       "TMainController.OnSFolderMissingCallBack");
    for (int i = 0; i < list.Count(); ++i) {
      TSyncFolder* other = list.GetItems(i);
      if (other != nullptr && other != &folder &&
          other->Status() != TSyncFolderStatus::sfsDeleted) {
        others.emplace_back(other);
      }
    }
  }
  for (const TSyncFolderRef& held : others) {
    const std::string& path = held.get()->PCFolder;
    if (TMyProc::PathIsAtOrBelow(chosen, path)) {
      return TMyProc::PathIsAtOrBelow(path, chosen) ? F::fasSelf : F::fasAsChild;
    }
    if (TMyProc::PathIsAtOrBelow(path, chosen)) return F::fasAsParent;
  }
  return F::fasNone;
}

// Why the folder cannot move to the chosen place; empty when it can. Its
// own last place is always taken back (it may still be missing: the engine
// asks again at its next check).
std::string Refusal(const std::string& chosen, const TSyncFolder& folder) {
  if (chosen == folder.PCFolder) return {};
  std::error_code error;
  if (chosen.empty() || !fs::is_directory(chosen, error)) {
    return TranslatedText("Errors", "Synchronize") + " '" + folder.Name +
           "': " + TranslatedText("Errors", "DirName");
  }
  const F synced = SyncedAround(chosen, folder);
  return synced == F::fasNone ? std::string() : AlreadySyncMessage(synced, folder.Name);
}

// A linked folder's shortcut file in its parent sync folder follows it.
void PointShortcutAt(TSyncFolder& folder, const std::string& chosen) {
  if (folder.ParentID <= 0) return;
  const TOwnedRef<TSyncTask> root = GetRoot(folder);
  if (!root) return;
  const std::string shortcut = TMyProc::ToPath(root->directory, root->name);
  if (!TLocalProc::SetShortcutTarget(shortcut, chosen)) {
    Log().AddText("The shortcut " + shortcut + " could not be pointed at " + chosen,
                  "TfMain.OnSFolderMissingCallBack");
  }
}

}  // namespace

void TMainController::SFolderMissing(std::int64_t AId) {
  // Whether a button answered; the window may keep its callback longer.
  const auto answered = std::make_shared<bool>(false);
  try {
    TSync* sync = gSync.Get();
    const TSyncFolderRef folder = sync ? sync->List.GetSFolderRef(AId) : TSyncFolderRef();
    if (!folder.get()) {
      ResumeSynchronization();
      return;
    }
    const auto dialog = InterfaceController()->CreatePNGMessageFormWithDirInstance();
    if (!dialog) {
      ResumeSynchronization();
      return;
    }
    dialog->SetMessageForDir(
        Format(TranslatedText("SyncTranslation", "defineNewPath"), {folder.get()->Name}),
        TranslatedText("SyncTranslation", "folderNotFound"), folder.get()->PCFolder,
        {mbOK, mbCancel},
        [this, answered](IPNGMessageForm* Sender, TMsgDlgBtn ButtonPressed) {
          const TCloseAction action = OnSFolderMissingCallBack(Sender, ButtonPressed);
          if (action == caFree) *answered = true;
          return action;
        },
        false, "");
    dialog->ShowModal();
    // A window closed without a button (the program ends) answers nothing.
    if (!*answered) ResumeSynchronization();
  } catch (...) {
    LogCaught("TfMain.SFolderMissing");
    if (!*answered) ResumeSynchronization();
  }
}

TCloseAction TMainController::OnSFolderMissingCallBack(IPNGMessageForm* Sender,
                                                       TMsgDlgBtn ButtonPressed) {
  try {
    auto* withDir = dynamic_cast<IPNGMessageFormWithDir*>(Sender);
    TSync* sync = gSync.Get();
    // Held while it is worked on: the engine may let go of it meanwhile.
    TSyncFolderRef folder =
        withDir && sync ? sync->List.GetSFolderRef(withDir->oldPath()) : TSyncFolderRef();
    if (TSyncFolder* found = folder.get(); found && found->PCFolder != withDir->oldPath()) {
      folder = TSyncFolderRef();  // only a folder of that very place
    }
    if (TSyncFolder* found = folder.get()) {
      if (ButtonPressed == mbOK) {
        const std::string chosen = withDir->PathText();
        const std::string refused = Refusal(chosen, *found);
        if (!refused.empty()) {
          Sender->SetError(refused);
          return caNone;
        }
        HandleNewPath(*found, chosen);
        PointShortcutAt(*found, chosen);
      } else {
        // The local folder is gone, the server's copy may be the only one
        // left: only the synchronization ends, the server and the shortcut
        // stay as they are.
        Log().AddText(found->PCFolder + ": synchronization ended, the folder is missing",
                      "TfMain.OnSFolderMissingCallBack");
        BreakSynchronization(*found, true);
        folder = TSyncFolderRef();
        FreeBrokenSFolder(found);
      }
    }
  } catch (...) {
    LogCaught("TfMain.OnSFolderMissingCallBack");
  }
  ResumeSynchronization();
  return caFree;
}

LResult TMainController::OnSetActionForDeleteOnServerMessage(TSyncTask* ATask) {
  try {
    if (ATask == nullptr) throw TMyException("No synced item to ask about");
    FActionForDeleteOnServerResult = GetActionForDeleteOnServer(*ATask);
    return DeleteQuestionResult(FActionForDeleteOnServerResult);
  } catch (...) {
    LogCaught("TMainController.OnSetActionForDeleteOnServerMessage");
    return 0;
  }
}

void TMainController::OnDeleteActionChosenMessage(WParam AApplyForAll, LParam AAction) {
  try {
    if (AApplyForAll != 1 || (AAction != 1 && AAction != 2)) return;
    if (!FormVisible()) return;
    SetActionForDeleteOnServer(AAction == 1 ? TSyncDeleteLocal::sdlYes
                                            : TSyncDeleteLocal::sdlRestore);
  } catch (...) {
    LogCaught("TMainController.OnDeleteActionChosenMessage");
  }
}

}  // namespace vexil
