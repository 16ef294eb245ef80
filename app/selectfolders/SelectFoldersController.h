#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/AccountFolders.h"
#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncFormController.h"
#include "app/selectfolders/SelectFoldersView.h"
#include "foundation/AccountTree.h"
#include "foundation/SharedObject.h"
#include "model/SyncFolderRow.h"
#include "platform/Thread.h"

namespace vexil {

class TSyncTask;

// A folder of the account as the window's tree shows it while a new sync
// folder is set up: the folder, its path below the sync folder ("" for the
// root, "A/B" below it) and whether it has no stopped record (Synced).
struct TAccountFolderChoice {
  TAccountFolder Folder;
  std::string RelativePath;
  bool Synced = false;
};

// The controller of the folder choice window: which folders of a sync folder
// synchronize. For a sync folder already in use (any status but sfsNew) the
// tree is its synced folders, and OK stops the unticked ones by hand and
// starts the re-ticked ones again; for a new one (the first-run wizard) the
// tree is the account's folders fetched from the service, and OK writes a
// stopped record for each unticked folder in one transaction, undone whole
// when any step fails. One per window, made through TGUI::SelectFolders by
// the window, which lets it go when it is destroyed.
//
// Threads: the handlers run on the main thread. The tree is filled and the
// choice applied by a worker each (TFillFolderTreeThread,
// TAcceptChangesThread) that holds the controller and hands every window
// call over to the main thread; while one runs the window is busy and
// refuses to close. Once the window closes (IsClosing) the workers stop at
// their next step and their end handlers do nothing. The controller owns the
// items of the nodes. Failures are logged under the operation's name; the
// silent abort is not.
class TSelectFoldersController : public TSyncFormController,
                                 public std::enable_shared_from_this<TSelectFoldersController> {
 public:
  static constexpr const char* kClassName = "TSelectFoldersController";

  TSelectFoldersController() = default;
  ~TSelectFoldersController() override;

  std::string GetFormClass() override { return kSelectFoldersForm; }

  // Set by the opener before the window shows.
  void SetSFolder(TSyncFolderRef ASFolder);
  void SetFromLogin(bool AFromLogin) { FFromLogin = AFromLogin; }

  // The window's events.
  void OnFormCreate(ISelectFoldersView* AForm);
  void OnFormShow();
  void OnFormClose();
  bool OnFormCloseQuery() const { return !FInProcess; }
  void OnFormDestroy();
  void OnbOKClick();
  void OnbCancelClick();
  // The selection moved to ANode.
  void OnNodeCheck(TFolderNode* ANode);
  // The user clicked ANode's box (the tree applied its rule already).
  void OnNodeClicked(TFolderNode* ANode);
  // A radio button was clicked: AClickToCheck for "synchronize", ASwitchState
  // the button's state after the click.
  void OnRBCheckClick(bool AClickToCheck, bool ASwitchState);

  bool InProcess() const { return FInProcess; }
  bool Modified() const { return FModified; }
  bool IsClosing() const { return FIsClosing.load(); }
  bool FromLogin() const { return FFromLogin; }
  // The tree shows the account's folders (a new sync folder).
  bool NewFolderMode() const;

  // Workers of these windows that have not ended yet.
  static int Running() { return FRunning.load(); }

 private:
  friend class TSelectFoldersWorker;
  friend class TFillFolderTreeThread;
  friend class TAcceptChangesThread;
  class TAccountTreeAdapter;

  // Runs `work` with the window on the main thread and waits; raises the
  // silent abort when the window is closing or gone, and what `work` raised.
  void OnUi(const std::function<void(ISelectFoldersView&)>& work);
  void Processing(bool AValue, TProcessingFormStatus AStatus, TProcessingControl AControl);
  template <class T>
  bool StartWorker(std::function<void(TThread&)> AOnTerminate);

  // Worker bodies.
  void FillTree();
  void FillExistingTree(TSyncFolder& AFolder);
  void FillNewTree();
  void AddParentSTask(TOwnedRef<TSyncTask> AItem, TFolderNode* AParent,
                      std::vector<std::int64_t>& AVisited);
  TFolderNode* AddSTaskAsNode(TOwnedRef<TSyncTask> AItem, TFolderNode* AParent);
  // True when something changed.
  bool AcceptChanges(bool AFromLogin);
  bool AcceptNewFolder(TSyncFolder& AFolder, bool AFromLogin);
  bool AcceptExistingFolder();
  // The end handlers.
  void OnFillAccountTreeTerminate(TThread& Sender);
  void OnAcceptChangesTerminate(TThread& Sender);

  ISelectFoldersView* FForm = nullptr;
  TSyncFolderRef FSFolder;
  bool FInProcess = false;
  bool FCheckingFlag = false;
  bool FModified = false;
  bool FFromLogin = false;
  bool FAsked = false;  // the question before OK was asked in this window
  std::atomic<bool> FIsClosing{false};
  // The items the nodes carry; freed with the controller, which the workers
  // hold, so a worker never reads a freed item.
  std::vector<TOwnedRef<TSyncTask>> FItems;
  std::vector<std::unique_ptr<TAccountFolderChoice>> FChoices;
  std::exception_ptr FAcceptFailure;  // the last accept's failure, if any
  static inline std::atomic<int> FRunning{0};
};

}  // namespace vexil
