/*
 * Takes the account off this computer as a row of separate steps run by Execute. Running processes
 * are finished first, so that they do not work on the lists and folders emptied after them; the
 * database connections and the user folder come near the end. Each step goes through Step, which
 * keeps an exception from stopping the later ones. The window behind sourceHandle hears of the
 * progress through posted messages.
 */
#include "app/controller/UnlinkAccount.h"

#include <chrono>

#include "app/controller/DesktopOperations.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/Clock.h"
#include "serverapi/Account.h"
#include "sync/SyncFolderBreak.h"
#include "sync/SyncHistory.h"

namespace vexil {
namespace {

using FS = TSyncFolderStatus;
constexpr auto kAnalysisStep = std::chrono::milliseconds(500);
constexpr int kAnalysisSteps = 20;  // ten seconds at most

void Post(WindowHandle window, std::uint32_t msg, WParam wParam, LParam lParam) {
  // Without an interface controller the message is dropped and the thread goes on.
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(window, msg, wParam, lParam);
  }
}

}  // namespace

TUnlinkAccountThread::TUnlinkAccountThread() {
  SetFreeOnTerminate(true);
}

// An empty problem means that the failure is only logged; otherwise the text is also queued for
// the user.
void TUnlinkAccountThread::Step(const std::string& problem, const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    LogCaught("TUnlinkAccountThread.Execute");
    if (!problem.empty()) problems.push_back(problem);
  }
}

void TUnlinkAccountThread::Execute() {
  if (FinishProcesses && gDesktop.Get() != nullptr) Step({}, FinishProcesses);
  Post(sourceHandle, WM_PROCESSING_STATUS,
       static_cast<WParam>(TProcessingFormStatus::pfsUnlinkAccount), 1);
  Step({}, [this] { EmptyAccountTree(); });
  Step({}, [this] { ClearTransfersAndHistory(); });
  if (!SaveUserKeys) {
    Step({}, [] {
      if (const auto& registry = Desktop().Registry) registry->DeleteUserKey();
    });
  }
  Step({}, [this] { BreakFolders(); });
  Step({}, [] { DBResetAll(false); });
  Step({}, [this] { RemoveUserFolder(); });
  Step({}, [] { Sync().activeRootName = "Vexil"; });
}

void TUnlinkAccountThread::EmptyAccountTree() {
  TAccount& account = Account();
  account.List.Dirs.ClearItems();
  account.Space = 0;
  account.FreeSpace = 0;
  account.MaxFileSize = 0;
  // Posted after the sizes are zeroed, so that the window finds the new values when it handles the
  // message.
  Post(sourceHandle, WM_FILL_SPACE_BAR, 0, 0);
}

void TUnlinkAccountThread::ClearTransfersAndHistory() {
  Sync().ActiveTasks.ClearLists();
  SyncHistory()->Clear();
}

// From the last folder to the first, so that linked folders go before the
// sync root they belong to.
void TUnlinkAccountThread::BreakFolders() {
  TSyncList& list = Sync().List;
  // Only references are gathered under the read lock. The slow work and the removals come after it
  // is released, while the references keep the folders alive until their turn.
  list.RWLock(TLockType::ltLockForRead, "Folders");
  std::vector<TSyncFolderRef> folders;
  for (int i = list.Count() - 1; i >= 0; --i) {
    if (TSyncFolder* folder = list.GetItems(i); folder && folder->Status() != FS::sfsDeleted)
      folders.emplace_back(folder);
  }
  list.RWUnLock(TLockType::ltLockForRead, "Folders");
  for (TSyncFolderRef& held : folders) {
    TSyncFolder* folder = held.get();
    // A folder whose break fails is still removed and deleted below; the user gets a text that
    // names its path.
    Step(TranslatedText("Captions", "breakSync") + " '" + folder->PCFolder +
             "': " + TranslatedText("Errors", "programExecution"),
         [&] { BreakFolder(*folder); });
    list.Lock();
    list.Remove(folder);
    list.UnLock();
    if (Sync().GetActiveSFolder() == folder) Sync().SetActiveSFolder(nullptr);
    // This thread's own reference must go before the delete, which waits for the holders and would
    // otherwise wait for this one.
    held = TSyncFolderRef();
    delete folder;  // waits for the other holders
  }
}

void TUnlinkAccountThread::BreakFolder(TSyncFolder& folder) {
  // Polls until the analysis ends, at most 20 times 500 ms. After that the synchronization is
  // broken even if the folder is still being analyzed.
  for (int i = 0; i < kAnalysisSteps && folder.Status() == FS::sfsAnalyzing; ++i)
    Clock().Sleep(kAnalysisStep);
  BreakSynchronization(folder, false);
}

void TUnlinkAccountThread::RemoveUserFolder() {
  const TDesktop& desktop = Desktop();
  // The failure comes back as a result and not as an exception, so the text for the user is added
  // here and not by Step.
  if (!RemoveTreeInside(desktop.Path.myUserDir, desktop.Path.userDir)) {
    problems.push_back(TranslatedText("Errors", "DeleteFolder") + ": " + desktop.Path.myUserDir);
  }
}

}  // namespace vexil
