// The main controller's openers of the secondary windows: each asks the
// window factories for a new window, hands it what it shows and lets it live
// on by itself.
#include <filesystem>
#include <memory>
#include <string>

#include "app/controller/ControllerSupport.h"
#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "foundation/FileTypes.h"
#include "foundation/LocalProcShell.h"
#include "foundation/MyProcPaths.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "sync/SyncHistory.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// The type cannot be deduced from the name, so this template serves only calls that spell out the
// interface, such as NewWindow<ISearchFilesDialog>.
template <class I>
std::shared_ptr<I> NewWindow(const char* name) {
  return InterfaceController()->CreateFormInstance<I>(name);
}

void ShowInFront(ISecondaryWindow& window) {
  window.Show();
  window.BringToFront(true);
}

}  // namespace

void TMainController::ShowFileVersion(TOwnedRef<TSyncTask> SyncTask) {
  const auto form = NewWindow<IOldFilePropertiesForm>(kFilePropertiesForm);
  if (!form) return;
  // The form takes over the reference. When no form could be made, the item is released as this
  // method returns.
  form->SetMyItem(std::move(SyncTask));
  form->SetActivePage(TFilePropertiesPage::tsFileVersion, false);
  ShowInFront(*form);
}

void TMainController::ShowFileProperties(TOwnedRef<TSyncTask> SyncTask) {
  const auto form = NewWindow(kFilePropertiesWindow2);
  // A form can be made and still report an error; it is then dropped without being shown or given
  // the item.
  if (!form || form->ErrorFlag()) return;
  // Copied before the move: SyncTask gives up its item in the next call, and the order in which
  // arguments are evaluated is not fixed.
  const std::string directory = SyncTask->directory;
  form->SetMyItem(std::move(SyncTask), directory);
  ShowInFront(*form);
}

void TMainController::ShowFileShareForm(TOwnedRef<TSyncTask> SyncTask) {
  const auto form = NewWindow(kFileShareWindow);
  if (!form) return;
  // This window's Show takes the page and the item together, so ShowInFront, which calls Show
  // without arguments, does not fit here.
  form->Show(TFileSharePage::efpLinks, std::move(SyncTask));
  form->BringToFront(true);
}

void TMainController::ShowFolderProperties(TOwnedRef<TSyncTask> SyncTask, TPropShowType ShowType) {
  const auto controller = NewWindow(kFolderPropertiesWindow);
  if (!controller) return;
  // The directory is copied first for the same reason as in ShowFileProperties.
  const std::string directory = SyncTask->directory;
  controller->Show(std::move(SyncTask), directory, TProcessType::ptSync, ShowType);
}

void TMainController::ShowLinksForm(std::unique_ptr<TSyncTaskList> STasks) {
  const auto form = NewWindow(kLinksWindow);
  if (!form) return;
  // Ownership of the whole list passes to the form; without a form it is freed on return.
  form->SetMyItems(std::move(STasks));
  ShowInFront(*form);
}

void TMainController::ShowTasksForm(WParam AAction) {
  // The action arrives as a plain number, so its range is checked before the cast to the
  // enumeration. Anything above shtaRestored is ignored.
  if (AAction > static_cast<WParam>(TSyncHistoryTaskAction::shtaRestored)) return;
  const auto holder = TasksController();
  if (!holder) return;
  if (const auto form = holder->GetTasksForm(static_cast<TSyncHistoryTaskAction>(AAction)))
    form->Show();
}

void TMainController::BrowseSyncTaskFolder(const TSyncHistoryTask* ASyncHistoryTask) {
  if (ASyncHistoryTask == nullptr) return;
  try {
    TSyncHistoryList& recent = SyncHistory()->LastUpdates;
    // The lock covers both the search and the use of the record, so that the name and directory
    // are read while the record is still listed.
    const TListLock<TSyncHistoryList> reading(recent, TLockType::ltLockForRead, "LastUpdates");
    bool listed = false;
    // Compares addresses only, so a record that has already left the list is not dereferenced. The
    // loop ends at the first match.
    for (int i = 0; i < recent.Count() && !listed; ++i)
      listed = recent.GetItems(i) == ASyncHistoryTask;
    if (listed)
      TLocalProc::BrowseFolderAndSelectItem(
          TMyProc::ToPath(ASyncHistoryTask->directory, ASyncHistoryTask->name));
  } catch (...) {
    LogAt("TMainController.BrowseSyncTaskFolder");
  }
}

void TMainController::SearchNewFiles(const std::string& ABrowseDir, const std::string& AOpenURL) {
  try {
    const TFileTypesList* types = gFileTypesList.Get();
    TSync* sync = gSync.Get();
    if (types == nullptr || sync == nullptr) return;
    // Keeps the folder from being deleted while its path is read and handed to the dialog.
    const TSyncFolderRef active = sync->GetActiveSFolderRef();
    std::error_code ec;
    // With the error code a path that cannot be examined counts as no directory instead of
    // throwing, and the search is not offered.
    if (!active.get() || !fs::is_directory(active.get()->PCFolder, ec)) return;
    TSearchExts exts;
    types->GetAllTypes(exts);
    if (const auto dialog = NewWindow<ISearchFilesDialog>(kSearchFilesDialog))
      dialog->SearchFilesDialogExecute(exts, active.get()->PCFolder, ABrowseDir, AOpenURL);
  } catch (...) {
    LogAt("TMainController.SearchNewFiles");
  }
}

}  // namespace vexil
