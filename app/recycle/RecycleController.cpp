/*
 * Drives the online recycle bin window: it loads the items from the server, sorts and pages them,
 * and deletes or restores the selected ones. FList owns the items, while FSortList holds their
 * display order as plain pointers into it, and FStart and FStop bound the current page. A server
 * operation covers the window with Processing(true), runs on a worker and returns through
 * OnMainThread. It normally ends in UpdateList, which redraws the page and uncovers the window.
 * Form and lists are changed on the main thread, and once FCloseForm is set, late results are
 * dropped.
 */
#include "app/recycle/RecycleController.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "app/controller/ControllerSupport.h"
#include "app/controller/FormEvents.h"
#include "app/controller/PagedList.h"
#include "foundation/CaseFold.h"
#include "foundation/FileTypes.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcTexts.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {}  // namespace

TRecycleController::~TRecycleController() = default;

std::string TRecycleController::SortKey(const TMyItem& AItem, int AColumn) {
  switch (AColumn) {
    case 1:
      return std::to_string(AItem.size);
    case 2:
      return AItem.fileType != nullptr ? AItem.fileType->description : std::string();
    case 3:
      return TMyProc::DateTimeToStr(AItem.date);
    case 4:
      return std::to_string(AItem.downloadCount);
    // Column 0 and the unsorted -1 both end here, so a freshly loaded list is ordered by name.
    default:
      return AItem.name;
  }
}

void TRecycleController::OnFormCreate(IRecycleForm* AForm) {
  try {
    FForm = AForm;
    FList.reset();
    FIsError = false;
    // Has to be cleared for a new window: while it is set, OnMainThread skips its work and
    // UpdateList returns at once.
    FCloseForm = false;
    FSortList.clear();
    FSortIdx = -1;
    FStart = 0;
    FStop = kPageRows;
    FForm->InitForm();
    FForm->SetTranslation();
    FForm->SetControls();
  } catch (...) {
    LogAt("TRecycleController.OnFormCreate");
  }
}

void TRecycleController::OnFormShow() {
  if (FForm == nullptr) return;
  // Paging stays off until the first load reaches UpdateList, which sets the buttons for the real
  // page count.
  FForm->SetLeftEnable(false);
  FForm->SetRightEnable(false);
  LoadRecycleBin();
  SendFormEvent("Recycle");
}

void TRecycleController::OnClose() {
  FCloseForm = true;
}

bool TRecycleController::OnCloseQuery() {
  // Closing is refused while the busy overlay is up, that is, while a server operation is under
  // way.
  return FForm == nullptr || !FForm->IsProcessingVisible();
}

void TRecycleController::OnFormDestroy() {
  try {
    FCloseForm = true;
    FForm = nullptr;
    // Cleared before FList, whose items these entries point to.
    FSortList.clear();
    FList.reset();
  } catch (...) {
    LogAt("TRecycleController.OnFormDestroy");
  }
}

void TRecycleController::Close() {
  if (FForm != nullptr) FForm->Close();
}

void TRecycleController::Refresh() {
  FStart = 0;
  FStop = kPageRows;
  LoadRecycleBin();
}

void TRecycleController::GoLeft() {
  // On the first page both limits hold, so the range stays 0 to kPageRows.
  FStart = std::max(FStart - kPageRows, 0);
  FStop = std::max(FStop - kPageRows, kPageRows);
  UpdateList();
}

void TRecycleController::GoRight() {
  // There is no upper check here; UpdateList pulls a range beyond the end back to the last page.
  FStart += kPageRows;
  FStop += kPageRows;
  UpdateList();
}

void TRecycleController::Processing(bool AValue) {
  if (FForm != nullptr) FForm->Processing(AValue);
}

void TRecycleController::OnMainThread(const std::function<void()>& AWork) {
  // The reference keeps the controller while the main thread runs the work.
  const auto self = shared_from_this();
  // AWork is captured by reference, so this relies on Synchronize having run it before returning.
  // When the window has closed, the work is skipped without notice, and callers must cope with
  // results that were never filled in.
  Synchronize([self, &AWork] {
    if (!self->FCloseForm) AWork();
  });
}

void TRecycleController::StartWorker(std::atomic<int>& ACounter, const char* AContext,
                                     std::function<void(TRecycleController&)> AWork) {
  try {
    // The worker's own reference keeps the controller alive until it ends. AContext is kept as a
    // bare pointer, so it must outlive the worker; the callers pass string literals.
    TThreadAnonymouse::Run(ACounter,
                           [self = shared_from_this(), AContext, work = std::move(AWork)] {
                             try {
                               work(*self);
                             } catch (...) {
                               LogAt(AContext);
                               // A failed worker never leaves the window covered for good.
                               self->OnMainThread([&] { self->UpdateList(); });
                             }
                           });
  } catch (...) {
    LogAt(AContext);
    // No worker is running to uncover the window, so it is done here.
    Processing(false);
  }
}

void TRecycleController::LoadRecycleBin() {
  Processing(true);
  StartWorker(gThreadCount.FillRecycle, "TRecycleController.FillRecycleThreadMethod",
              [](TRecycleController& self) {
                const IMyWeb web = AcquireMyWeb();
                // Without a server connection the load counts as failed and passes a null list,
                // which makes FillLV keep the rows it has.
                bool isError = !web;
                std::unique_ptr<TMyOwnedList<TMyItem>> list;
                if (web) list = web->getRecycleBinItems(isError);
                self.OnMainThread([&] { self.FillLV(std::move(list), isError); });
              });
}

void TRecycleController::SortByKeys() {
  for (auto& [key, item] : FSortList) key = SortKey(*item, FSortIdx);
  // Stable, so items with equal keys keep their previous order: sorting by type after sorting by
  // size leaves each type ordered by size.
  std::stable_sort(FSortList.begin(), FSortList.end(),
                   [](const auto& a, const auto& b) { return CaseCompare(a.first, b.first) < 0; });
}

void TRecycleController::FillLV(std::unique_ptr<TMyOwnedList<TMyItem>> ANewList, bool AIsError) {
  if (FCloseForm) return;
  try {
    if (ANewList) {
      // The old entries point into the list that the next line replaces, so they go first.
      FSortList.clear();
      FList = std::move(ANewList);
      FSortIdx = -1;
      for (int i = 0; i < FList->Count(); ++i) {
        if (TMyItem* item = FList->GetItems(i)) FSortList.emplace_back(std::string(), item);
      }
      SortByKeys();
    }
    // A failed empty shows the error as a failed fetch does.
    FIsError = AIsError || std::exchange(FEmptyFailed, false);
    if (FForm != nullptr) FForm->SetErrorVisible(FIsError);
    // True when the current page has no rows left. With FStart at 2 * kPageRows and exactly that
    // many items, the third page is empty and the view returns to the first; otherwise the user
    // stays on the same page.
    if (std::max(FStart, 0) >= std::min(FStop, ItemCount())) {
      FStart = 0;
      FStop = kPageRows;
    }
    // After a new list FSortIdx is already -1, so this only redraws. After a failed load it
    // returns the kept rows to name order.
    UpdateSort(-1);
  } catch (...) {
    LogAt("TRecycleController.FillLV");
    Processing(false);
  }
}

void TRecycleController::UpdateSort(int AColumn) {
  if (AColumn != FSortIdx) {
    FSortIdx = AColumn;
    SortByKeys();
  }
  UpdateList();
}

void TRecycleController::UpdateList() {
  if (FCloseForm || FForm == nullptr) return;
  try {
    const int count = PageCountOf(ItemCount());
    // A page emptied by a deletion or a restore beyond the new last page
    // shows that last page instead.
    if (FStop / kPageRows > count) {
      // FStop is a multiple of kPageRows, so dividing gives the page number counted from 1. On
      // page 3 with two pages left, the range becomes kPageRows to 2 * kPageRows.
      FStop = count * kPageRows;
      FStart = FStop - kPageRows;
    }
    FForm->DoUpdateList();
    FForm->SetButtonEnabled(FStop / kPageRows, count);
  } catch (...) {
    LogAt("TRecycleController.UpdateList");
  }
  // Outside the try block, so a failed redraw uncovers the window as well.
  if (!FCloseForm) Processing(false);
}

std::vector<TMyItem*> TRecycleController::PageItems() const {
  std::vector<TMyItem*> page;
  for (int i = std::max(FStart, 0); i < FStop && i < ItemCount(); ++i) {
    page.push_back(FSortList[static_cast<std::size_t>(i)].second);
  }
  return page;
}

void TRecycleController::DeleteItem(TMyItem* AItem) {
  if (AItem == nullptr) return;
  const auto entry = std::find_if(FSortList.begin(), FSortList.end(),
                                  [AItem](const auto& e) { return e.second == AItem; });
  if (entry != FSortList.end()) FSortList.erase(entry);
  // Freed only if FList really held the item, so a pointer that is not in the current list is left
  // alone.
  if (FList && FList->Remove(AItem) >= 0) AItem->Free();
}

std::vector<TItemInfo> TRecycleController::SelectedItems() {
  std::vector<TItemInfo> infos;
  if (FForm == nullptr) return infos;
  for (int i = FForm->GetItemsCount() - 1; i >= 0; --i) {
    // The form counts rows within the page; adding FStart gives the position in the whole sorted
    // list. Rows that are not selected come back as null and are skipped.
    if (TMyItem* item = FForm->GetMyItemFromList(i, true)) infos.push_back({i + FStart, item});
  }
  return infos;
}

bool TRecycleController::Confirmed(const char* ACaption, const char* AText) {
  return TMyProc::MessageBox(TranslatedText("RecycleForm", AText),
                             TranslatedText("RecycleForm", ACaption), mtConfirmation,
                             {mbYes, mbNo}) == mrYes;
}

void TRecycleController::DeleteOnServer(std::vector<TItemInfo>& AInfos) {
  if (AInfos.empty()) return;
  const IMyWeb web = AcquireMyWeb();
  if (!web) return;
  for (TItemInfo& info : AInfos) {
    // One request per item, so a refusal affects that item alone and RemoveDone keeps its row.
    info.Res = info.Item->isFile ? web->deleteFileFinal(info.Item->id)
                                 : web->deleteFolderFinal(info.Item->id);
  }
}

void TRecycleController::RestoreOnServer(std::vector<TItemInfo>& AInfos) {
  std::vector<std::int64_t> files, folders;
  for (const TItemInfo& info : AInfos)
    (info.Item->isFile ? files : folders).push_back(info.Item->id);
  if (files.empty() && folders.empty()) return;
  const IMyWeb web = AcquireMyWeb();
  if (!web) return;
  // Files and folders go as one batch each, and a kind with nothing to restore counts as done. If
  // two files succeed and one folder is refused, both files get true and the folder false.
  const bool filesDone = files.empty() || web->restoreFiles(files);
  const bool foldersDone = folders.empty() || web->restoreFolders(folders);
  for (TItemInfo& info : AInfos) info.Res = info.Item->isFile ? filesDone : foldersDone;
}

void TRecycleController::RemoveDone(const std::vector<TItemInfo>& AInfos) {
  for (const TItemInfo& info : AInfos) {
    if (info.Res) DeleteItem(info.Item);
  }
  // Needed even when nothing was removed, because it also uncovers the window.
  UpdateList();
}

void TRecycleController::Delete() {
  if (FForm == nullptr || FForm->GetSelectedCount() == 0) return;
  if (!Confirmed("deleteDesc", "deleteMess")) return;
  Processing(true);
  StartWorker(gThreadCount.RecycleDelete, "TRecycleController.DeleteThreadProc",
              [](TRecycleController& self) {
                std::vector<TItemInfo> infos;
                // The selection lives in the form, so it is read on the main thread, and only the
                // server calls run on the worker. If the window closed meanwhile, infos stays
                // empty and DeleteOnServer returns at once.
                self.OnMainThread([&] { infos = self.SelectedItems(); });
                DeleteOnServer(infos);
                self.OnMainThread([&] { self.RemoveDone(infos); });
              });
}

void TRecycleController::DeleteAll() {
  if (FForm == nullptr || FForm->GetItemsCount() == 0) return;
  if (!Confirmed("deleteAllDesc", "deleteAllMess")) return;
  Processing(true);
  StartWorker(gThreadCount.RecycleDeleteAll, "TRecycleController.DeleteAllThreadProc",
              [](TRecycleController& self) {
                const IMyWeb web = AcquireMyWeb();
                bool isError = !web;
                if (web) web->emptyRecycleBin(isError);
                self.OnMainThread([&] {
                  // Set before the reload, since FillLV reads it to show the failure even when the
                  // reload itself succeeds.
                  self.FEmptyFailed = isError;
                  self.LoadRecycleBin();
                });
              });
}

void TRecycleController::Restore() {
  if (FForm == nullptr || FForm->GetSelectedCount() == 0) return;
  if (!Confirmed("restoreDesc", "restoreMess")) return;
  FForm->DoRefresh();
  Processing(true);
  StartWorker(gThreadCount.RecycleRestore, "TRecycleController.RestoreThreadProc",
              [](TRecycleController& self) {
                std::vector<TItemInfo> infos;
                self.OnMainThread([&] { infos = self.SelectedItems(); });
                RestoreOnServer(infos);
                self.OnMainThread([&] {
                  // A refused restore keeps its rows and says so.
                  const bool refused = std::any_of(infos.begin(), infos.end(),
                                                   [](const TItemInfo& i) { return !i.Res; });
                  if (refused) {
                    // UpdateList leaves this flag alone, so the error stays until the next load
                    // sets it anew.
                    self.FIsError = true;
                    if (self.FForm != nullptr) self.FForm->SetErrorVisible(true);
                  }
                  self.RemoveDone(infos);
                });
              });
}

}  // namespace vexil
