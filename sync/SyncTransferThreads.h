#pragma once

#include <exception>

#include "transfer/TransferThreads.h"

namespace vexil {

// The engine's transfer threads with what a finished sync transfer records:
// its synced item takes the transfer's outcome (an upload's server id, link
// and MD5, a download's size and date) and becomes synced, and its entry
// joins the sync history. Installed by the hosts that run sync transfers
// without the rest of the sync engine's answers (the test hosts); the
// engine's own threads below add those. Called on the thread that ended the
// transfer, inside its transaction for the item.
class TSyncCompletionThreads : public TTransferThreads {
 public:
  void CompleteSyncedItem(TDownloadTask& task, TSyncTask& item, bool changedDuringUpload) override;
  // The entry joins this run's sync history (sync/SyncHistory.h).
  void RecordSyncHistory(TOwnedRef<TSyncHistoryTask> entry) override;
};

// The engine's transfer threads with the synced item's side of a failed or
// deleted sync transfer too: the item is stopped, retried, set synced, has
// its local change undone or takes the server's deletion, as the outcome the
// task chose says; an update whose server file changed elsewhere meanwhile
// hands that change to the item as the server's; a file that changed while
// its upload as new went is checked again as a local change. Called on the
// thread that ended the transfer; failures are the item operations' own
// (logged by them, never raised).
class TSyncTransferThreads : public TSyncCompletionThreads {
 public:
  void SyncItemOutcome(TSyncTask& item, TSyncItemOutcome outcome, const std::exception& E,
                       bool DisableMsg) override;
  bool ChangedOnServer(TSyncTask& item, const TMyItem& server) override;
  void ChangedDuringUpload(TSyncTask& item) override;
};

}  // namespace vexil
