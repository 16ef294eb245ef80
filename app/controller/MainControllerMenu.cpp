// The commands of the file manager's context menu: the text arrives at the
// main window, a command thread collects what the command needs, and its end
// handler carries the command out on the main thread.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "explorer/CopyThread.h"
#include "explorer/MenuThread.h"
#include "foundation/BuildSettings.h"
#include "foundation/CaseFold.h"
#include "foundation/Constants.h"
#include "foundation/Exceptions.h"
#include "foundation/MyProcClipboard.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "model/LocalProcLinks.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/Http.h"
#include "platform/Utf8.h"
#include "serverapi/Account.h"
#include "sync/SyncControllerWork.h"
#include "sync/SyncTaskLinks.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using A = TMenuAction;

using TPathList = std::vector<std::string>;

// The query of a web address, every value percent-encoded: a name with
// "&", "#" or "=" stays one value.
std::string WithQuery(std::string url,
                      const std::vector<std::pair<const char*, std::string>>& query) {
  // The first pair is joined with "?" and each later one with "&", so the given url must not have
  // a query already. For example, u = "a&b" gives "?u=a%26b".
  char separator = '?';
  for (const auto& [key, value] : query) {
    // The key is wrapped in std::string because adding a char to a plain character pointer would
    // move the pointer instead of joining text.
    url += separator + std::string(key) + "=" + UrlEncode(value);
    separator = '&';
  }
  return url;
}

std::string TweetAddress(const TSyncTask& task) {
  return WithQuery(std::string(build::kTwitterSite) + "/intent/tweet",
                   {{"original_referer", task.downloadLink},
                    {"source", "tweetbutton"},
                    {"text", task.name + " - "},
                    {"url", task.downloadLink},
                    {"via", std::string(kProductName) + " for Windows"}});
}

std::string FacebookAddress(const TSyncTask& task) {
  return WithQuery(std::string(build::kFacebookSite) + "/sharer.php", {{"u", task.downloadLink}});
}

void OpenPage(const std::string& url) {
  InterfaceController()->OpenInternetExplorer(url, true, false);
}

void ShowForced(const std::string& text, THintTypeEx kind) {
  TMyProc::ShowBalloonHint(text, kind, true);
}

bool AccountLocked() {
  // Having no account counts as not locked, so callers get false rather than a failure.
  const TAccount* account = gAccount.Get();
  return account != nullptr && account->Locked.load();
}

// The commands that need no verified account and no selection.
bool ServedUnverified(char key) {
  return key == 'b' || key == 'f' || key == 'i';
}

// RunMenuCommand dereferences the path list of these commands without a check. OnMenuTerminate
// relies on this list to stop them when there are no paths, so a new command that uses paths
// unconditionally belongs here too.
bool NeedsPaths(TMenuAction action) {
  return action == A::maCopyIntoSyncFolder || action == A::maShortcutsToFolders;
}

// The retry commands do use paths, but RunMenuCommand checks for a missing list itself, so they
// may pass without one. A command named neither here nor in NeedsPaths must arrive with at least
// one task.
bool NeedsNothing(TMenuAction action) {
  return action == A::maPremiumPage || action == A::maHelpPage || action == A::maRetryFile ||
         action == A::maRetryFolder;
}

// The list's first task, which leaves the list's care for a window's.
TOwnedRef<TSyncTask> TakeFirst(TSyncTaskList& tasks) {
  // The list must not be empty. The slot is set to null rather than removed, so the count stays
  // the same and the list no longer refers to the task when it is destroyed.
  TOwnedRef<TSyncTask> first(tasks.GetItems(0));
  tasks.SetItems(0, nullptr);
  return first;
}

std::string DownloadLinks(const TSyncTaskList& tasks) {
  std::string text;
  for (int i = 0; i < tasks.Count(); ++i) {
    // Null slots are skipped. Each link ends with a line break, the last one included.
    if (const TSyncTask* task = tasks.GetItems(i)) text += task->downloadLink + "\r\n";
  }
  return text;
}

// A shortcut in the active sync folder to each selected folder, under a
// free name.
void LinkFoldersIntoSyncFolder(const TPathList& paths) {
  TSync& sync = Sync();
  if (sync.List.Count() == 0) return;
  const TSyncFolderRef active = sync.GetActiveSFolderRef();
  if (!active.get()) return;
  for (const std::string& path : paths) {
    // With an error code the check does not throw: a path that is gone or unreadable is skipped
    // and the remaining ones still get their shortcuts.
    std::error_code ec;
    if (!fs::is_directory(path, ec)) continue;
    // The shortcut is named after the last part of the path, so "C:\Work\Docs" gives "Docs".
    TLocalProc::CreateLink(path, active.get()->PCFolder, fs::path(path).filename().string(), "", "",
                           0, true, true);
  }
}

void CopyIntoSyncFolder(std::unique_ptr<TPathList> paths) {
  auto* thread = new TCopyThread();
  // The paths are moved in before Start, because the thread may read them as soon as it runs.
  thread->FFileName = std::move(*paths);
  thread->Start();
}

}  // namespace

LResult TMainController::OnCopyDataMessage(const CopyData& AData) {
  try {
    // The text ends at the first NUL: "ab\0cd" gives "ab". Without a NUL, find returns npos and
    // substr keeps the whole data.
    const std::string text = AData.data.substr(0, AData.data.find('\0'));
    if (text.empty()) return 0;
    if (!IsValidUtf8(text)) {
      Log().AddText("A command text that is not UTF-8 was refused",
                    "TMainController.OnCopyDataMessage");
    } else if (SameText(text, "folderlock")) {
      // This word is a notification rather than a command with a key, so it is answered here and
      // starts no thread.
      ShowForced(TranslatedText("SyncTranslation", "mesBox2"), htInfo);
    } else {
      OnMenuProc(text);
    }
  } catch (...) {
    LogAt("TMainController.OnCopyDataMessage");
  }
  return 0;
}

void TMainController::OnMenuProc(const std::string& Mess) {
  // The key, the text and the end handler are all set before Start, since the thread may use them,
  // or even end, at once. LongPath gets the whole message, the part that KeyOf reads included.
  auto* thread = new TMenuThread();
  thread->Key = TMenuThread::KeyOf(Mess);
  thread->LongPath = Mess;
  // The thread can outlive the controller. The handler holds only a weak reference, so it does not
  // keep the token alive, and it leaves "this" untouched once the token is gone.
  const std::weak_ptr<bool> alive = alive_;
  thread->OnTerminate = [this, alive](TThread& ended) {
    if (alive.lock()) OnMenuTerminate(static_cast<TMenuThread&>(ended));
  };
  thread->Start();
}

void TMainController::OnMenuTerminate(TMenuThread& Sender) {
  // Taken first, so that they go with this handler in every case.
  std::unique_ptr<TPathList> paths = std::move(Sender.PathList);
  std::unique_ptr<TSyncTaskList> tasks = std::move(Sender.STasks);
  try {
    // A TEmptyException thrown from here on ends the command quietly, without a log entry; other
    // exceptions are logged.
    CheckExit(true, true);
    BringRecycleToFront();
    const TAccount* account = gAccount.Get();
    if (!ServedUnverified(Sender.Key) && (account == nullptr || !account->Verified.load())) return;
    // The thread's own error comes before the selection checks. Otherwise a failed collection,
    // which may leave the lists empty, would be reported as an empty selection.
    if (!Sender.resultText.empty()) {
      ShowForced(Sender.resultText, htError);
      return;
    }
    const TMenuKeyInfo& info = MenuKey(Sender.Key);
    if (NeedsPaths(info.action)) {
      if (!paths || paths->empty()) return;
    } else if (!NeedsNothing(info.action) && (!tasks || tasks->Count() == 0)) {
      // A command without a notice ends silently when nothing suitable was selected.
      if (info.notice != nullptr) {
        ShowForced(TMyProc::Format2(TranslatedText("SyncTranslation", info.notice), {kProductName}),
                   htInfo);
      }
      return;
    }
    // Both lists are handed over here; paths and tasks are empty pointers afterwards.
    RunMenuCommand(info.action, std::move(paths), std::move(tasks));
  } catch (const TEmptyException&) {
  } catch (...) {
    LogAt("TfMain.OnMenuTerminate");
  }
}

void TMainController::RunMenuCommand(TMenuAction AAction, std::unique_ptr<TPathList> APaths,
                                     std::unique_ptr<TSyncTaskList> ATasks) {
  switch (AAction) {
    case A::maCopyIntoSyncFolder:
      return CopyIntoSyncFolder(std::move(APaths));
    case A::maShortcutsToFolders:
      // APaths is not null here, as OnMenuTerminate has already turned away an absent or empty
      // list.
      return LinkFoldersIntoSyncFolder(*APaths);
    case A::maRetryFile:
    case A::maRetryFolder:
      if (!APaths) return;
      // Each path is retried separately. The last argument is true for the file command and false
      // for the folder command, the only difference between the two.
      for (const std::string& path : *APaths)
        RestartError(Sync().ActiveTasks, path, AAction == A::maRetryFile);
      return;
    case A::maPremiumPage:
      return OpenPage(TMyProc::AddURLRef(std::string(build::kProductSite) + "/payment.jsp"));
    case A::maHelpPage:
      return OpenPage(std::string(build::kProductSite) + "/help.jsp");
    default:
      // Only commands that OnMenuTerminate has checked for a non-empty task list get here, which
      // RunTaskCommand depends on.
      return RunTaskCommand(AAction, std::move(ATasks));
  }
}

void TMainController::RunTaskCommand(TMenuAction AAction, std::unique_ptr<TSyncTaskList> ATasks) {
  // ATasks must be set and hold at least one task, since the cases below take item 0 without
  // asking. The reference must not be used after ATasks has been moved on to the links window.
  TSyncTaskList& tasks = *ATasks;
  switch (AAction) {
    case A::maLinksWindow:
      // The lock is checked before the list is given away, so a locked account gets the message
      // and no window. Copying the links has the same check.
      if (AccountLocked()) return ShowForced(TranslatedText("Infos", "accountLocked"), htError);
      ShowLinksForm(std::move(ATasks));
      return TaskbarRefresh();
    case A::maCopyLinks:
      if (AccountLocked()) return ShowForced(TranslatedText("Infos", "accountLocked"), htError);
      return TMyProc::CopyToClipboard(DownloadLinks(tasks));
    case A::maFileProperties:
      return ShowFileProperties(TakeFirst(tasks));
    case A::maFileShare:
      return ShowFileShareForm(TakeFirst(tasks));
    case A::maFolderDescription:
    case A::maFolderSharing:
      ShowFolderProperties(TakeFirst(tasks), AAction == A::maFolderSharing
                                                 ? TPropShowType::psSharing
                                                 : TPropShowType::psDescription);
      return TaskbarRefresh();
    case A::maFileVersions:
      ShowFileVersion(TakeFirst(tasks));
      return TaskbarRefresh();
    case A::maMoveToExternal:
      // The task is only lent for the call and stays in the list, unlike the tasks that TakeFirst
      // hands to a window.
      MoveToExternalFolder(*tasks.GetItems(0));
      return TaskbarRefresh();
    case A::maTweet:
      return OpenPage(TweetAddress(*tasks.GetItems(0)));
    case A::maFacebook:
      return OpenPage(FacebookAddress(*tasks.GetItems(0)));
    default:
      return;
  }
}

// The taskbar button shows the tray icon's state as its overlay.
void TMainController::TaskbarRefresh() {
  try {
    const auto taskbar = GetWinSevenConnect();
    if (!taskbar) return;
    taskbar->SetVisible(true);
    const auto tray = GetTrayIcon();
    const int id = tray ? tray->GetTrayIconId() : 0;
    // Icon ids 101 to 105 become overlay indexes -1 to 3, so 103 gives 1. Any other id, including
    // the 0 used when there is no tray icon, leaves the overlay as it was.
    if (id >= 101 && id <= 105) taskbar->SetOverIconIndex(id - 102);
  } catch (...) {
    LogAt("TfMain.OnMenuTerminate > SetStatus");
  }
}

}  // namespace vexil
