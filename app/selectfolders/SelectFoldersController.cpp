/*
 * Shows a sync folder's subfolders as a tree of ticks and turns the user's choice into stopped or
 * resumed folders. Showing the window starts a worker that fills the tree, and OK starts another
 * that applies it; both reach the window only through OnUi, which runs their work on the main
 * thread and ends them with TEmptyException once the window closes. A new sync folder is filled
 * from the account's folders and accepted in one transaction, an existing one from its stored
 * items and accepted item by item. The terminate handlers end the busy state.
 */
#include "app/selectfolders/SelectFoldersController.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/controller/ControllerSupport.h"
#include "app/controller/FormEvents.h"
#include "database/DB.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyWeb.h"
#include "sync/AnalyzeSTaskThread.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStops.h"

namespace vexil {

namespace {

constexpr const char* kEventLabel = "Custom sync";
constexpr const char* kTransaction = "TAcceptChangesThread.Execute";

// The folder's local directory: the sync folder for a folder below the root,
// else the sync folder with the path of its parent below it.
std::string ParentDirectory(const std::string& pcFolder, const std::string& relativePath) {
  // With the path "A/B/C" the answer is the sync folder plus "A/B"; "A" has no slash, so its
  // parent is the sync folder itself.
  const std::size_t slash = relativePath.rfind('/');
  return slash == std::string::npos ? pcFolder
                                    : TMyProc::ToPath(pcFolder, relativePath.substr(0, slash));
}

}  // namespace

// ---- Workers ----

// Both workers hold the controller, count themselves and free themselves.
class TSelectFoldersWorker : public TThread {
 public:
  // The worker counts from its construction, before it is started, until it is destroyed. Its
  // shared pointer keeps the controller and the items behind the nodes alive even after the window
  // has let go.
  explicit TSelectFoldersWorker(std::shared_ptr<TSelectFoldersController> AController)
      : Controller(std::move(AController)) {
    SetFreeOnTerminate(true);
    TSelectFoldersController::FRunning.fetch_add(1);
  }
  // The count falls before Controller is released, because members are destroyed after the
  // destructor's body. A count of zero therefore does not yet mean that the controller is gone.
  ~TSelectFoldersWorker() override { TSelectFoldersController::FRunning.fetch_sub(1); }
  std::shared_ptr<TSelectFoldersController> Controller;
};

class TFillFolderTreeThread : public TSelectFoldersWorker {
 public:
  using TSelectFoldersWorker::TSelectFoldersWorker;

 protected:
  void Execute() override { Controller->FillTree(); }
};

class TAcceptChangesThread : public TSelectFoldersWorker {
 public:
  // The flag is copied while the worker is being made, so the run keeps the value OK was pressed
  // with. It is read through Controller, which the base has already set, because the parameter has
  // been moved from.
  explicit TAcceptChangesThread(std::shared_ptr<TSelectFoldersController> AController)
      : TSelectFoldersWorker(std::move(AController)), FromLogin(Controller->FromLogin()) {}
  bool FromLogin;

 protected:
  void Execute() override { Controller->AcceptChanges(FromLogin); }
};

// The account tree's builder over the window's tree: each node carries a
// choice record that the controller owns.
class TSelectFoldersController::TAccountTreeAdapter : public IAccountTreeView {
 public:
  TAccountTreeAdapter(TSelectFoldersController& AOwner, ISelectFoldersView& AForm)
      : owner_(AOwner), form_(AForm) {}

  int Count() const override { return static_cast<int>(nodes_.size()); }
  const TAccountFolder& Data(int index) const override { return choices_.at(index)->Folder; }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  // Drops only the borrowed pointers; the choice records belong to the controller's FChoices,
  // which FillNewTree empties before a fill.
  void Clear() override {
    form_.ClearTree();
    nodes_.clear();
    choices_.clear();
  }
  int AddNode(int parent, const std::string& text, int /*image*/, int /*selectedImage*/,
              const TAccountFolder& data) override {
    // A parent index outside the nodes added so far makes a top node with an empty RelativePath.
    // Its child "A" gets the path "A", and a child "B" of that gets "A/B", so the paths never
    // contain the root's name.
    const bool hasParent = parent >= 0 && parent < Count();
    auto choice = std::make_unique<TAccountFolderChoice>();
    choice->Folder = data;
    if (hasParent) {
      const std::string& above = choices_[parent]->RelativePath;
      choice->RelativePath = above.empty() ? data.name : above + "/" + data.name;
    }
    TFolderNode* node = form_.AddNode(hasParent ? nodes_[parent] : nullptr, text);
    form_.SetNodeImage(node, !hasParent);
    form_.SetNodeData(node, choice.get());
    nodes_.push_back(node);
    choices_.push_back(choice.get());
    // Moving the unique pointer does not move the record, so the address given to the node and to
    // choices_ stays good for as long as FChoices holds it.
    owner_.FChoices.push_back(std::move(choice));
    // The new node's index, which a later call can pass as its parent; nodes_ and choices_ must
    // grow together for that.
    return Count() - 1;
  }
  void SortAndExpandFirst() override {
    form_.SortNodes();
    form_.SetNodeExpandedByIndex(0, true);
  }

 private:
  TSelectFoldersController& owner_;
  ISelectFoldersView& form_;
  std::vector<TFolderNode*> nodes_;
  std::vector<TAccountFolderChoice*> choices_;
};

// ---- The window's events ----

TSelectFoldersController::~TSelectFoldersController() = default;

void TSelectFoldersController::SetSFolder(TSyncFolderRef ASFolder) {
  FSFolder = std::move(ASFolder);
}

bool TSelectFoldersController::NewFolderMode() const {
  const TSyncFolder* folder = FSFolder.get();
  return folder != nullptr && folder->Status() == TSyncFolderStatus::sfsNew;
}

void TSelectFoldersController::OnFormCreate(ISelectFoldersView* AForm) {
  try {
    FForm = AForm;
    if (FForm == nullptr) return;
    FForm->SetImages();
    FForm->SetTranslation();
    FForm->SetControls();
  } catch (...) {
    LogAt("TSelectFoldersController.OnFormCreate");
  }
}

void TSelectFoldersController::OnFormShow() {
  try {
    if (FForm == nullptr) return;
    FForm->SetTranslation();
    FForm->SetControls();
    // The busy state goes on before the worker starts, and the terminate handler takes it off. If
    // no worker started, no handler will run, so it is taken off right here.
    Processing(true, TProcessingFormStatus::pfsFillFolderTree, TProcessingControl::pcTree);
    if (!StartWorker<TFillFolderTreeThread>(
            [this](TThread& sender) { OnFillAccountTreeTerminate(sender); })) {
      Processing(false, TProcessingFormStatus::pfsNone, TProcessingControl::pcTree);
    }
    SendFormEvent(kEventLabel);
  } catch (...) {
    LogAt("TSelectFoldersController.OnFormShow");
  }
}

void TSelectFoldersController::OnFormClose() {
  // A worker sees this flag at its next check or OnUi call and leaves by TEmptyException, which is
  // not logged as an error.
  FIsClosing = true;
}

void TSelectFoldersController::OnFormDestroy() {
  // The items stay with the controller until the last worker lets it go.
  FIsClosing = true;
  // Workers touch FForm only inside OnUi's hand-over to the main thread, where it is tested again
  // for null before use.
  FForm = nullptr;
}

void TSelectFoldersController::OnbCancelClick() {
  try {
    if (FForm != nullptr) FForm->Close();
  } catch (...) {
    LogAt("TSelectFoldersController.OnbCancelClick");
  }
}

void TSelectFoldersController::OnbOKClick() {
  try {
    // Without a change there is nothing to accept, and FInProcess keeps a second worker from
    // starting beside a running one.
    if (!FModified || FInProcess || FForm == nullptr) return;
    if (TMyProc::MessageBox(TranslatedText("SelectFolderForm", "mess1"), "Vexil", mtConfirmation,
                            {mbOK, mbCancel}) != mrOk) {
      return;
    }
    // Cleared before the worker starts, because the worker writes it and the terminate handler
    // takes a set value as the failure of this run.
    FAcceptFailure = nullptr;
    Processing(true, TProcessingFormStatus::pfsUpdateFolderSyncRules, TProcessingControl::pcNone);
    if (!StartWorker<TAcceptChangesThread>(
            [this](TThread& sender) { OnAcceptChangesTerminate(sender); })) {
      Processing(false, TProcessingFormStatus::pfsNone, TProcessingControl::pcNone);
    }
  } catch (...) {
    LogAt("TSelectFoldersController.OnbOKClick");
  }
}

void TSelectFoldersController::OnNodeCheck(TFolderNode* ANode) {
  if (FForm == nullptr) return;
  try {
    // Index 0 is the root, which cannot be switched off, so the radio buttons are disabled for it
    // as well as for no node or a node without data.
    const bool usable =
        ANode != nullptr && FForm->GetNodeData(ANode) != nullptr && FForm->GetNodeIndex(ANode) > 0;
    if (!usable) {
      FForm->SetRadioEnabled(false);
      return;
    }
    // While this flag is set OnRBCheckClick returns at once, so setting the radio buttons from the
    // node's state cannot be taken for a user's click and written back to the node.
    FCheckingFlag = true;
    FForm->SetRadioEnabled(true);
    FForm->SetRadioChecked(FForm->GetNodeChecked(ANode));
  } catch (...) {
    LogAt("TSelectFoldersController.OnNodeCheck");
  }
  // Reset outside the try block, so an exception above cannot leave the radio buttons ignored for
  // good.
  FCheckingFlag = false;
}

void TSelectFoldersController::OnNodeClicked(TFolderNode* ANode) {
  try {
    if (FForm == nullptr || FInProcess) return;
    // Any click in the tree while idle counts as a change, even one that leaves the ticks as they
    // were; FModified stays set until a fill ends.
    if (!FModified) {
      FModified = true;
      FForm->SetOkEnabled(true);
    }
    OnNodeCheck(ANode);
  } catch (...) {
    LogAt("TSelectFoldersController.OnNodeClicked");
  }
}

void TSelectFoldersController::OnRBCheckClick(bool AClickToCheck, bool ASwitchState) {
  try {
    if (FCheckingFlag || FInProcess || FForm == nullptr) return;
    TFolderNode* node = FForm->GetSelectedNode();
    if (node == nullptr || FForm->GetNodeIndex(node) <= 0) return;
    // Only a real change of state enables OK: choosing "on" for a node already ticked leaves
    // FModified alone. The node is set below in either case, and the radio buttons are then
    // brought in line with it.
    if (ASwitchState && FForm->GetNodeChecked(node) != AClickToCheck && !FModified) {
      FModified = true;
      FForm->SetOkEnabled(true);
    }
    FForm->SetNodeChecked(node, AClickToCheck);
    OnNodeCheck(node);
  } catch (...) {
    LogAt("TSelectFoldersController.OnRBCheckClick");
  }
}

// ---- Busy state and workers ----

void TSelectFoldersController::Processing(bool AValue, TProcessingFormStatus AStatus,
                                          TProcessingControl AControl) {
  if (FForm == nullptr) return;
  FInProcess = AValue;
  // The last argument is true only when the window is idle and the user has changed something.
  FForm->Processing(AValue, AStatus, AControl, !AValue && FModified);
  // The radio buttons are worked out again from the selected node when the busy state ends, as the
  // nodes may have changed meanwhile.
  if (!AValue) OnNodeCheck(FForm->GetSelectedNode());
}

template <class T>
bool TSelectFoldersController::StartWorker(std::function<void(TThread&)> AOnTerminate) {
  try {
    // The controller must already be owned by a shared pointer, or shared_from_this throws and the
    // caller gets false.
    auto* thread = new T(shared_from_this());
    thread->OnTerminate = std::move(AOnTerminate);
    // Must stay the last use of thread: it frees itself when it ends and may be gone as soon as it
    // has started. The handler is therefore set before this.
    thread->Start();
    return true;
  } catch (...) {
    LogAt("TSelectFoldersController.StartWorker");
    return false;
  }
}

void TSelectFoldersController::OnUi(const std::function<void(ISelectFoldersView&)>& work) {
  // Closing is tested here to save a hand-over, and again on the main thread, because the window
  // can close while the worker waits its turn.
  if (FIsClosing) throw TEmptyException();
  bool ran = false;  // a hand-over the main thread never took is no success
  std::exception_ptr failed;
  Synchronize([&] {
    if (FIsClosing || FForm == nullptr) return;
    ran = true;
    try {
      work(*FForm);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  // An exception from work is carried over and thrown again on the worker, so it reaches the
  // worker's own handler and not the main thread's code.
  if (failed) std::rethrow_exception(failed);
  if (!ran) throw TEmptyException();
}

// ---- Filling ----

void TSelectFoldersController::FillTree() {
  try {
    TSyncFolder* folder = FSFolder.get();
    if (folder == nullptr) return;
    // The status picks the kind of tree and with it the type behind each node's data:
    // TAccountFolderChoice for a new sync folder, TSyncTask otherwise.
    if (folder->Status() == TSyncFolderStatus::sfsNew) {
      FillNewTree();
    } else {
      FillExistingTree(*folder);
    }
  } catch (const TEmptyException&) {
  } catch (...) {
    LogAt("TFillFolderTreeThread.Execute");
  }
}

void TSelectFoldersController::FillExistingTree(TSyncFolder& AFolder) {
  TOwnedRef<TSyncTask> root = GetRoot(AFolder);
  if (!root) return;
  std::vector<std::int64_t> visited;
  AddParentSTask(std::move(root), nullptr, visited);
  // Sorting waits until the whole walk is done, so it is one step on the main thread and not one
  // for each level.
  OnUi([](ISelectFoldersView& form) {
    form.SortNodes();
    form.SetNodeExpandedByIndex(0, true);
  });
}

void TSelectFoldersController::AddParentSTask(TOwnedRef<TSyncTask> AItem, TFolderNode* AParent,
                                              std::vector<std::int64_t>& AVisited) {
  if (FIsClosing) throw TEmptyException();
  // The item lives on in FItems once it has its node.
  TSyncTask& item = *AItem;
  AVisited.push_back(item.id);
  // The parent gets its node before its subfolders, because a child's tick is worked out from the
  // tick of the parent's node.
  TFolderNode* node = AddSTaskAsNode(std::move(AItem), AParent);
  std::vector<TOwnedRef<TSyncTask>> subFolders;
  if (const auto list = GetSubFolders(item)) {
    // Each item is put into an owning reference before the list is emptied, so the loop below can
    // pass items on one by one.
    for (int i = 0; i < list->Count(); ++i) subFolders.emplace_back(list->GetItems(i));
    list->Clear();
  }
  // What is not attached when the walk stops goes with this list.
  for (auto& sub : subFolders) {
    if (FIsClosing) throw TEmptyException();
    if (!sub) continue;
    // A row whose parent chain comes back to a folder already shown would
    // never end; a name that cannot be a folder is no node.
    if (std::find(AVisited.begin(), AVisited.end(), sub->id) != AVisited.end()) continue;
    if (!IsUsableFolderName(sub->name)) {
      LogSkippedFolder(sub->id, "TFillFolderTreeThread.AddParentSTask");
      continue;
    }
    AddParentSTask(std::move(sub), node, AVisited);
  }
}

TFolderNode* TSelectFoldersController::AddSTaskAsNode(TOwnedRef<TSyncTask> AItem,
                                                      TFolderNode* AParent) {
  std::string text = AItem->name;
  // The stem drops the last extension only: "Docs.lnk" is shown as "Docs", and "a.b.lnk" as "a.b".
  if (AItem->FolderShortcut()) text = std::filesystem::path(text).stem().string();
  const bool manually = AItem->stopType == TSyncStopType::sstManually;
  TFolderNode* node = nullptr;
  OnUi([&](ISelectFoldersView& form) {
    node = form.AddNode(AParent, text);
    form.SetNodeImage(node, AParent == nullptr);
    // The root is ticked regardless of its stop type. Below it a folder is ticked only if it was
    // not stopped by hand and its parent is ticked, so under a stopped "A" the folder "A/B" starts
    // unticked whatever its own record says.
    form.SetNodeChecked(node, AParent == nullptr || (!manually && form.GetNodeChecked(AParent)));
    form.SetNodeData(node, AItem.get());
    // Comes after SetNodeData, since the move empties AItem. FItems then owns the item that the
    // node points to.
    FItems.push_back(std::move(AItem));
  });
  return node;
}

void TSelectFoldersController::FillNewTree() {
  // The folders are fetched on the worker, outside OnUi, so a slow server does not hold up the
  // main thread.
  const auto folders = AcquireMyWeb()->getAllFolders();
  OnUi([&](ISelectFoldersView& form) {
    TAccount& account = Account();
    TakeAccountFolders(folders.get(), "TFillFolderTreeThread.Execute");
    FChoices.clear();
    TAccountTreeAdapter tree(*this, form);
    InterfaceController()->FillAccountTree(tree, account.List.Folders(), false);
    form.SetNodeCheckedByIndex(0, true);
  });
}

void TSelectFoldersController::OnFillAccountTreeTerminate(TThread& /*Sender*/) {
  try {
    if (FIsClosing) return;
    // Cleared before Processing, which passes FModified on to the window: ticks set by the fill
    // are no change by the user, so OK stays disabled.
    FModified = false;
    Processing(false, TProcessingFormStatus::pfsNone, TProcessingControl::pcTree);
    if (FForm != nullptr) FForm->SetOkEnabled(false);
  } catch (...) {
    LogAt("TSelectFoldersController.OnFillAccountTreeTerminate");
  }
}

// ---- Accepting ----

bool TSelectFoldersController::AcceptChanges(bool AFromLogin) {
  try {
    TSyncFolder* folder = FSFolder.get();
    if (folder == nullptr) return false;
    // The status must still be what it was when the tree was filled, because both branches cast
    // the nodes' data to the type that belongs to their kind of tree.
    const bool changed = folder->Status() == TSyncFolderStatus::sfsNew
                             ? AcceptNewFolder(*folder, AFromLogin)
                             : AcceptExistingFolder();
    if (changed) CallService(AccountServices().SendUsageEvent, std::string(kEventLabel));
    return changed;
  } catch (const TEmptyException&) {
  } catch (...) {
    // Kept for OnAcceptChangesTerminate, which tells the user. A TEmptyException is not kept, so a
    // stop by closing shows no error.
    FAcceptFailure = std::current_exception();
    LogAt("TAcceptChangesThread.Execute");
  }
  return false;
}

bool TSelectFoldersController::AcceptNewFolder(TSyncFolder& AFolder, bool AFromLogin) {
  const auto db = GlobalDB();
  // Begun outside the try block, so the cancel below runs only for a transaction that was really
  // opened.
  db->BeginTransaction(kTransaction, TTableList::tlConfig, TSQLBeginTransactionType::btImmediate);
  // The flags as they were, for a choice that is undone.
  std::vector<std::pair<TAccountFolderChoice*, bool>> before;
  bool changed = false;
  try {
    if (FIsClosing) throw TEmptyException();
    int count = 0;
    OnUi([&](ISelectFoldersView& form) { count = form.GetNodeCount(); });
    // The walk starts at 1 because the root is not a choice. Each node is read in its own short
    // hand-over, and the database work between them stays on this worker.
    for (int i = 1; i < count; ++i) {
      TAccountFolderChoice* choice = nullptr;
      bool ticked = false;
      OnUi([&](ISelectFoldersView& form) {
        choice = static_cast<TAccountFolderChoice*>(form.GetNodeDataByIndex(i));
        ticked = form.GetNodeCheckedByIndex(i);
      });
      if (choice == nullptr) continue;
      const TAccountFolder& folder = choice->Folder;
      if (ticked) {
        // A ticked folder needs no stop record. If its flag already says synced there is nothing
        // to do; otherwise the record from an earlier choice has to go.
        if (choice->Synced) continue;
        // A refused delete answers false; the row itself is checked too.
        if (!DeleteSTaskById(AFolder, folder.id, false) ||
            GetSTaskByID(AFolder, folder.id, false)) {
          throw TDBException(TranslatedText("Errors", "saveToDB"));
        }
        before.emplace_back(choice, false);
        choice->Synced = true;
        continue;
      }
      const bool stored = static_cast<bool>(GetSTaskByID(AFolder, folder.id, false));
      // Outside the wizard a folder that already has a record keeps it.
      if (!choice->Synced && !AFromLogin && stored) continue;
      // The wizard's record replaces one that was there.
      if (stored && !DeleteSTaskById(AFolder, folder.id, false)) {
        throw TDBException(TranslatedText("Errors", "saveToDB"));
      }
      TOwnedRef<TSyncTask> item(new TSyncTask);
      item->id = folder.id;
      item->isFile = false;
      item->name = folder.name;
      // The root node stands for the sync folder's root item.
      const bool belowRoot = choice->RelativePath.find('/') == std::string::npos;
      item->parentId = belowRoot ? AFolder.ID : folder.parentId;
      item->SFolder_id = AFolder.ID;
      // For "A/B" the record gets the account's parent id and the directory PCFolder/A; for "A" it
      // gets the sync folder's ID and PCFolder itself.
      item->directory = ParentDirectory(AFolder.PCFolder, choice->RelativePath);
      item->stopType = TSyncStopType::sstManually;
      item->SetErrorText(TranslatedText("Infos", "manuallyByUser"));
      if (!OnAddSiteSTask(&AFolder, *item, true, true, "", false, "TAcceptChangesThread")) {
        throw TDBException(TranslatedText("Errors", "saveToDB"));
      }
      // The old flag is noted before it changes, so the handler below can put it back.
      before.emplace_back(choice, choice->Synced);
      choice->Synced = false;
      changed = true;
    }
  } catch (...) {
    // Half a choice is no choice: nothing of it stays.
    db->CancelTransaction(TTableList::tlConfig);
    // Each node adds at most one entry, so the order of restoring does not matter. The flags have
    // to match the cancelled records, or the next OK would skip folders it should handle.
    for (const auto& [choice, synced] : before) choice->Synced = synced;
    throw;
  }
  db->EndTransaction(kTransaction, TTableList::tlConfig);
  return changed;
}

bool TSelectFoldersController::AcceptExistingFolder() {
  bool changed = false;
  int count = 0;
  OnUi([&](ISelectFoldersView& form) { count = form.GetNodeCount(); });
  // The node after the subtree of i: its next sibling or an ancestor's.
  const auto afterSubtree = [&](int i) {
    int next = -1;
    OnUi([&](ISelectFoldersView& form) {
      const int level = form.GetNodeLevelByIndex(i);
      // Nodes are numbered with each parent ahead of its subtree, so the subtree ends at the first
      // later node that is no deeper. With the levels 0, 1, 2, 2, 1, node 1 answers 4, and node 4
      // finds none and answers the count, 5, which ends the caller's loop.
      for (int j = i + 1; j < count; ++j) {
        if (form.GetNodeLevelByIndex(j) <= level) {
          next = j;
          break;
        }
      }
    });
    return next < 0 ? count : next;
  };
  const auto stop = [](TSyncTask& item) {
    SetDoNotSync(item, TSyncStopType::sstManually, false, false);
  };
  for (int i = 1; i < count;) {
    // There is no transaction around this walk: folders handled before the window closed keep
    // their new state.
    if (FIsClosing) throw TEmptyException();
    TSyncTask* item = nullptr;
    bool ticked = false;
    bool partially = false;
    // All three values are read in one hand-over, so they describe the same moment.
    OnUi([&](ISelectFoldersView& form) {
      item = static_cast<TSyncTask*>(form.GetNodeDataByIndex(i));
      ticked = form.GetNodeCheckedByIndex(i);
      partially = form.GetNodePartiallyCheckedByIndex(i);
    });
    if (item == nullptr) {
      // A node without an item is passed over together with everything below it.
      i = afterSubtree(i);
      continue;
    }
    if ((ticked || partially) && item->stopType == TSyncStopType::sstManually) {
      if (partially) {
        // The unticked folders below stay stopped once the folder comes back.
        const int end = afterSubtree(i);
        for (int j = i + 1; j < end;) {
          TSyncTask* below = nullptr;
          bool belowTicked = true;
          OnUi([&](ISelectFoldersView& form) {
            below = static_cast<TSyncTask*>(form.GetNodeDataByIndex(j));
            belowTicked = form.GetNodeCheckedByIndex(j);
          });
          if (below != nullptr && !belowTicked) {
            // A stopped folder's subtree is skipped, so only the topmost unticked folder of a
            // branch gets the stop here.
            stop(*below);
            j = afterSubtree(j);
          } else {
            ++j;
          }
        }
      }
      // Comes after the stops above, so the folders left out already carry their stop when the
      // analysis of their parent starts.
      StartAnalyze(*item);
      changed = true;
    } else if (!ticked && !partially &&
               (item->stopType == TSyncStopType::sstNone ||
                item->stopType == TSyncStopType::sstError)) {
      // Only folders with no stop or an error stop get here; one already stopped by hand or for
      // another reason keeps its stop type. The walk then jumps over the subtree, so the stop is
      // set on the top folder alone.
      stop(*item);
      changed = true;
      i = afterSubtree(i);
      continue;
    }
    // Steps into the children even when this folder needed nothing, because a ticked folder can
    // hold one whose tick was changed.
    ++i;
  }
  return changed;
}

void TSelectFoldersController::OnAcceptChangesTerminate(TThread& /*Sender*/) {
  try {
    if (FIsClosing || FForm == nullptr) return;
    // The busy state ends before the message is shown, so FInProcess no longer blocks OK when the
    // user returns to the window.
    Processing(false, TProcessingFormStatus::pfsNone, TProcessingControl::pcOk);
    if (FAcceptFailure) {
      // The window stays open; OK may be pressed again.
      FAcceptFailure = nullptr;
      TMyProc::MessageBox(TranslatedText("Errors", "saveToDB"), "Vexil", mtError, {mbOK});
      return;
    }
    // The window closes whenever no failure was kept, including a run that found nothing to
    // change.
    FForm->Close();
  } catch (...) {
    LogAt("TSelectFoldersController.OnAcceptChangesTerminate");
  }
}

}  // namespace vexil
