#pragma once

#include <exception>
#include <string>

#include "model/SyncedItemRow.h"

namespace vexil {

// How a synced item counts its failures, is stopped (excluded from
// synchronization, with a reason) and unstopped, and enters and leaves the
// sync error list (sync/SyncTaskStops.cpp). Any engine thread. Failures are
// logged under "TSyncTask.<operation>" and never raised.

// Counts a failure: the first two keep the item going with "(n):" and the
// message as its text; the third (the first while its folder is analysed)
// stops it through SetDoNotSync(item, FE, false).
void IncRetry(TSyncTask& item, const std::exception& FE);
void ResetRetry(TSyncTask& item);
// Stops the item (or lifts its stop with sstNone), with its descendants,
// and keeps the error list, the overlays and the transfer task in line.
// True unless a failure was caught (logged, never raised); a deleted item
// answers true and changes nothing. A generic error (setOther) first asks
// for one re-analysis instead of stopping; on an item already stopped for an
// error it only stops it again (a failure reported twice, by the action and
// by its caller, earns no second re-analysis). An item that exists only on
// this computer is never moved off the disk nor made new on the site.
bool SetDoNotSync(TSyncTask& item, TSyncStopType AStopType, TSyncErrorType AErrorType,
                  const std::string& AErrorText, bool forceRemove, bool fromBreakSynchronization,
                  bool DisableMsg);
// An error stop whose type the exception's class gives.
bool SetDoNotSync(TSyncTask& item, const std::exception& E, bool DisableMsg = false);
bool SetDoNotSync(TSyncTask& item, TSyncErrorType AErrorType);
bool SetDoNotSync(TSyncTask& item, TSyncStopType AStopType, bool forceRemove, bool DisableMsg);
// An error stop of the generic kind with that text.
bool SetDoNotSync(TSyncTask& item, const std::string& AErrorText);
// Lifts the permission stops: a file's own; a folder's direct files, its
// child folders stopped for permission, and walks the other child folders.
bool ResetStopTypesPermission(TSyncTask& item);
// Enters the item into (toAdd) or removes it from the sync controller's
// list of that action; shtaNone is the error list (with the error overlay).
// Tells the task windows and the main window in every case.
void AddActiveStatus(TSyncTask& item, bool toAdd, TSyncHistoryTaskAction shtAction, bool ShowMsg);

}  // namespace vexil
