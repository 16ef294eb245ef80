#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "model/SyncedItemRow.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncTaskStops.h"

namespace vexil::actions {

// The steps that the local change actions and the sync actions share. They
// run on the calling worker thread and raise what they cannot handle.

// A step that reported its failure itself: the change is tried again in
// the next pass, without a message.
[[noreturn]] inline void Abort() {
  throw TEmptyException();
}
inline void AbortUnless(bool done) {
  if (!done) Abort();
}

inline bool Stopped(const TSyncTask& item) {
  return item.stopType != TSyncStopType::sstNone;
}

// The common retry rule: every failure but the one whose text is
// Errors.syncSaveList (and, with `executeIsOwn`, a TExecuteException).
bool CountsAgainst(const std::exception& e, bool executeIsOwn);

// Inside a catch block: the answer of a change to apply again later. A
// silent abort stays silent; another failure is logged under `context` and
// counted against the item when `counts` says so.
template <class Counts>
bool Failed(TSyncTask& item, const std::string& context, Counts counts) {
  try {
    throw;
  } catch (const TEmptyException&) {
    return false;
  } catch (const std::exception& e) {
    LogCurrentException(context);
    if (counts(e)) IncRetry(item, e);
    return false;
  }
}

// Whether `text` holds `part`, letters in any case.
bool ContainsText(const std::string& text, const std::string& part);

// The item stays in the sync controller's list of that action while the
// scope runs.
class TActiveScope {
 public:
  TActiveScope(TSyncTask& item, TSyncHistoryTaskAction action);
  ~TActiveScope();
  TActiveScope(const TActiveScope&) = delete;
  TActiveScope& operator=(const TActiveScope&) = delete;

 private:
  TSyncTask& item_;
  TSyncHistoryTaskAction action_;
};

// Writes the item's history record.
void AddHistory(TSyncTask& item, TSyncHistoryTaskAction action, TSyncQueueSource source,
                const std::string& text, const std::string& computerName);

// The item's date as the history shows it.
std::string ShortDate(TDateTime date);

void Debug(const std::string& text);
bool Analyzing(const TSyncFolder* folder);
// Something of either kind is at the path (a symbolic link not followed).
bool ExistsLocal(const std::string& path);
// The local root of the active sync folder; "" when there is none.
std::string ActiveRoot();

// The item has its row in the task table.
bool IsRow(const TSyncTask& item);

// The item's synchronization (its transfer task made and started), which
// both directions use after a change.
void Synchronize(TSyncTask& item);

// After a disk step of the file layer (its failure text, empty on success):
// a failure gets the access-rights check for `directory` and raises E with
// the path.
template <class E>
void RequireDiskStep(const std::string& failed, const std::string& directory,
                     const std::string& path) {
  if (failed.empty()) return;
  CheckAdministratorRightException(failed, directory);
  throw E(path);
}

}  // namespace vexil::actions
