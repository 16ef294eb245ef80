#pragma once

#include <exception>

#include "transfer/TransferThreads.h"

namespace vexil {

// The engine's transfer threads with the synced item's side of a failed or
// deleted sync transfer: the item is stopped, retried, set synced, has its
// local change undone or takes the server's deletion, as the outcome the
// task chose says; an update whose server file changed elsewhere meanwhile
// hands that change to the item as the server's; a file that changed while
// its upload as new went is checked again as a local change. Called on the
// thread that ended the transfer;
// failures are the item operations' own (logged by them, never raised).
class TSyncTransferThreads : public TTransferThreads {
 public:
  void SyncItemOutcome(TSyncTask& item, TSyncItemOutcome outcome, const std::exception& E,
                       bool DisableMsg) override;
  bool ChangedOnServer(TSyncTask& item, const TMyItem& server) override;
  void ChangedDuringUpload(TSyncTask& item) override;
};

// Fills the sync folders' works that start and stop their transfers and
// stop an item whose re-analysis failed (called by the engine's start-up).
void RegisterSyncFolderTransfers();

}  // namespace vexil
