/*
 * Keeps transfer tasks in SQLite together with their segments, upload info and cancel queue, and
 * reads them back. On the way in, a task's fields become column and value pairs that feed the
 * inserts and updates; on the way out, CreateDTask rebuilds a task from a row. Conditions are
 * built as SQL text with its parameters beside it, so pieces can be joined without losing track of
 * which value belongs where. Task rows are keyed by id and file flag together, and synced items
 * refer to a task by its id, so a changed id has to be carried over to them. Methods wrapped in
 * CatchAndLog answer a fallback such as nil, false, 0 or -1 when something throws.
 */
#include "database/DTaskRows.h"

#include "database/DB.h"
#include "database/DTaskTableLock.h"
#include "database/RowSql.h"
#include "foundation/CatchAndLog.h"
#include "foundation/MyCriticalSection.h"

namespace vexil {
namespace {

using namespace RowSql;
using P = TDownloadTaskParam;
using D = TDownloadTaskStatus;

// The column one parameter writes and the task's value for it; dtpIsFile,
// dtpSegmentsCount and dtpSubLevel write nothing.
bool ParamColumn(const TDTaskTable& t, const TDownloadTask& d, P param, TColumnValue& out) {
  // Answers false without touching out when the parameter has no case, so a caller has to test the
  // answer or pass only parameters listed here. A new column needs a case here, a place in
  // RowColumns and kUpdateOrder, and a read in CreateDTask; otherwise inserts, partial updates or
  // reads miss it.
  switch (param) {
    case P::dtpId:
      out = {t.Id, Arg::Quoted(d.id)};
      return true;
    case P::dtpName:
      out = {t.Name, Arg::Quoted(d.name)};
      return true;
    case P::dtpURL:
      out = {t.URL, Arg::Quoted(d.URL)};
      return true;
    case P::dtpSize:
      out = {t.FileSize, Arg::Quoted(d.FileSize)};
      return true;
    case P::dtpLoadSize:
      out = {t.LoadSize, Arg::Quoted(d.LoadSize)};
      return true;
    case P::dtpDirectory:
      out = {t.Directory, Arg::Quoted(d.directory)};
      return true;
    // The status is stored as the ordinal of its enum, as are the action and the URL type.
    // Reordering one of these enums would therefore change the meaning of rows already saved.
    case P::dtpStatus:
      out = {t.Status, Arg::QuotedOrdinal(d.Status.load())};
      return true;
    case P::dtpElapsed:
      out = {t.Elapsed, Arg::Quoted(d.Elapsed)};
      return true;
    case P::dtpTempFile:
      out = {t.TempFile, Arg::Quoted(d.TempFile)};
      return true;
    case P::dtpAction:
      out = {t.Action, Arg::QuotedOrdinal(d.Action)};
      return true;
    case P::dtpParentId:
      out = {t.ParentId, Arg::Quoted(d.parentID)};
      return true;
    case P::dtpFileDataCenter:
      out = {t.FileDataCenter, Arg::Quoted(d.fileDataCenter)};
      return true;
    case P::dtpUploadUrl:
      out = {t.UploadUrl, Arg::Quoted(d.uploadUrl)};
      return true;
    case P::dtpUpdateFileId:
      out = {t.UpdateFileId, Arg::Quoted(d.updateFileId)};
      return true;
    case P::dtpUpdateFileName:
      out = {t.UpdateFileName, Arg::Quoted(d.updateFileName)};
      return true;
    case P::dtpErrorText:
      out = {t.ErrorText, Arg::Quoted(d.ErrorText)};
      return true;
    // The position is not taken from the task: a constant 0 is written, and CreateDTask does not
    // read the column back.
    case P::dtpListPos:
      out = {t.ListPos, Arg::Quoted("0")};
      return true;
    case P::dtpURLType:
      out = {t.URLType, Arg::QuotedOrdinal(d.UrlType)};
      return true;
    case P::dtpFromCorvane:
      out = {t.FromCorvane, Arg::QuotedBool(d.fromCorvane)};
      return true;
    case P::dtpUser:
      out = {t.User, Arg::Quoted(d.User)};
      return true;
    case P::dtpModified:
      out = {t.Modified, Arg::QuotedBool(d.Modified)};
      return true;
    case P::dtpMD5:
      out = {t.Md5, Arg::Quoted(d.md5)};
      return true;
    case P::dtpUploadId:
      out = {t.UploadId, Arg::Bare(d.UploadId)};
      return true;
    default:
      return false;
  }
}

// Drops the answer of ParamColumn, so a parameter without a column would yield an empty
// TColumnValue and spoil the row. RowColumns therefore adds the file flag, segment count and sub
// level by hand.
TColumnValue Param(const TDTaskTable& t, const TDownloadTask& d, P param) {
  TColumnValue value;
  ParamColumn(t, d, param, value);
  return value;
}

// All 26 columns in table order.
TColumnValues RowColumns(const TDTaskTable& t, const TDownloadTask& d) {
  // The pushes below must keep the order of the table: 3 columns here, 5 from the first loop, 2 by
  // hand and 16 from the last loop make the 26.
  TColumnValues v = {
      Param(t, d, P::dtpId), Param(t, d, P::dtpName), {t.IsFile, Arg::QuotedBool(d.isFile)}};
  for (const P param : {P::dtpURL, P::dtpSize, P::dtpLoadSize, P::dtpDirectory, P::dtpStatus}) {
    v.push_back(Param(t, d, param));
  }
  // The segment count is written as a constant 0 and is not read back by CreateDTask.
  v.push_back({t.SegmentsCount, Arg::Quoted("0")});
  v.push_back({t.SubLevel, Arg::Quoted(d.subLevel)});
  for (const P param :
       {P::dtpElapsed, P::dtpTempFile, P::dtpAction, P::dtpParentId, P::dtpFileDataCenter,
        P::dtpUploadUrl, P::dtpUpdateFileId, P::dtpUpdateFileName, P::dtpErrorText, P::dtpModified,
        P::dtpMD5, P::dtpUploadId, P::dtpListPos, P::dtpURLType, P::dtpFromCorvane, P::dtpUser}) {
    v.push_back(Param(t, d, param));
  }
  return v;
}

// The order in which a partial update names its columns.
constexpr P kUpdateOrder[] = {P::dtpParentId,       P::dtpStatus,    P::dtpId,
                              P::dtpSize,           P::dtpLoadSize,  P::dtpErrorText,
                              P::dtpAction,         P::dtpURL,       P::dtpName,
                              P::dtpDirectory,      P::dtpElapsed,   P::dtpTempFile,
                              P::dtpFileDataCenter, P::dtpUploadUrl, P::dtpUpdateFileName,
                              P::dtpUpdateFileId,   P::dtpModified,  P::dtpMD5,
                              P::dtpUploadId,       P::dtpListPos,   P::dtpURLType,
                              P::dtpFromCorvane,    P::dtpUser};

// Finds the row by the id it still has in the table. When an update gives the task a new id, the
// caller passes the former one: with d.id 900 and OldId -7 the key is -7, and the SET part writes
// 900. An OldId of 0 means the id is unchanged. The file flag completes the key, because a file
// and a folder may have the same id.
TBoundSql KeyOf(const TDTaskTable& t, const TDownloadTask& d, std::int64_t OldId) {
  return TBoundSql(" WHERE " + t.Id + " = ") << Arg::Bare(OldId != 0 ? OldId : d.id)
                                             << " AND " + t.IsFile + " = " << Arg::Bool(d.isFile);
}

// Builds a parenthesised list for IN or NOT IN. The ordinals go straight into the SQL text, so a
// condition made with it needs no parameters and can be passed around as a plain string, as
// NewUploadCondition does.
std::string StatusList(std::initializer_list<D> statuses) {
  std::vector<std::string> ordinals;
  for (const D s : statuses) ordinals.push_back(Ordinal(s));
  return "(" + Join(ordinals, ", ") + ")";
}

}  // namespace

// Runs on the connection of the task table, and also carries the inserts and deletes for segments,
// upload info and the cancel queue. That connection therefore has to reach those tables too.
bool TDTaskRows::Exec(const TBoundSql& sql) {
  return RowSql::Exec(*FDB.GetConnection(TTableList::tlDTask), sql);
}

int TDTaskRows::Count(const TBoundSql& sql) {
  return FDB.GetConnection(TTableList::tlDTask)->ExecInt(sql.text, sql.params);
}

// Reads columns by name, so a query has to select the whole task row; GetDTasks does this with the
// task table's name before the star, which keeps the item's columns out. If one column throws, the
// half-filled task is dropped, the error is logged and the answer is nil.
TOwnedRef<TDownloadTask> TDTaskRows::CreateDTask(TSQLiteDB& db, TLumoSqlTable& row) {
  try {
    const TDTaskTable& t = db.DTaskTable();
    TOwnedRef<TDownloadTask> d(new TDownloadTask);
    d->id = row.ReadInt64(t.Id);
    d->name = row.ReadStr(t.Name);
    d->isFile = ReadBool(row, t.IsFile);
    d->URL = row.ReadStr(t.URL);
    d->FileSize = row.ReadInt64(t.FileSize);
    d->LoadSize = row.ReadInt64(t.LoadSize);
    d->directory = row.ReadStr(t.Directory);
    d->Status = ReadOrdinal<D>(row, t.Status);
    d->subLevel = row.ReadInt(t.SubLevel);
    d->Elapsed = row.ReadInt64(t.Elapsed);
    d->TempFile = row.ReadStr(t.TempFile);
    d->Action = ReadOrdinal<TSyncTaskAction>(row, t.Action);
    d->parentID = row.ReadInt64(t.ParentId);
    d->fileDataCenter = row.ReadInt64(t.FileDataCenter);
    d->uploadUrl = row.ReadStr(t.UploadUrl);
    d->updateFileId = row.ReadInt64(t.UpdateFileId);
    d->updateFileName = row.ReadStr(t.UpdateFileName);
    d->ErrorText = row.ReadStr(t.ErrorText);
    d->Modified = ReadBool(row, t.Modified);
    d->md5 = row.ReadStr(t.Md5);
    d->UploadId = row.ReadInt64(t.UploadId);
    d->UrlType = ReadOrdinal<TUrlType>(row, t.URLType);
    d->fromCorvane = ReadBool(row, t.FromCorvane);
    d->User = row.ReadStr(t.User);
    return d;
  } catch (...) {
    LogCurrentException("TSQLiteDB.CreateDTask");
    return nullptr;
  }
}

// An exception gives a null list, which is not the same as an empty one, so callers test the
// pointer before they count.
std::unique_ptr<TDownloadTaskList> TDTaskRows::ReadDTasks(const TBoundSql& sql,
                                                          const char* context) {
  return CatchAndLog(context, std::unique_ptr<TDownloadTaskList>(), [&] {
    return ReadRows<TDownloadTask>(*FDB.GetConnection(TTableList::tlDTask), sql,
                                   [&](TLumoSqlTable& row) { return CreateDTask(FDB, row); });
  });
}

// Takes the first row only. Where a condition can match several tasks, the SQL has to settle which
// one comes first.
TOwnedRef<TDownloadTask> TDTaskRows::ReadDTask(const TBoundSql& sql, const char* context) {
  return CatchAndLog(context, TOwnedRef<TDownloadTask>(), [&] {
    return ReadFirst(*FDB.GetConnection(TTableList::tlDTask), sql,
                     [&](TLumoSqlTable& row) { return CreateDTask(FDB, row); });
  });
}

// DTaskParams decides which of the other arguments count; an argument whose parameter is not in
// the set is ignored. The result always holds a status condition, so it is never empty and can be
// put directly behind WHERE.
TBoundSql TDTaskRows::GetDTasksFilter(TDTPSet DTaskParams, TDTSSet Statuses, TSyncTaskAction Action,
                                      bool IsFile, std::int64_t ParentId) const {
  const TDTaskTable& t = FDB.DTaskTable();
  std::vector<TBoundSql> filter;
  if (DTaskParams.Contains(P::dtpParentId)) {
    filter.push_back(TBoundSql(t.ParentId + " = ") << Arg::Bare(ParentId));
  }
  if (DTaskParams.Contains(P::dtpStatus)) {
    std::vector<std::string> ordinals;
    // Walks the ordinals from 0 up to dtsChanging, so a status added behind dtsChanging would not
    // get into the filter until this bound is moved.
    for (int s = 0; s <= static_cast<int>(D::dtsChanging); ++s) {
      if (Statuses.Contains(static_cast<D>(s))) ordinals.push_back(std::to_string(s));
    }
    // With ordinals 1 and 3 the condition reads IN (1, 3), with 3 alone it reads = 3. An empty set
    // gives IN (), which SQLite accepts and which matches no row.
    filter.push_back(ordinals.size() == 1 ? t.Status + " = " + ordinals[0]
                                          : t.Status + " IN (" + Join(ordinals, ", ") + ")");
  } else {
    // Without dtpStatus the filter still leaves out deleted and loaded tasks. A caller that wants
    // those has to ask for them through Statuses.
    filter.push_back(t.Status + " NOT IN " + StatusList({D::dtsDeleted, D::dtsLoaded}));
  }
  if (DTaskParams.Contains(P::dtpIsFile)) {
    filter.push_back(TBoundSql(t.IsFile + " = ") << Arg::Bool(IsFile));
  }
  if (DTaskParams.Contains(P::dtpAction)) {
    filter.push_back(TBoundSql(t.Action + " = ") << Arg::Ordinal(Action));
  }
  return JoinSql(filter, " AND ");
}

// Joins the tasks to the synced items that refer to them. A task without an item is not returned,
// and a task named by two items comes back twice. An SFolder_id of 0 takes the items of every
// folder.
std::unique_ptr<TDownloadTaskList> TDTaskRows::GetDTasks(const TBoundSql& where,
                                                         const std::string& order,
                                                         std::int64_t SFolder_id) {
  const TDTaskTable& d = FDB.DTaskTable();
  const TSTaskTable& s = FDB.STaskTable();
  const std::string dtask = d.GetTableName();
  const std::string stask = s.GetTableName();
  TBoundSql sql("SELECT " + dtask + ".* FROM " + stask + ", " + dtask + " WHERE ");
  // Each optional condition brings its own AND behind it. This works because the join condition
  // always comes last and closes the chain, so it has to stay behind them.
  if (!where.text.empty()) sql << where << " AND ";
  if (SFolder_id != 0) sql << s.SFolderId + " = " << Arg::Bare(SFolder_id) << " AND ";
  sql << stask + "." + d.Id + " = " + dtask + "." + d.Id;
  if (!order.empty()) sql << " " + order;
  return ReadDTasks(sql, "TSQLiteDB.GetDTasks");
}

// Builds the order and limit, and leaves the condition to GetDTasksFilter and the folder to
// GetDTasks. Action picks the order even when DTaskParams lacks dtpAction and the filter ignores
// it.
std::unique_ptr<TDownloadTaskList> TDTaskRows::GetDTasksEx(std::int64_t SFolder_id,
                                                           TDTPSet DTaskParams,
                                                           std::int64_t ParentId, TDTSSet Statuses,
                                                           bool IsFile, TSyncTaskAction Action,
                                                           int ALimit, bool ADoNotOrder) {
  std::string order;
  if (!ADoNotOrder) {
    // Uploads come with the highest id first, other tasks in rowid order. The rowid carries the
    // table name because the query in GetDTasks joins two tables that could both supply one.
    order = Action == TSyncTaskAction::staUpload
                ? "ORDER BY " + FDB.DTaskTable().Id + " DESC"
                : "ORDER BY " + FDB.DTaskTable().GetTableName() + ".rowid";
  }
  // A limit of 0 or less means no limit. The space goes in only behind an ORDER BY, since
  // GetDTasks puts one before the whole string: without ordering, a limit of 1 gives just LIMIT 1.
  if (ALimit > 0)
    order += (order.empty() ? "" : " ") + std::string("LIMIT ") + std::to_string(ALimit);
  return GetDTasks(GetDTasksFilter(DTaskParams, Statuses, Action, IsFile, ParentId), order,
                   SFolder_id);
}

// Counts the tasks and sums their sizes in one query. It reads the task table alone, so tasks
// without a synced item count here although GetDTasksEx would not return them. The parent goes
// into the filter as 0, so dtpParentId in the set limits the count to tasks whose parent is 0.
int TDTaskRows::GetDTasksCountEx(std::int64_t& SizeSum, TDTPSet DTaskParams, TDTSSet Statuses,
                                 bool IsFile, TSyncTaskAction Action) {
  return CatchAndLog("TSQLiteDB.GetDTasksCountEx", -1, [&] {
    const TDTaskTable& t = FDB.DTaskTable();
    const TBoundSql sql = TBoundSql("SELECT COUNT(" + t.Id + "), SUM(" + t.FileSize + ") FROM " +
                                    t.GetTableName() + " WHERE ")
                          << GetDTasksFilter(DTaskParams, Statuses, Action, IsFile, 0);
    std::unique_ptr<TLumoSqlTable> row;
    // SizeSum is set only once the query has succeeded; after a failed query the caller's value
    // stands and the answer is -1.
    if (!FDB.GetConnection(TTableList::tlDTask)->ExecSQL(sql.text, sql.params, row)) {
      return -1;
    }
    SizeSum = row->ReadInt64(1);
    return row->ReadInt(0);
  });
}

// Writes only the columns named in DTaskParams. The set must name at least one parameter that has
// a column, or SET would have nothing to assign. No task counts as nothing to do and answers true.
bool TDTaskRows::UpdateDTaskEx(const TDownloadTask* DTask, TDTPSet DTaskParams,
                               std::int64_t OldId) {
  if (DTask == nullptr) return true;
  return Writing("TSQLiteDB.UpdateDTaskEx", [&] {
    const TDTaskTable& t = FDB.DTaskTable();
    TColumnValues values;
    // Walking the fixed list instead of the set gives the same parameters the same SQL text each
    // time. Parameters that write nothing, such as dtpIsFile, drop out here.
    for (const P param : kUpdateOrder) {
      TColumnValue value;
      if (DTaskParams.Contains(param) && ParamColumn(t, *DTask, param, value)) {
        values.push_back(value);
      }
    }
    if (!Exec(TBoundSql("UPDATE " + t.GetTableName() + " SET ")
              << AssignSql(values) << KeyOf(t, *DTask, OldId))) {
      return false;
    }
    // Synced items hold the task's id, so they have to follow when it changes. If a task goes from
    // -7 to 900, the items with -7 are set to 900; otherwise the join in GetDTasks would no longer
    // find the task. This runs only after the task row was updated, so a failure there leaves the
    // items on the old id.
    if (DTaskParams.Contains(P::dtpId) && OldId != 0 && OldId != DTask->id) {
      const TSTaskTable& s = FDB.STaskTable();
      return RowSql::Exec(*FDB.GetConnection(TTableList::tlSTask),
                          TBoundSql("UPDATE " + s.GetTableName() + " SET " + t.Id + " = ")
                              << Arg::Quoted(DTask->id) << " WHERE " + t.Id + " = "
                              << Arg::Bare(OldId));
    }
    return true;
  });
}

// Sets the status of the listed tasks in the table with a single statement. The task objects keep
// the status they had, so the caller has to change them itself where that matters.
bool TDTaskRows::UpdateDTasksStatuses(const TMyList<TDownloadTask>* AItems,
                                      TDownloadTaskStatus ANewStatus, TDTSSet AExceptOf) {
  if (AItems == nullptr) return true;
  return CatchAndLog("TSQLiteDB.UpdateDTasksStatuses", false, [&] {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < AItems->Count(); ++i) {
      const TDownloadTask* task = AItems->GetItems(i);
      // AExceptOf is compared with the status in the task object, not with the one stored in the
      // row.
      if (task != nullptr && !AExceptOf.Contains(task->Status)) ids.push_back(task->id);
    }
    // With nothing left to change the answer is true, and no statement with an empty id list is
    // built.
    if (ids.empty()) return true;
    const TDTaskTable& t = FDB.DTaskTable();
    return Exec(TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.Status + " = ")
                << Arg::QuotedOrdinal(ANewStatus) << " WHERE " << IdIn(t.Id, ids));
  });
}

// The row has to match both the id and the parent, so a task that has since moved to another
// parent keeps its address. There is no answer to the caller; an exception is only logged.
void TDTaskRows::UpdateDTaskUploadURL(std::int64_t ID, std::int64_t ParentID,
                                      const std::string& AUploadURL) {
  CatchAndLog("TSQLiteDB.UpdateDTaskUploadURL", false, [&] {
    const TDTaskTable& t = FDB.DTaskTable();
    return Exec(TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.UploadUrl + " = ")
                << Arg::Quoted(AUploadURL) << " WHERE " + t.Id + " = " << Arg::Bare(ID)
                << " AND " + t.ParentId + " = " << Arg::Bare(ParentID));
  });
}

// Stops every task that is not deleted, loaded or stopped already, including those under way.
// SetStoppedForAllDTask is narrower.
bool TDTaskRows::StopDTasks() {
  return CatchAndLog("TSQLiteDB.StopDTasks", false, [&] {
    const TDTaskTable& t = FDB.DTaskTable();
    return Exec(TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.Status + " = ")
                << Arg::QuotedOrdinal(D::dtsStoped)
                << " WHERE " + t.Status + " NOT IN " +
                       StatusList({D::dtsDeleted, D::dtsLoaded, D::dtsStoped}));
  });
}

// Touches only tasks that are ready or in error; tasks in other states, such as dtsGettingData,
// keep their status.
void TDTaskRows::SetStoppedForAllDTask() {
  CatchAndLog("TSQLiteDB.SetStoppedForAllDTask", false, [&] {
    const TDTaskTable& t = FDB.DTaskTable();
    return Exec("UPDATE " + t.GetTableName() + " SET " + t.Status + "=" + Ordinal(D::dtsStoped) +
                " WHERE " + t.Status + " IN " + StatusList({D::dtsReady, D::dtsError}));
  });
}

// The -1 is the answer when the query throws, so on its own it does not prove that a task with the
// id -1 exists.
std::int64_t TDTaskRows::GetLowestDTaskID() {
  return CatchAndLog("TSQLiteDB.GetLowestDTaskID", std::int64_t{-1}, [&] {
    const auto& t = FDB.DTaskTable();
    return LowestId(*FDB.GetConnection(TTableList::tlDTask), t.GetTableName(), t.Id);
  });
}

// Picks tasks that are ready or getting data and have no upload info yet. The join inside the
// subquery matters: it drops upload info whose task id is null, and a single null in the list
// would make NOT IN true for no row at all.
std::string TDTaskRows::NewUploadCondition() const {
  const TDTaskTable& t = FDB.DTaskTable();
  const TFileUploadInfoTable& f = FDB.FileUploadInfoTable();
  return t.Status + " IN " + StatusList({D::dtsReady, D::dtsGettingData}) + " AND " + t.Id +
         " NOT IN (SELECT " + f.DTaskID + " FROM " + f.GetTableName() + ", " + t.GetTableName() +
         " WHERE " + f.DTaskID + " = " + t.Id + ")";
}

// Lists uploads that still lack an address, highest id first. With an ADTaskID the list has to
// contain that task, or it comes back empty. For example, with tasks 9, 8 and 5 waiting, a limit
// of 2 and ADTaskID 5, the first query gives 9 and 8, the second adds 5, and the list holds three
// tasks, one over the limit. If 5 were not waiting, the list would be emptied. Null means failure.
std::unique_ptr<TDownloadTaskList> TDTaskRows::GetNewUploadTasks(int ALimit,
                                                                 std::int64_t ADTaskID) {
  TDTaskTable& t = FDB.DTaskTable();
  // Writers holding the table's lock cannot change tasks between the queries.
  const TScopedLock reading(t.Lock(), TLockType::ltLockForRead);
  try {
    const std::string select =
        "SELECT * FROM " + t.GetTableName() + " WHERE " + t.UploadUrl + " = ''";
    auto list = ReadDTasks(select + " AND " + NewUploadCondition() + " ORDER BY " + t.Id + " DESC" +
                               (ALimit > 0 ? " LIMIT " + std::to_string(ALimit) : "") + ";",
                           "TSQLiteDB.GetNewUploadTasks");
    if (!list || ADTaskID == 0) return list;
    for (int i = 0; i < list->Count(); ++i) {
      if (list->GetItems(i)->id == ADTaskID) return list;
    }
    // Asks for the wanted task alone, since the limit may have cut it off. This query also demands
    // a size other than 0, which the first one does not.
    auto wanted = ReadDTask(TBoundSql(select + " AND " + t.Id + " = ")
                                << Arg::Quoted(ADTaskID)
                                << " AND " + t.FileSize + " <> 0 AND " + NewUploadCondition(),
                            "TSQLiteDB.GetNewUploadTasks");
    if (wanted) {
      // release() hands the task over to the list, so wanted no longer holds it when it goes out
      // of scope.
      list->Add(wanted.release());
    } else {
      list->ClearItems();
    }
    return list;
  } catch (...) {
    LogCurrentException("TSQLiteDB.GetNewUploadTasks");
    return nullptr;
  }
}

// Takes the matching row with the highest rowid, so where several rows exist for a file or task,
// the one added last normally counts.
std::unique_ptr<TFileUploadInfo> TDTaskRows::ReadUploadInfo(const TBoundSql& where,
                                                            const char* context) {
  return CatchAndLog(context, std::unique_ptr<TFileUploadInfo>(), [&] {
    const TFileUploadInfoTable& f = FDB.FileUploadInfoTable();
    return ReadFirst(*FDB.GetConnection(TTableList::tlFileUploadInfo),
                     TBoundSql("SELECT * FROM " + f.GetTableName() + " WHERE ")
                         << where << " ORDER BY _ROWID_ DESC LIMIT 1;",
                     [&](TLumoSqlTable& row) -> std::unique_ptr<TFileUploadInfo> {
                       // A row that cannot be read gives nil without a log entry, because this
                       // inner catch keeps the exception from CatchAndLog.
                       try {
                         auto info = std::make_unique<TFileUploadInfo>();
                         info->fileId = row.ReadInt64(f.FileId);
                         info->freeSpace = row.ReadInt64(f.FreeSpace);
                         info->maxFileSize = row.ReadInt64(f.MaxFileSize);
                         info->message_ = row.ReadStr(f.Mess);
                         info->uploadUrl = row.ReadStr(f.UploadUrl);
                         info->DTaskId = row.ReadInt64(f.DTaskID);
                         return info;
                       } catch (...) {
                         return nullptr;
                       }
                     });
  });
}

namespace {

// A file is recognised by its folder, its name and its full size together, so the same name with
// another size does not match. Reading and deleting share this condition and thus agree on which
// rows belong to a file.
TBoundSql FileCondition(const TFileUploadInfoTable& f, std::int64_t DirId,
                        const std::string& FileName, std::int64_t FullSize) {
  return TBoundSql(f.ParentID + " = ")
         << Arg::Bare(DirId) << " AND " + f.UpdateFileName + " = " << Arg::Quoted(FileName)
         << " AND " + f.FullSize + " = " << Arg::Bare(FullSize);
}

}  // namespace

std::unique_ptr<TFileUploadInfo> TDTaskRows::GetFileUploadInfo(std::int64_t DTaskId) {
  return ReadUploadInfo(TBoundSql(FDB.FileUploadInfoTable().DTaskID + " = ") << Arg::Bare(DTaskId),
                        "TSQLiteDB.GetFileUploadInfo2");
}

std::unique_ptr<TFileUploadInfo> TDTaskRows::GetFileUploadInfo(std::int64_t DirId,
                                                               const std::string& FileName,
                                                               std::int64_t FullSize) {
  return ReadUploadInfo(FileCondition(FDB.FileUploadInfoTable(), DirId, FileName, FullSize),
                        "TSQLiteDB.GetFileUploadInfo");
}

// Removes every row of the task, while GetFileUploadInfo reads only the latest; no older row can
// surface after the delete.
bool TDTaskRows::DeleteFileUploadInfo(std::int64_t DTaskId) {
  return CatchAndLog("TSQLiteDB.DeleteFileUploadInfo2", false, [&] {
    const TFileUploadInfoTable& f = FDB.FileUploadInfoTable();
    return Exec(TBoundSql("DELETE FROM " + f.GetTableName() + " WHERE " + f.DTaskID + " = ")
                << Arg::Bare(DTaskId));
  });
}

bool TDTaskRows::DeleteFileUploadInfo(std::int64_t DirId, const std::string& FileName,
                                      std::int64_t FullSize) {
  return CatchAndLog("TSQLiteDB.DeleteFileUploadInfo", false, [&] {
    const TFileUploadInfoTable& f = FDB.FileUploadInfoTable();
    return Exec(TBoundSql("DELETE FROM " + f.GetTableName() + " WHERE ")
                << FileCondition(f, DirId, FileName, FullSize));
  });
}

// Empties the upload info only when no upload is pending. The filter sees only the action, so its
// default applies: any upload neither deleted nor loaded that a synced item refers to blocks the
// clearing, stopped ones included. False can thus mean that uploads remain, not just that
// something failed.
bool TDTaskRows::ClearFileInfos() {
  return CatchAndLog("TSQLiteDB.ClearFileInfos", false, [&] {
    std::unique_ptr<TDownloadTaskList> uploads;
    {
      // The read lock covers the query alone; the inner block ends it before the table is cleared.
      const TDTaskTableLock reading(FDB, TLockType::ltLockForRead);
      // One row is enough to know that an upload exists, hence the limit of 1.
      uploads = GetDTasksEx(0, {P::dtpAction}, 0, {}, false, TSyncTaskAction::staUpload, 1, false);
    }
    if (uploads && uploads->Count() > 0) return false;
    return FDB.ClearTable(TTableList::tlFileUploadInfo, 0);
  });
}

// The insert names no columns, so the values have to stand in the table's order, file id before
// name. Unlike its neighbours it has no CatchAndLog, so an exception goes on to the caller.
bool TDTaskRows::AddCancelQueueItem(std::int64_t FileID, const std::string& FileName) {
  return Exec(TBoundSql("Insert into " + FDB.CancelQueueTable().GetTableName() + " VALUES (")
              << Arg::Bare(FileID) << ", " << Arg::Quoted(FileName) << ")");
}

std::unique_ptr<std::vector<RCancelQueueItem>> TDTaskRows::GetCancelQueue() {
  return CatchAndLog("TSQLiteDB.GetCancelQueue", std::unique_ptr<std::vector<RCancelQueueItem>>(),
                     [&]() -> std::unique_ptr<std::vector<RCancelQueueItem>> {
                       const TCancelQueueTable& c = FDB.CancelQueueTable();
                       std::unique_ptr<TLumoSqlTable> rows;
                       if (!FDB.GetConnection(TTableList::tlCancelQueue)
                                ->ExecSQL("SELECT * FROM " + c.GetTableName(), rows)) {
                         return nullptr;
                       }
                       auto items = std::make_unique<std::vector<RCancelQueueItem>>();
                       // The first record is read before NextRecord is called, so the loop relies
                       // on a successful ExecSQL leaving the cursor on a row. When ExecSQL answers
                       // false, the caller gets nil, not an empty queue.
                       do {
                         items->push_back({rows->ReadInt64(c.FileID), rows->ReadStr(c.Name)});
                       } while (rows->NextRecord());
                       return items;
                     });
}

// Removes all queue entries with this file id, whatever their name.
void TDTaskRows::DeleteCancelQueueItem(std::int64_t FileID) {
  CatchAndLog("TSQLiteDB.DeleteItemById", false, [&] {
    const TCancelQueueTable& c = FDB.CancelQueueTable();
    return Exec(TBoundSql("delete from " + c.GetTableName() + " WHERE " + c.FileID + " = ")
                << Arg::Bare(FileID));
  });
}

// Needs the id as it now stands in the table; once UpdateDTaskEx has replaced a temporary id, the
// old one finds nothing.
TOwnedRef<TDownloadTask> TDTaskRows::GetDTaskById(std::int64_t Id, bool IsFile) {
  const TDTaskTable& t = FDB.DTaskTable();
  return ReadDTask(TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.Id + " = ")
                       << Arg::Bare(Id) << " AND " + t.IsFile + " = " << Arg::Bool(IsFile),
                   "TSQLiteDB.GetDTaskById");
}

// The upload id has its own column, so this lookup still works after the task's id has changed.
TOwnedRef<TDownloadTask> TDTaskRows::GetDTaskByUploadId(std::int64_t FUploadId) {
  const TDTaskTable& t = FDB.DTaskTable();
  return ReadDTask(TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.UploadId + " = ")
                       << Arg::Bare(FUploadId),
                   "TSQLiteDB.GetDTaskByUploadId");
}

// For one task, rows equal in every column are folded into one and the segments come in order of
// their end. With 0 all segments are read, without folding or order.
std::unique_ptr<TSegmentList> TDTaskRows::GetSegmentOk(std::int64_t DTaskId) {
  return CatchAndLog("TSQLiteDB.GetSegmentOk", std::unique_ptr<TSegmentList>(), [&] {
    const TSegmentOkTable& g = FDB.SegmentOkTable();
    const TBoundSql sql =
        DTaskId != 0
            ? TBoundSql("SELECT DISTINCT * FROM " + g.GetTableName() + " WHERE " + g.Id + " = ")
                  << Arg::Bare(DTaskId) << " order by " + g.Finish
            : TBoundSql("SELECT * FROM " + g.GetTableName());
    // A row that cannot be read fails the whole list.
    return ReadRows<TSegment>(*FDB.GetConnection(TTableList::tlSegmentOk), sql,
                              [&](TLumoSqlTable& row) {
                                auto segment = std::make_unique<TSegment>();
                                // The task id comes from the argument and not from the row, so in
                                // a list read with 0 each segment carries 0.
                                segment->DTask_Id = DTaskId;
                                segment->Start = row.ReadInt64(g.Start);
                                segment->Finish = row.ReadInt64(g.Finish);
                                segment->_FileName = row.ReadStr(g.FileName);
                                return segment;
                              });
  });
}

// Gives the direct children only, without deleted and loaded ones: dtpStatus is not in the set, so
// the empty status set is ignored and the filter's default applies. It reads the task table
// without the join, so children without a synced item are found too.
std::unique_ptr<TDownloadTaskList> TDTaskRows::GetSubDTasks(std::int64_t ParentId) {
  const TDTaskTable& t = FDB.DTaskTable();
  return ReadDTasks(
      TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE ")
          << GetDTasksFilter({P::dtpParentId}, {}, TSyncTaskAction::staNone, false, ParentId)
          << " ORDER BY rowid",
      "TSQLiteDB.GetSubDTasks");
}

bool TDTaskRows::AddDTask(const TDownloadTask& DTask) {
  return Writing("TSQLiteDB.AddItem", [&] {
    const TDTaskTable& t = FDB.DTaskTable();
    return Exec(InsertSql(t.GetTableName(), RowColumns(t, DTask)));
  });
}

// Rewrites every column, including the constant zeros for list position and segment count. It
// changes the task row only; moving the synced items to a new id is done by UpdateDTaskEx.
bool TDTaskRows::UpdateDTask(const TDownloadTask& DTask, std::int64_t OldId) {
  return Writing("TSQLiteDB.UpdateItem", [&] {
    const TDTaskTable& t = FDB.DTaskTable();
    return Exec(TBoundSql("UPDATE " + t.GetTableName() + " SET ")
                << AssignSql(RowColumns(t, DTask)) << KeyOf(t, DTask, OldId));
  });
}

// Deletes the task row alone. Its segments and upload info stay until DeleteSegmentsOk and
// DeleteFileUploadInfo are called for them.
bool TDTaskRows::DeleteDTask(std::int64_t Id, bool IsFile) {
  return CatchAndLog("TSQLiteDB.DeleteItemById", false, [&] {
    const TDTaskTable& t = FDB.DTaskTable();
    return Exec(TBoundSql("DELETE FROM " + t.GetTableName() + " WHERE " + t.Id + " = ")
                << Arg::Bare(Id) << " AND " + t.IsFile + " = " << Arg::Bool(IsFile));
  });
}

// All ids have to be of one kind, files or folders, since a single flag applies to the whole list.
// An empty list returns before any SQL is built.
void TDTaskRows::DeleteDTasksByIds(const std::vector<std::int64_t>& Ids, bool IsFile) {
  if (Ids.empty()) return;
  CatchAndLog("TSQLiteDB.DeleteItemsByIds", false, [&] {
    const TDTaskTable& t = FDB.DTaskTable();
    return Exec(TBoundSql("DELETE FROM " + t.GetTableName() + " WHERE ")
                << IdIn(t.Id, Ids) << " AND " + t.IsFile + " = " << Arg::QuotedBool(IsFile) << ";");
  });
}

namespace {

// The tasks of a sync folder: those its synced items refer to. The items'
// own ids would name other tasks: an upload carries a temporary id no item
// has, and files and folders number their ids apart.
TBoundSql OfFolder(const TSQLiteDB& db, std::int64_t SFolder_id) {
  const TSTaskTable& s = db.STaskTable();
  const std::string& taskId = db.DTaskTable().Id;  // the items name it in a column of that name
  // The last condition leaves out items that hold 0 as their task id, so a task with the id 0 is
  // never taken for one of the folder's.
  return TBoundSql(" WHERE " + taskId + " IN (SELECT " + s.GetTableName() + "." + taskId +
                   " FROM " + s.GetTableName() + " WHERE " + s.SFolderId + " = ")
         << Arg::Bare(SFolder_id) << " AND " + s.GetTableName() + "." + taskId + " <> 0)";
}

// The segments of one task, or every segment (0).
TBoundSql OfTask(const TSegmentOkTable& g, std::int64_t DTaskId) {
  // For 0 the condition is empty and the caller's statement runs on the whole table.
  if (DTaskId == 0) return {};
  return TBoundSql(" WHERE " + g.Id + " = ") << Arg::Bare(DTaskId);
}

}  // namespace

// Id is that of a sync folder, not of a task, and 0 deletes every task. The folder's tasks are
// found through its items, so this has to run while the items are still there.
bool TDTaskRows::DeleteDTasks(std::int64_t Id) {
  return CatchAndLog("TSQLiteDB.DeleteItems", false, [&] {
    return Exec(TBoundSql("DELETE FROM " + FDB.DTaskTable().GetTableName())
                << (Id != 0 ? OfFolder(FDB, Id) : TBoundSql()));
  });
}

// Passes no condition, so deleted and loaded tasks are included, unlike in GetDTasksEx, and the
// order is left open.
std::unique_ptr<TDownloadTaskList> TDTaskRows::GetDTasksOfFolder(std::int64_t SFolder_id) {
  return GetDTasks(TBoundSql(), "", SFolder_id);
}

// Counts each task once even if several items refer to it, where the join in GetDTasks would
// repeat it. An exception also answers 0, so 0 does not prove that the folder has no tasks.
int TDTaskRows::GetDTasksCount(std::int64_t SFolder_id) {
  return CatchAndLog("TSQLiteDB.GetItemsCount", 0, [&] {
    return Count(TBoundSql("Select Count(*) from " + FDB.DTaskTable().GetTableName())
                 << (SFolder_id != 0 ? OfFolder(FDB, SFolder_id) : TBoundSql()));
  });
}

bool TDTaskRows::AddSegmentOk(const TSegment& Segment) {
  return Writing("TSQLiteDB.AddItem", [&] {
    const TSegmentOkTable& g = FDB.SegmentOkTable();
    return Exec(InsertSql(g.GetTableName(), {{g.Id, Arg::Bare(Segment.DTask_Id)},
                                             {g.Start, Arg::Bare(Segment.Start)},
                                             {g.Finish, Arg::Bare(Segment.Finish)},
                                             {g.FileName, Arg::Quoted(Segment._FileName)}}));
  });
}

// Passing 0 clears the segments of all tasks, so a caller has to be sure that it has a real task
// id.
bool TDTaskRows::DeleteSegmentsOk(std::int64_t DTaskId) {
  return CatchAndLog("TSQLiteDB.DeleteItems", false, [&] {
    const TSegmentOkTable& g = FDB.SegmentOkTable();
    return Exec(TBoundSql("DELETE FROM " + g.GetTableName()) << OfTask(g, DTaskId));
  });
}

// Counts rows as they are stored; equal rows count separately here, although GetSegmentOk folds
// them for a single task.
int TDTaskRows::GetSegmentsOkCount(std::int64_t DTaskId) {
  return CatchAndLog("TSQLiteDB.GetItemsCount", 0, [&] {
    const TSegmentOkTable& g = FDB.SegmentOkTable();
    return Count(TBoundSql("Select Count(*) from " + g.GetTableName()) << OfTask(g, DTaskId));
  });
}

// Folder, name and full size are the values FileCondition searches by, and the task id serves the
// other lookup. Each has to be set in Info, or the row cannot be found that way later.
bool TDTaskRows::AddFileUploadInfo(const TFileUploadInfoEx& Info) {
  return Writing("TSQLiteDB.AddItem", [&] {
    const TFileUploadInfoTable& f = FDB.FileUploadInfoTable();
    return Exec(
        InsertSql(f.GetTableName(), {{f.ParentID, Arg::Quoted(Info.UploadParam.DirId)},
                                     {f.UpdateFileName, Arg::Quoted(Info.UploadParam.FileName)},
                                     {f.FullSize, Arg::Quoted(Info.UploadParam.FullSize)},
                                     {f.FileId, Arg::Quoted(Info.fileId)},
                                     {f.FreeSpace, Arg::Quoted(Info.freeSpace)},
                                     {f.MaxFileSize, Arg::Quoted(Info.maxFileSize)},
                                     {f.Mess, Arg::Quoted(Info.message_)},
                                     {f.UploadUrl, Arg::Quoted(Info.uploadUrl)},
                                     {f.DTaskID, Arg::Quoted(Info.DTaskId)}}));
  });
}

}  // namespace vexil
