// The server's deletions applied on the disk, and the question the user is
// asked about them.
#include <array>
#include <string>

#include "database/ItemTransaction.h"
#include "foundation/Constants.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcFiles.h"
#include "sync/SyncActionSteps.h"
#include "sync/SyncActions.h"
#include "sync/SyncTaskLinks.h"
#include "sync/SyncTaskOperationsPlace.h"
#include "sync/SyncTaskSharing.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

using namespace actions;
using A = TSyncHistoryTaskAction;
using S = TSyncTaskStatus;
using D = TSyncDeleteLocal;

// Deletions the program decides itself: the share was withdrawn, a
// download found the file gone, the server refused the file's properties.
// Every other deletion comes from the server and is the user's to decide.
constexpr std::array<const char*, 3> kProgramDecided = {"OnUnInviteSTask", "HandleError",
                                                        "UpdateFileProperties2"};

bool ProgramDecided(const std::string& callerTag) {
  for (const char* tag : kProgramDecided) {
    if (callerTag == tag) return true;
  }
  return false;
}

constexpr const char* kApplyForAllId = "126F4266-0D47-48AE-B1D7-B30ED0C68544";

struct TDeleteSite {
  TSyncTask& item;
  const std::string& computerName;
  const std::string& callerTag;

  bool Run() {
    CheckExit(true, true);
    SetParentUpdated(item, true);
    if (Stopped(item)) {
      MarkDeleted();
    } else {
      if (!item.NewOnSite() && MustAsk()) {
        const D answer = AskUser();
        if (answer == D::sdlAsk) {
          KeptUnanswered();
          return true;
        }
        if (answer == D::sdlNo) {
          KeepOnlyHere();
          return true;
        }
        if (answer == D::sdlRestore) {
          if (!RestoreOnServer(item)) {
            throw TSyncException(ErrorsText("restoreItemsOnSite"));
          }
          return true;
        }
      }
      DeleteLocal();
      ResetRetry(item);
    }
    Log().AddText("id: " + std::to_string(item.id) + "; " + item.Path(),
                  "OnDeleteSiteSTask > " + callerTag);
    return true;
  }

  bool MustAsk() const { return !ProgramDecided(callerTag) && !IsSharedForCurrentUser(item); }

  // A standing choice answers without a question. Else the main window
  // asks; the send gives the caller's transactions up meanwhile, as the
  // main thread's own work waits for them. sdlAsk: nobody answered.
  D AskUser() {
    const D standing = UserOptions().Sync.DeleteOnLocal;
    if (standing != D::sdlAsk) return standing;
    LResult answer = 0;
    if (const auto controller = gInterfaceController.Get()) {
      answer = controller->SendMessage(controller->MainHandle(), WM_SET_ACTION_FOR_DELETE_ON_SERVER,
                                       0, 0, &item);
    }
    if (answer >= DeleteQuestionResult(D::sdlYes) &&
        answer <= DeleteQuestionResult(D::sdlRestore)) {
      return static_cast<D>(answer - DeleteQuestionResult(D::sdlYes));
    }
    return D::sdlAsk;
  }

  // Without an answer nothing is lost: the local copy and its row stay as
  // they are, the history goes on, and the next analysis that finds the
  // server item gone asks again.
  void KeptUnanswered() {
    Log().AddText("Deleted on the server, kept here until the user answers: " + item.Path(),
                  "OnDeleteSiteSTask > " + callerTag);
  }

  // With the server item gone the local copy exists only here: excluded so,
  // the stop keeps it on the disk (an exclusion of a synced item would move
  // it to the Trash), and including it again uploads it.
  void KeepOnlyHere() {
    SetNewOnLocal(item, true);
    SetDoNotSync(item, TSyncStopType::sstManually, false, false);
  }

  void MarkDeleted() {
    if (item.Status == S::stsDeleted) return;
    SetDeleted(item);
    AddHistory(item, A::shtaDeleted, TSyncQueueSource::sqsSite, "", computerName);
  }

  // The rows change only with the disk: a deletion the Trash refuses rolls
  // them back and leaves the item synced.
  void DeleteLocal() {
    const bool wasDeleted = item.Status == S::stsDeleted;
    const std::string path = item.Path();
    std::string failed;
    {
      TItemTransaction transaction("OnDeleteSiteSTask");
      MarkDeleted();
      failed = RemoveFromDisk(path);
      if (failed.empty()) {
        transaction.Commit();
        return;
      }
    }
    if (!wasDeleted) {
      item.Status = S::stsSynced;
      item.Save({});
    }
    if (item.isFile) RequireDiskStep<TDeleteFileException>(failed, item.directory, path);
    RequireDiskStep<TDeleteFolderException>(failed, item.directory, path);
  }

  std::string RemoveFromDisk(const std::string& path) {
    if (item.FolderShortcut()) {
      AbortUnless(BreakSubSynchronization(item, nullptr, false, true));
      return "";
    }
    if (item.isFile) return TLocalProc::MyDeleteFile(path, item.SFolder_id, true);
    return TLocalProc::MyDeleteDir(path, item.SFolder_id, true);
  }
};

}  // namespace

LResult DeleteQuestionResult(TSyncDeleteLocal action) {
  return static_cast<LResult>(action) + 1;
}

bool OnDeleteSiteSTask(TSyncTask& STask, const std::string& computerName,
                       const std::string& callerTag) {
  try {
    return TDeleteSite{STask, computerName, callerTag}.Run();
  } catch (...) {
    return Failed(STask, "OnDeleteSiteSTask",
                  [](const std::exception& e) { return CountsAgainst(e, false); });
  }
}

TSyncDeleteLocal GetActionForDeleteOnServer(const TSyncTask& STask) {
  try {
    TUserOptions& options = UserOptions();
    if (options.Sync.DeleteOnLocal != D::sdlAsk) return options.Sync.DeleteOnLocal;
    const std::string question =
        Format(TranslatedText("Questions",
                              STask.isFile ? "deletedFileOnServer" : "deletedFolderOnServer"),
               {STask.name, kProductName}) +
        "\r\n" + TranslatedText("Questions", "deleteOnLocal");
    bool applyForAll = false;
    const int pressed = TMyProc::MessageBoxWithApplyForAll(
        kProductName, question, {mbYes, mbOK}, applyForAll, mbYes,
        TranslatedText("RecycleForm", "Restore"), "", TranslatedText("RecycleForm", "Delete"), "",
        kApplyForAllId, "", true);
    // No box could be shown (nobody to answer it, or the program stops):
    // nobody answered, and nothing changes until somebody does.
    if (pressed == mrNone) return D::sdlAsk;
    const D answer = pressed == mrYes ? D::sdlYes : D::sdlRestore;
    if (applyForAll) {
      options.Sync.DeleteOnLocal = answer;
      options.Save();
      if (const auto controller = gInterfaceController.Get()) {
        controller->PostMessage(controller->MainHandle(), WM_DELETE_ACTION_CHOSEN, 1,
                                answer == D::sdlYes ? 1 : 2);
      }
    }
    return answer;
  } catch (...) {
    LogCurrentException("GetActionForDeleteOnServer");
    return D::sdlRestore;
  }
}

bool OnUnInviteSTask(TSyncTask* STask) {
  try {
    if (!STask) return false;
    TMyProc::ShowBalloonHint(
        Format(TranslatedText("SyncTranslation", "deleteSharedFolder"), {STask->name}), htInfo,
        true);
    return OnDeleteSiteSTask(*STask, "", "OnUnInviteSTask");
  } catch (...) {
    LogCurrentException("OnUnInviteSTask");
    return false;
  }
}

}  // namespace vexil
