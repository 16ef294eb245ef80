#pragma once

#include <cstdint>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "model/SyncFolderRow.h"

namespace vexil {

// The fields of a sync history entry. A run keeps every entry it made and a
// copy of each file's latest one, three per file of a sync up: the small
// fields are packed together so that no padding is left between them.
struct TSyncHistoryFields {
  std::int64_t id = 0;  // the synced item
  std::int64_t size = 0;
  std::string name;
  std::string url;
  std::string directory;
  std::string optionalStr;
  std::string computerName;
  TDateTime TimeFinish = 0;
  int Elapsed = 0;
  TSyncHistoryTaskAction Action = TSyncHistoryTaskAction::shtaNone;
  TSyncQueueSource Source = TSyncQueueSource::sqsLocal;  // not stored
  bool isFile = true;
};

// One entry of the sync history the user sees (a finished upload, download,
// rename ...). Shared by the history list and its window; registered as a
// live object so that a window's thread can check it is still there.
class TSyncHistoryTask : public TSharedObject, public TSyncHistoryFields {
 public:
  TSyncHistoryTask();
  // A new entry with every field copied, registered in its turn.
  TSyncHistoryTask(const TSyncHistoryTask& source);
  TSyncHistoryTask& operator=(const TSyncHistoryTask&) = delete;

  // The copy as a new entry; the caller holds its one reference.
  TOwnedRef<TSyncHistoryTask> Clone() const {
    return TOwnedRef<TSyncHistoryTask>(new TSyncHistoryTask(*this));
  }

  // The sync engine writes an entry's row (Save of sync/SyncHistorySave.h).

 protected:
  ~TSyncHistoryTask() override;
};

}  // namespace vexil
