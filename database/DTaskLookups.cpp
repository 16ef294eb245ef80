/*
 * Finds, re-parents and deletes download tasks in the DTask table, and finds the STask item that
 * belongs to an id. Single task lookups build a WHERE condition and hand it to FindTask, which
 * reads the first matching row and turns it into a task. The existence checks by name and address
 * call the matching lookup and drop the task it found. FindTask logs an error and returns false,
 * so a false from it can mean no match or a failed read.
 */
#include "database/DTaskLookups.h"

#include "database/DB.h"
#include "database/RowSql.h"
#include "foundation/CatchAndLog.h"

namespace vexil {

using namespace RowSql;

// staNone is no wildcard here: it is compared like any other action. GetTaskByName and
// GetTaskLowestID leave the condition out for staNone, while GetAllTasks and DeleteAllTasks do
// not.
std::string TDTaskLookups::ActionIs(TSyncTaskAction AAction) const {
  return FDB.DTaskTable().Action + "=" + Ordinal(AAction);
}

// AItem is replaced only on a hit; after no match or an error it still holds what the caller had.
// The text of where ends the statement, so it may close with a LIMIT.
bool TDTaskLookups::FindTask(const TBoundSql& where, TOwnedRef<TDownloadTask>& AItem,
                             const char* context) {
  return CatchAndLog(context, false, [&] {
    auto found = ReadFirst(*FDB.GetConnection(TTableList::tlDTask),
                           TBoundSql("SELECT * FROM " + FDB.DTaskTable().GetTableName() + " WHERE ")
                               << where,
                           [&](TLumoSqlTable& row) { return TDTaskRows::CreateDTask(FDB, row); });
    if (!found) return false;
    AItem = std::move(found);
    return true;
  });
}

// For Id 7 this finds an item whose own id is 7, or one whose DTask id belongs to a task with
// upload id 7. The brackets around both halves keep the IsFile condition in force for each. No
// ORDER BY decides between several matches. An error gives an empty reference.
TOwnedRef<TSyncTask> TDTaskLookups::GetActiveSTask(std::int64_t Id, bool IsFile) {
  return CatchAndLog("TSQLiteDB.GetActiveSTask", TOwnedRef<TSyncTask>(), [&] {
    const TSTaskTable& s = FDB.STaskTable();
    const TDTaskTable& d = FDB.DTaskTable();
    const std::string st = s.GetTableName() + ".";
    const std::string dt = d.GetTableName() + ".";
    // The task's upload id as a set of task ids, so that both halves of the
    // condition use an index of STask instead of reading every item.
    return ReadFirst(*FDB.GetConnection(TTableList::tlSTask),
                     TBoundSql("SELECT " + st + "* FROM " + s.GetTableName() + " WHERE (" + st +
                               s.IsFile + " = ")
                         << Arg::Bool(IsFile) << ") AND ((" + st + s.Id + " = " << Arg::Bare(Id)
                         << ") OR (" + st + d.Id + " IN (SELECT " + d.Id + " FROM " +
                                d.GetTableName() + " WHERE " + d.UploadId + " = "
                         << Arg::Bare(Id) << ")))",
                     [&](TLumoSqlTable& row) { return TSTaskRows::CreateSTask(FDB, row); });
  });
}

// Asks for one row at most. A failed read also answers false, so false is no proof that there are
// no children.
bool TDTaskLookups::TasksByParentIDExist(std::int64_t AParentID, bool AIsFile, bool AIgnoreIsFile) {
  const TDTaskTable& d = FDB.DTaskTable();
  TBoundSql where = TBoundSql(d.ParentId + " = ") << Arg::Bare(AParentID);
  if (!AIgnoreIsFile) where << " AND " + d.IsFile + " = " << Arg::Bool(AIsFile);
  TOwnedRef<TDownloadTask> found;
  return FindTask(where << " LIMIT 1", found, "TSQLiteDB.TasksByParentIDExist");
}

// Where a file and a folder share an id, AIgnoreIsFile lets either of them be returned.
bool TDTaskLookups::GetTaskByID(std::int64_t AID, bool AIsFile, TOwnedRef<TDownloadTask>& AItem,
                                bool AIgnoreIsFile) {
  const TDTaskTable& d = FDB.DTaskTable();
  TBoundSql where = TBoundSql(d.Id + " = ") << Arg::Bare(AID);
  if (!AIgnoreIsFile) where << " AND " + d.IsFile + " = " << Arg::Bool(AIsFile);
  return FindTask(where, AItem, "TSQLiteDB.GetTaskByID");
}

// The values follow the order of the question marks, new id first: for old 5 and new 9, the
// children of 5 get parent 9. Files and folders are moved alike.
bool TDTaskLookups::UpdateChildTasksParentID(std::int64_t AOldParentID, std::int64_t ANewParentID) {
  return CatchAndLog("TSQLiteDB.UpdateChildTasksParentID", false, [&] {
    const TDTaskTable& d = FDB.DTaskTable();
    return FDB.GetConnection(TTableList::tlDTask)
        ->ExecSQL(" UPDATE " + d.GetTableName() + " SET " + d.ParentId + " = ? WHERE " +
                      d.ParentId + " = ?;",
                  {ANewParentID, AOldParentID});
  });
}

bool TDTaskLookups::GetAllTasks(TSyncTaskAction AAction, TMyList<TDownloadTask>* AItems) {
  if (AItems == nullptr) return false;
  return CatchAndLog("TSQLiteDB.GetAllTasks", false, [&] {
    auto tasks = ReadRows<TDownloadTask>(
        *FDB.GetConnection(TTableList::tlDTask),
        "SELECT * FROM " + FDB.DTaskTable().GetTableName() + " WHERE " + ActionIs(AAction),
        [&](TLumoSqlTable& row) { return TDTaskRows::CreateDTask(FDB, row); });
    // The rows are read completely before the first is added, so a failed read leaves the caller's
    // list as it was.
    for (int i = 0; i < tasks->Count(); ++i) AItems->Add(tasks->GetItems(i));
    tasks->Clear();  // the caller's list holds them now
    return true;
  });
}

bool TDTaskLookups::DeleteAllTasks(TSyncTaskAction AAction) {
  return CatchAndLog("TSQLiteDB.DeleteAllTasks", false, [&] {
    return FDB.GetConnection(TTableList::tlDTask)
        ->ExecSQL("DELETE FROM " + FDB.DTaskTable().GetTableName() + " WHERE " + ActionIs(AAction));
  });
}

// The answer is -1 when the read raises; staNone searches without an action condition.
std::int64_t TDTaskLookups::GetTaskLowestID(TSyncTaskAction AAction) {
  // Ids are read in all their 64 bits: a server id beyond 32 bits is no
  // smaller id.
  return CatchAndLog("TSQLiteDB.GetTaskLowestID", std::int64_t{-1}, [&] {
    const TDTaskTable& d = FDB.DTaskTable();
    return LowestId(*FDB.GetConnection(TTableList::tlDTask), d.GetTableName(), d.Id,
                    AAction == TSyncTaskAction::staNone ? "" : ActionIs(AAction));
  });
}

bool TDTaskLookups::GetTaskByName(TSyncTaskAction AAction, const std::string& ADir,
                                  const std::string& AName, bool AIsFile,
                                  TOwnedRef<TDownloadTask>& AItem) {
  const TDTaskTable& d = FDB.DTaskTable();
  // Directories are compared with a closing slash: "docs" becomes "docs/", and an empty directory
  // becomes "/".
  const std::string dir = !ADir.empty() && ADir.back() == '/' ? ADir : ADir + "/";
  TBoundSql where = TBoundSql(Arg::PathIs(d.Name, AName))
                    << " AND " << Arg::PathIs(d.Directory, dir);
  if (AAction != TSyncTaskAction::staNone) where << " AND " + ActionIs(AAction);
  where << " AND " + d.IsFile + " = " << Arg::Bool(AIsFile);
  return FindTask(where, AItem, "TSQLiteDB.GetTaskByName");
}

bool TDTaskLookups::GetTaskByName(TSyncTaskAction AAction, const std::string& AFullName,
                                  bool AIsFile, TOwnedRef<TDownloadTask>& AItem) {
  // "/docs/a.txt" splits into "/docs/" and "a.txt". A name without a slash gets an empty
  // directory, which the other overload turns into "/".
  const auto slash = AFullName.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : AFullName.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? AFullName : AFullName.substr(slash + 1);
  return GetTaskByName(AAction, dir, name, AIsFile, AItem);
}

bool TDTaskLookups::GetTaskByClearURL(TSyncTaskAction /*AAction*/, const std::string& AClearURL,
                                      bool AIsFile, TOwnedRef<TDownloadTask>& AItem) {
  const TDTaskTable& d = FDB.DTaskTable();
  // The whole address, or the address with its query behind it: ".../5" is
  // not the beginning of ".../55".
  const TArg withQuery = Arg::Quoted(AClearURL + "?");
  // For "x/5" this matches "x/5" and "x/5?v=1" but not "x/55". SUBSTR compares the beginning
  // literally, where LIKE would take % and _ in the address as wildcards. The action does not
  // narrow the search.
  return FindTask(TBoundSql(d.IsFile + " = ")
                      << Arg::Bool(AIsFile) << " AND (" << Arg::PathIs(d.URL, AClearURL)
                      << " OR SUBSTR(" + d.URL + ", 1, LENGTH(" << withQuery << ")) = " << withQuery
                      << " COLLATE BINARY)",
                  AItem, "TSQLiteDB.GetTaskByClearURL");
}

bool TDTaskLookups::GetTaskByURL(TSyncTaskAction /*AAction*/, const std::string& AURL, bool AIsFile,
                                 TOwnedRef<TDownloadTask>& AItem) {
  const TDTaskTable& d = FDB.DTaskTable();
  return FindTask(TBoundSql(d.IsFile + " = ")
                      << Arg::Bool(AIsFile) << " AND " << Arg::PathIs(d.URL, AURL),
                  AItem, "TSQLiteDB.GetTaskByURL");
}

// Asks the database object instead of FindTask, and the action plays no part.
bool TDTaskLookups::TaskExistsByID(TSyncTaskAction /*AAction*/, std::int64_t AID, bool AIsFile) {
  return static_cast<bool>(FDB.GetDTaskById(AID, AIsFile));
}

bool TDTaskLookups::TaskExistsByName(TSyncTaskAction AAction, const std::string& ADir,
                                     const std::string& AName, bool AIsFile) {
  TOwnedRef<TDownloadTask> found;
  return GetTaskByName(AAction, ADir, AName, AIsFile, found);
}

bool TDTaskLookups::TaskExistsByFullName(TSyncTaskAction AAction, const std::string& AFullName,
                                         bool AIsFile) {
  TOwnedRef<TDownloadTask> found;
  return GetTaskByName(AAction, AFullName, AIsFile, found);
}

bool TDTaskLookups::TaskExistsByClearURL(TSyncTaskAction AAction, const std::string& AClearURL,
                                         bool AIsFile) {
  TOwnedRef<TDownloadTask> found;
  return GetTaskByClearURL(AAction, AClearURL, AIsFile, found);
}

// The action is passed on but has no effect, as GetTaskByURL ignores it.
bool TDTaskLookups::TaskExistsByURL(TSyncTaskAction AAction, const std::string& AURL,
                                    bool AIsFile) {
  TOwnedRef<TDownloadTask> found;
  return GetTaskByURL(AAction, AURL, AIsFile, found);
}

}  // namespace vexil
