#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/SiteHistoryTask.h"
#include "model/SyncFolderRow.h"
#include "platform/Clock.h"

namespace vexil {

class TSiteHistoryHandlers;

// The check of one sync folder's server history: the events after the
// folder's cursor (siteSHId) are fetched into the SiteTask table, coalesced,
// their items fetched in batches, and each event of another computer is
// applied through the sync actions; the cursor and each event's effects
// are committed together. Owned by its folder (History); only the sync
// controller's history thread calls Check. An event whose handler fails
// (TSiteEventFailure) holds up only itself: the cursor passes it, its error
// is listed among the sync errors, and later checks apply it again after a
// pause that doubles with each failure (10 s, at most 10 minutes); the
// events after it that name its item, or an item in a folder that waits,
// wait behind it in their order. Held events live as long as the program
// runs: the first sync after a start compares both trees anyway. Other
// failures are logged under "TSyncFolderHistory.Check" (a silent abort is
// not) and answer false; the cursor then stays at the last completed
// event, so the next check starts again there. The SiteTask table is empty
// after every check.
class TSyncFolderHistory {
 public:
  explicit TSyncFolderHistory(TSyncFolder* FParent) : Parent(FParent) {}
  TSyncFolderHistory(const TSyncFolderHistory&) = delete;
  TSyncFolderHistory& operator=(const TSyncFolderHistory&) = delete;

  // True when the folder was checked (also with nothing to do, for a folder
  // left alone, or with "-noHistory"); isUpdate becomes true when new or
  // changed content was handed on.
  bool Check(bool& isUpdate);

  // The folder's own check, made at its first use.
  static std::shared_ptr<TSyncFolderHistory> Of(TSyncFolder& folder);

  TSyncFolder* const Parent;

  // The folder's queue as a check leaves it: its row count and first row.
  struct TQueueMark {
    int count = 0;
    std::int64_t first = 0;
    bool operator==(const TQueueMark&) const = default;
  };

 private:
  // An event that failed, or waits behind one that did.
  struct THeldEvent {
    std::unique_ptr<TSiteHistoryTask> event;
    int failures = 0;  // 0: it waits behind another, never tried
    IClock::SteadyTime due{};
  };

  // Applies the stored events; raises on failure.
  void Walk(bool& isUpdate, std::int64_t fallback);
  void Commit(std::int64_t cursor);
  // Applies `e`; false, with `e` held, when its handler failed or it must
  // wait behind a held event. `tried` is the held entry it was (nil: new).
  bool ApplyOrHold(TSiteHistoryHandlers& handlers, TSiteHistoryTask& e,
                   const TSiteHistoryTask* previous, THeldEvent* tried);
  // Applies the held events that are due, in their order.
  void RetryHeld(bool& isUpdate);
  // True when `e` names the item of a held event before `end`, or lies in
  // the folder of one.
  bool WaitsBehind(const TSiteHistoryTask& e, std::size_t end) const;

  TQueueMark FQueueMark;  // as the last check left the queue
  std::vector<THeldEvent> FHeld;
};

}  // namespace vexil
