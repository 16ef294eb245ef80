#pragma once

#include <memory>
#include <string>

#include "app/forms/SyncFormController.h"
#include "app/forms/WindowKey.h"
#include "foundation/MyObjects.h"
#include "foundation/SearchExts.h"
#include "foundation/SharedObject.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"

namespace vexil {

// The secondary windows the main controller opens for the Explorer
// commands, the tray menu and the tray window. The window layer binds each
// in the controller's window factories under the name beside it; the
// controller reaches a window only through these interfaces, and a name with
// nothing bound gives no window (one log line each time). Main thread. A
// window opened this way lives on by itself: what it is handed becomes its
// own.

// A window that shows itself and comes to the front.
class ISecondaryWindow {
 public:
  virtual ~ISecondaryWindow() = default;
  virtual void Show() = 0;
  // Raised above the program's other windows, focused with ASetFocus.
  virtual void BringToFront(bool ASetFocus) = 0;
};

// The windows the tray menu and the main window open: the sync history
// (one for the run), the online recycle bin (one at a time), the log viewer
// and the thread statistics (a new one each time).
inline constexpr const char* kSyncHistoryForm = "TfSHistory";
inline constexpr const char* kRecycleForm = "TfRecycle";
class TRecycleController;
inline constexpr TWindowKey<ISecondaryWindow, TRecycleController> kRecycleWindow{
    kRecycleForm, "TRecycleController"};
inline constexpr const char* kViewLogForm = "TfViewLog";
inline constexpr const char* kThreadStatForm = "TfThreadStat";

// The older file properties window; its pages in this order.
enum class TFilePropertiesPage : int { tsFileDescription, tsGeneral, tsUpdate, tsFileVersion };
class IOldFilePropertiesForm : public ISecondaryWindow {
 public:
  virtual void SetMyItem(TOwnedRef<TSyncTask> AItem) = 0;
  virtual void SetActivePage(TFilePropertiesPage APage, bool ATabsVisible) = 0;
};
inline constexpr const char* kFilePropertiesForm = "TfFileProperties";

// The file properties window.
class IFilePropertiesForm2 : public ISecondaryWindow {
 public:
  // Set when the window could not be built; such a window is not used.
  virtual bool ErrorFlag() = 0;
  virtual void SetMyItem(TOwnedRef<TSyncTask> FileItem, const std::string& ADirectory) = 0;
};
inline constexpr const char* kFilePropertiesForm2 = "TFilePropertiesForm2";
class TFilePropertiesController;
inline constexpr TWindowKey<IFilePropertiesForm2, TFilePropertiesController> kFilePropertiesWindow2{
    kFilePropertiesForm2, "TFilePropertiesController"};

// The pages of the file sharing window.
enum class TFileSharePage : int { efpLinks, efpSend, efpOther };
class IFileShareOpener : public ISecondaryWindow {
 public:
  // Shows the window with the links, send and other pages, CurrentTab
  // selected, for the item.
  virtual void Show(TFileSharePage CurrentTab, TOwnedRef<TSyncTask> FileItem) = 0;
  using ISecondaryWindow::Show;
};
inline constexpr const char* kFileShareForm = "TFileShareForm";
class TFileShareController;
inline constexpr TWindowKey<IFileShareOpener, TFileShareController> kFileShareWindow{
    kFileShareForm, "TFileShareController"};

// The page the folder properties window opens on.
enum class TPropShowType : int { psSharing, psDescription };
// The folder properties window's controller: it shows the window itself.
class IFolderShareController {
 public:
  virtual ~IFolderShareController() = default;
  virtual void Show(TOwnedRef<TSyncTask> AFileItem, const std::string& ADirectory,
                    TProcessType AProcessType, TPropShowType AShowType) = 0;
};
inline constexpr const char* kFolderPropertiesForm = "TfFolderProperties";
class TFolderShareController;
inline constexpr TWindowKey<IFolderShareController, TFolderShareController> kFolderPropertiesWindow{
    kFolderPropertiesForm, "TFolderShareController"};

// The links window; it owns the items handed to it.
class ILinksOpener : public ISecondaryWindow {
 public:
  virtual void SetMyItems(std::unique_ptr<TSyncTaskList> AItems) = 0;
};
inline constexpr const char* kLinksForm = "TfLinks";
class TFileLinksController;
inline constexpr TWindowKey<ILinksOpener, TFileLinksController> kLinksWindow{
    kLinksForm, "TFileLinksController"};

// One task window (transfers, moves, the error list ...), bound under
// "TfTasks"; its holder sets its kind once, right after making it.
class ITaskForm : public virtual ISyncForm {
 public:
  // Starts an asynchronous rebuild of the list.
  virtual void StartFillList() = 0;
  // Asks for a rebuild at the next tick of the window's timer.
  virtual void NeedUpdateList() = 0;
  virtual void SetAction(TSyncHistoryTaskAction AAction) = 0;
};
inline constexpr const char* kTaskForm = "TfTasks";
// The holder of the task windows, one for the run (made on first use).
class ITasksController {
 public:
  virtual ~ITasksController() = default;
  // The window of Action, made on first use: uploads share the downloads
  // window, shtaNone is the error list; nil for an action without one.
  virtual std::shared_ptr<ITaskForm> GetTasksForm(TSyncHistoryTaskAction Action) = 0;
  // Asks every window that exists for a rebuild; makes none.
  virtual void UpdateLists() = 0;
};
inline constexpr const char* kTasksController = "TTasksController";

// The media search over the sync folder.
class ISearchFilesDialog {
 public:
  virtual ~ISearchFilesDialog() = default;
  // False when the search window is open already (it comes to the front) or
  // ADir cannot be made; otherwise the window shows and the answer is true.
  virtual bool SearchFilesDialogExecute(TSearchExts& ASearchExts, const std::string& ADir,
                                        const std::string& ABrowseDir,
                                        const std::string& AOpenURL) = 0;
};
inline constexpr const char* kSearchFilesDialog = "ISearchFilesDialog";

// A window shown modally, that goes once its opener lets it go; the
// answer is the window's modal result.
class IModalWindow {
 public:
  virtual ~IModalWindow() = default;
  virtual int ShowModal() = 0;
};

// The account page's windows: the choice of the synchronized folders of a
// sync folder (held by the window while it is open) and the password change.
class ISelectFoldersForm : public IModalWindow {
 public:
  virtual void SetSFolder(TSyncFolderRef ASFolder) = 0;
  // Opened by the first-run wizard for the folder it sets up: every folder
  // left unticked is stopped.
  virtual void SetFromLogin(bool AFromLogin) = 0;
};
inline constexpr const char* kSelectFoldersForm = "TfSelectFolders";
class TSelectFoldersController;
inline constexpr TWindowKey<ISelectFoldersForm, TSelectFoldersController> kSelectFoldersWindow{
    kSelectFoldersForm, "TSelectFoldersController"};
inline constexpr const char* kChangePasswordForm = "TfChangePassword";

// The progress state of the taskbar button.
enum class TTaskState : int { Noprogres, Identerminate, Normal, Error, Pause };

// The program's state on its taskbar button, one for the run, owned by the
// main window. Main thread.
class ITaskbarConnect {
 public:
  virtual ~ITaskbarConnect() = default;
  // Whether the program has a taskbar button.
  virtual void SetVisible(bool AVisible) = 0;
  // The overlay icon of that index; -1 shows none.
  virtual void SetOverIconIndex(int AIndex) = 0;
  // The progress bar: its value of the maximum, in the given state.
  virtual void SetProgressValue(int AValue) = 0;
  virtual void SetProgressValueMax(int AValue) = 0;
  virtual void SetProgressState(TTaskState AState) = 0;
  // The thumbnail's tooltip.
  virtual void SetHint(const std::string& AHint) = 0;
  // Whether the thumbnail is the program's picture instead of the window.
  virtual void SetShowThumbImage(bool AValue) = 0;
};
inline constexpr const char* kTaskbarConnect = "TWinSevenConnect";

}  // namespace vexil
