#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/SyncFormController.h"
#include "app/recycle/IRecycleForm.h"
#include "foundation/MyList.h"
#include "model/MyItem.h"

namespace vexil {

// One selected item of a deletion: its place in the whole sorted list, the
// item, and the service's answer.
struct TItemInfo {
  int ListIdx = 0;
  TMyItem* Item = nullptr;
  bool Res = false;
};

// The controller of the online recycle bin window: the whole bin as last
// fetched, sorted by the clicked column and shown 50 rows a page, and the
// restore, delete and empty commands. One per window: the window makes it
// through TGUI::Recycled when it is created and lets it go when it is
// destroyed.
//
// Threads: every field changes on the main thread only. Each server call
// runs in a worker of its own that holds the controller (so a controller
// outlives its last worker) and hands its result back through the thread
// synchronizer; a result that arrives after the window closed is dropped.
// While a worker runs the window's overlay is on, so no second command
// starts and no item a worker needs is freed. Failures are logged under the
// method's name; the user sees only the window's error label.
class TRecycleController : public TSyncFormController,
                           public std::enable_shared_from_this<TRecycleController> {
 public:
  static constexpr const char* kClassName = "TRecycleController";

  TRecycleController() = default;
  ~TRecycleController() override;

  std::string GetFormClass() override { return "TfRecycle"; }

  // The window's events.
  void OnFormCreate(IRecycleForm* AForm);
  void OnFormShow();
  // The window is closing: later results are dropped.
  void OnClose();
  // False while the busy overlay covers the window.
  bool OnCloseQuery();
  void OnFormDestroy();

  // The window's commands.
  void Close();
  void Refresh();
  void GoLeft();
  void GoRight();
  void UpdateSort(int AColumn);
  void UpdateList();
  // The fetched bin (nil when the fetch failed) and whether it failed.
  void FillLV(std::unique_ptr<TMyOwnedList<TMyItem>> ANewList, bool AIsError);
  void DeleteItem(TMyItem* AItem);
  void Delete();
  void DeleteAll();
  void Restore();

  // The items of the current page, in their order (what the window's rows show).
  std::vector<TMyItem*> PageItems() const;
  // The positions of the current page in the sorted list: Start to Stop - 1.
  int Start() const { return FStart; }
  int Stop() const { return FStop; }
  int ItemCount() const { return static_cast<int>(FSortList.size()); }
  bool IsError() const { return FIsError; }
  bool Closing() const { return FCloseForm; }

  // The sort key of an item for a column: size and views as decimal text,
  // the type's description, the date as date-and-time text, else the name.
  static std::string SortKey(const TMyItem& AItem, int AColumn);

 private:
  void LoadRecycleBin();
  // Runs `work` in a counted worker that holds this controller; the overlay
  // goes off again when it cannot start.
  void StartWorker(std::atomic<int>& ACounter, const char* AContext,
                   std::function<void(TRecycleController&)> AWork);
  // Runs `work` on the main thread unless the window is closing.
  void OnMainThread(const std::function<void()>& AWork);
  void Processing(bool AValue);
  void SortByKeys();
  // The ids of the selected rows, from the last row to the first.
  std::vector<TItemInfo> SelectedItems();
  bool Confirmed(const char* ACaption, const char* AText);
  // Deletes for good what `infos` names; the answers go into the entries.
  static void DeleteOnServer(std::vector<TItemInfo>& AInfos);
  // Restores the files and the folders of `infos`, one call each kind; the
  // entries of a kind whose call succeeded get Res.
  static void RestoreOnServer(std::vector<TItemInfo>& AInfos);
  // Takes the items whose Res is set out of the list, then rebuilds the page.
  void RemoveDone(const std::vector<TItemInfo>& AInfos);

  IRecycleForm* FForm = nullptr;
  bool FCloseForm = false;
  bool FIsError = false;
  bool FEmptyFailed = false;  // the last empty-bin call failed
  int FStart = 0;
  int FStop = 50;
  std::unique_ptr<TMyOwnedList<TMyItem>> FList;
  std::vector<std::pair<std::string, TMyItem*>> FSortList;
  int FSortIdx = -1;
};

}  // namespace vexil
