/*
 * Gives the change actions one way to reach the controller's lists, the history and the log.
 * Nothing here keeps state of its own: the item, the active folder and the log are looked up or
 * passed in on each call. Failures of the calls beneath pass through to the caller, except when an
 * active scope ends.
 */
#include "sync/SyncActionSteps.h"

#include <filesystem>

#include "database/SyncListLookups.h"
#include "foundation/CaseFold.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyObjects.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "sync/SyncTaskOperations.h"
#include "sync/SyncTaskOperationsHistory.h"
#include "sync/SyncTaskStops.h"

namespace vexil::actions {

// The excepted failure is recognised by its whole text, not its type, so the same message with a
// path added to it would count.
bool CountsAgainst(const std::exception& e, bool executeIsOwn) {
  if (executeIsOwn && dynamic_cast<const TExecuteException*>(&e)) return false;
  return e.what() != ErrorsText("syncSaveList");
}

bool ContainsText(const std::string& text, const std::string& part) {
  return CaseFold(text).find(CaseFold(part)) != std::string::npos;
}

TActiveScope::TActiveScope(TSyncTask& item, TSyncHistoryTaskAction action)
    : item_(item), action_(action) {
  // If this throws, the destructor never runs and no removal is attempted.
  AddActiveStatus(item_, true, action_, false);
}

// An exception leaving a destructor would end the program, above all while another one is
// unwinding the action.
TActiveScope::~TActiveScope() {
  try {
    AddActiveStatus(item_, false, action_, false);
  } catch (...) {
    // The lists log their own failures; the action's outcome stands.
  }
}

void AddHistory(TSyncTask& item, TSyncHistoryTaskAction action, TSyncQueueSource source,
                const std::string& text, const std::string& computerName) {
  AddAsSHTask(item, action, source, text, computerName);
}

std::string ShortDate(TDateTime date) {
  const TFormatSettings& format = Desktop().FormatSettings;
  return FormatDateTime(format.ShortDateFormat, date, format.DateSeparator, format.TimeSeparator);
}

void Debug(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddDbgText(text);
}

bool Analyzing(const TSyncFolder* folder) {
  return folder && folder->Status() == TSyncFolderStatus::sfsAnalyzing;
}

bool ExistsLocal(const std::string& path) {
  std::error_code error;
  // A dangling link counts as present. The error code keeps this from throwing, and a path that
  // cannot be examined reads as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string ActiveRoot() {
  const TSyncFolderRef active = Sync().GetActiveSFolderRef();
  return active.get() ? active.get()->PCFolder : std::string();
}

bool IsRow(const TSyncTask& item) {
  return static_cast<bool>(GetSTask(Sync().List, item.id, item.isFile));
}

void Synchronize(TSyncTask& item) {
  vexil::Synchronize(item, -1, false);
}

}  // namespace vexil::actions
