#pragma once

#include <cstdint>
#include <memory>

#include "model/SyncFolderRow.h"

namespace vexil {

// The check of one sync folder's server history: the events after the
// folder's cursor (siteSHId) are fetched into the SiteTask table, coalesced,
// their items fetched in batches, and each event of another computer is
// applied through the sync actions; the cursor and each event's effects
// are committed together. Owned by its folder (History); only the sync
// controller's history thread calls Check. Failures are logged under
// "TSyncFolderHistory.Check" (a silent abort is not) and answer false; the
// cursor then stays at the last completed event, so the next check starts
// again there. The SiteTask table is empty after every check.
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
  // Applies the stored events; raises on failure.
  void Walk(bool& isUpdate, std::int64_t fallback);
  void Commit(std::int64_t cursor);

  TQueueMark FQueueMark;  // as the last check left the queue
};

}  // namespace vexil
