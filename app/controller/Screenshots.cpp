/*
 * Saves a screenshot from the clipboard into the active sync folder, away from the thread that
 * asked for it. ThreadSaveScreenshot starts a counted worker, which runs SaveScreenshot: the
 * program's state, the user's option and the folder are checked first, then the one-time notice is
 * dealt with, and the picture is read and written last. The notice is decided on the worker, while
 * its box is shown through Synchronize.
 */
#include <QImage>
#include <atomic>
#include <memory>
#include <mutex>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "app/screenshots/ClipboardImage.h"
#include "app/screenshots/ScreenshotSave.h"
#include "foundation/AppRegistry.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"

namespace vexil {

namespace {

constexpr const char* kFirstScreenshotFlag = "FirstScreenshotMsgView";

std::atomic<int> gScreenshotThreads{0};
// Guards the first-screenshot flag: two saves at once show the notice once.
std::mutex gFirstScreenshotLock;

// The active sync folder's local path; empty without one.
std::string ActiveSyncFolder() {
  TSync* sync = gSync.Get();
  if (sync == nullptr) return {};
  const TSyncFolderRef active = sync->GetActiveSFolderRef();
  return active.get() ? active.get()->PCFolder : std::string();
}

// True the first time it is asked for the signed-in account (and after the
// preferences cleared the flag).
bool TakeFirstScreenshot() {
  // Without a registry the notice is skipped, since nothing could remember that it was shown and
  // it would come back with each save.
  const std::shared_ptr<IRegistry> registry = Desktop().Registry;
  if (!registry) return false;
  const std::lock_guard guard(gFirstScreenshotLock);
  if (registry->GetUserFlag(kFirstScreenshotFlag)) return false;
  // Set before the box is made, so a notice that cannot be built or shown is not tried again.
  registry->SetUserFlag(kFirstScreenshotFlag, true);
  return true;
}

void ShowFirstScreenshotMessage() {
  Synchronize([] {
    // Caught inside the callable, so a notice that fails is only logged and SaveScreenshot still
    // goes on to the picture.
    try {
      const auto box = InterfaceController()->CreatePNGMessageFormInstance();
      if (!box) return;
      box->SetMessage(
          Format(TranslatedText("Messages", "FirstScreenshotMsg"), {kProductName, kProductName}),
          Format(TranslatedText("Messages", "FirstScreenshotCaption"), {kProductName}), {mbOK},
          nullptr, false, "");
      box->ShowModal();
    } catch (...) {
      LogAt("TMainController.SaveScreenshot(1)");
    }
  });
}

}  // namespace

void TMainController::ThreadSaveScreenshot() {
  try {
    TThreadAnonymouse::Run(gScreenshotThreads, [this] { SaveScreenshot(); });
  } catch (...) {
    LogAt("TMainController.ThreadSaveScreenshot");
  }
}

void TMainController::SaveScreenshot() {
  if (CheckExit(false, true) || !UserOptions().General.HandleScreenshots) return;
  const std::string folder = ActiveSyncFolder();
  // Tested before the notice, so a run without a sync folder does not use up the one-time flag.
  if (folder.empty()) return;
  if (TakeFirstScreenshot()) ShowFirstScreenshotMessage();
  try {
    const QImage picture = ClipboardScreenshot();
    TScreenshotSaver(ScreenshotCounter(), TLocalProc::GetPreviewImageFileName)
        .Save(folder, picture);
  } catch (...) {
    LogAt("TfMain.SaveScreenshot");
  }
}

}  // namespace vexil
