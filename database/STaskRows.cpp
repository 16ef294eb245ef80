/*
 * Translates synced items and sync folders to SQL on their two tables, and rows of those tables
 * back to objects. Item writes go through ParamColumn to column and value pairs, then into an
 * INSERT, or into an UPDATE whose WHERE comes from KeyOf. Lookups build a SELECT and pass it to
 * ReadSTask, ReadSTasks or ReadSFolder, which run it on that table's connection and give the rows
 * to CreateSTask or CreateSyncFolder. An item is keyed by its id together with its file flag, a
 * folder by its id alone.
 */
#include "database/STaskRows.h"

#include "database/DB.h"
#include "database/LumoSqlTable.h"
#include "database/RowSql.h"
#include "foundation/CatchAndLog.h"

namespace vexil {
namespace {

using namespace RowSql;
using P = TSyncTaskParam;

// The column one parameter writes and the item's value for it; stpIsFile
// writes nothing (the kind is part of the key).
bool ParamColumn(const TSQLiteDB& db, const TSyncTask& s, P param, TTypedColumn& out) {
  const TSTaskTable& t = db.STaskTable();
  // Enums are stored as their numeric values and CreateSTask reads them back the same way, so
  // renumbering an enumerator would change the meaning of rows already stored.
  const auto ordinal = [](auto value) { return static_cast<std::int64_t>(value); };
  switch (param) {
    case P::stpParentId:
      out = {t.ParentId, s.parentId};
      return true;
    case P::stpStatus:
      out = {t.Status, ordinal(s.Status)};
      return true;
    case P::stpIsFile:
      return false;
    case P::stpDoNotSync:
      out = {t.DoNotSync, s.doNotSync};
      return true;
    case P::stpDTaskId:
      // The item table's reference to a DTask row has the same column name as that table's own id,
      // which is why the name is taken from there, both here and in CreateSTask.
      out = {db.DTaskTable().Id, s.DTask_id};
      return true;
    case P::stpMD5:
      out = {t.md5, s.md5};
      return true;
    case P::stpId:
      out = {t.Id, s.id};
      return true;
    case P::stpSize:
      out = {t.Size, s.size};
      return true;
    case P::stpDate:
      // The wrapper marks the value as a date, so that it is bound as date text.
      out = {t.Date, TSqlDate{s.date}};
      return true;
    case P::stpDateLocal:
      out = {t.DateLocal, TSqlDate{s.dateLocal}};
      return true;
    case P::stpRetry:
      out = {t.Retry, s.retry};
      return true;
    case P::stpErrorText:
      out = {t.ErrorText, s.GetErrorText()};
      return true;
    case P::stpAction:
      out = {t.Action, ordinal(s.Action)};
      return true;
    case P::stpDirectLink:
      out = {t.DirectLink, s.directLink};
      return true;
    case P::stpDownloadLink:
      out = {t.DownloadLink, s.downloadLink};
      return true;
    case P::stpSFolderId:
      out = {t.SFolderId, s.SFolder_id};
      return true;
    case P::stpName:
      out = {t.Name, s.name};
      return true;
    case P::stpDirectory:
      out = {t.Directory, s.directory};
      return true;
    case P::stpShared:
      out = {t.shared, static_cast<bool>(s.shared)};
      return true;
    case P::stpStopType:
      out = {t.stopType, ordinal(s.stopType)};
      return true;
    case P::stpShortcutTarget:
      out = {t.shortcutTarget, s.shortcutTarget};
      return true;
    case P::stpErrorType:
      out = {t.ErrorType, ordinal(s.ErrorType())};
      return true;
    case P::stpReanalyze:
      out = {t.Reanalyze, s.ReanalyzeCount};
      return true;
  }
  // A value that no case handles writes nothing and leaves `out` as it was. UpdateSTaskEx, which
  // counts through the numbers, then skips it.
  return false;
}

// Drops the result of ParamColumn, so it is meant for parameters that have a column. For stpIsFile
// it would return a default-made pair, and RowColumns therefore adds IsFile itself.
TTypedColumn Param(const TSQLiteDB& db, const TSyncTask& s, P param) {
  TTypedColumn value;
  ParamColumn(db, s, param, value);
  return value;
}

// The columns of an insert, in table order; a full update writes the same
// but InProccess. The direct link is written only by its own parameter.
TTypedColumns RowColumns(const TSQLiteDB& db, const TSyncTask& s, bool insert) {
  // An insert yields 24 columns and a full update 23. A new item field that must survive a reload
  // needs an entry here and a matching read in CreateSTask.
  const TSTaskTable& t = db.STaskTable();
  TTypedColumns v;
  for (const P param : {P::stpId, P::stpSFolderId, P::stpDTaskId, P::stpDateLocal, P::stpStatus,
                        P::stpAction, P::stpDoNotSync}) {
    v.push_back(Param(db, s, param));
  }
  // A new row starts at 0. A full update leaves the column out, so whatever value the row holds
  // stays.
  if (insert) v.push_back({t.InProccess, std::int64_t{0}});
  for (const P param : {P::stpRetry, P::stpErrorText, P::stpDirectory}) {
    v.push_back(Param(db, s, param));
  }
  // IsFile, and PreviewLink below, have no parameter that writes them, so their pairs are built by
  // hand.
  v.push_back({t.IsFile, s.isFile});
  v.push_back(Param(db, s, P::stpName));
  v.push_back(Param(db, s, P::stpDownloadLink));
  v.push_back({t.PreviewLink, s.previewLink});
  for (const P param : {P::stpSize, P::stpParentId, P::stpDate, P::stpMD5, P::stpShared,
                        P::stpStopType, P::stpShortcutTarget, P::stpErrorType, P::stpReanalyze}) {
    v.push_back(Param(db, s, param));
  }
  return v;
}

// OldId finds a row whose id is about to change: with OldId 5 and s.id 9 the key is id 5, while
// the SET list may write 9. OldId 0 means the item's own id is the key. The file flag comes from
// the item itself, so the row must already hold the same flag to be matched.
TBoundSql KeyOf(const TSTaskTable& t, const TSyncTask& s, std::int64_t OldId) {
  return TBoundSql(" WHERE " + t.Id + " = ") << Arg::Bare(OldId != 0 ? OldId : s.id)
                                             << " AND " + t.IsFile + " = " << Arg::Bool(s.isFile);
}

// "UPDATE STask SET a=?,... WHERE id = ? AND IsFile = ?".
TBoundSql UpdateOf(const TSTaskTable& t, const TTypedColumns& values, const TSyncTask& s,
                   std::int64_t OldId) {
  // The assigned values go in before the key, in the order of the question marks in the text.
  return TBoundSql("UPDATE " + t.GetTableName() + " SET ")
         << AssignArgs(values) << KeyOf(t, s, OldId);
}

}  // namespace

// Ends without a WHERE so that callers can append their own condition. The readers fetch columns
// by name, so the order of columns in the table does not matter to them.
std::string TSTaskRows::SelectAll() const {
  return "SELECT * FROM " + FDB.STaskTable().GetTableName();
}

bool TSTaskRows::Exec(const TBoundSql& sql) {
  return RowSql::Exec(*FDB.GetConnection(TTableList::tlSTask), sql);
}

// An exception while reading gives a null pointer instead of reaching the caller, and the partly
// filled folder is freed on the way out.
std::unique_ptr<TSyncFolder> TSTaskRows::CreateSyncFolder(TSQLiteDB& db, TLumoSqlTable& row) {
  try {
    const TSFolderTable& t = db.SFolderTable();
    auto folder = std::make_unique<TSyncFolder>();
    folder->ID = row.ReadInt64(t.Id);
    folder->Name = row.ReadStr(t.Name);
    folder->PCFolder = row.ReadStr(t.PCFolder);
    folder->AccountFolder = row.ReadStr(t.AccountFolder);
    folder->SetStatus(ReadOrdinal<TSyncFolderStatus>(row, t.Status));
    folder->siteSHId = row.ReadInt64(t.SiteSHid);
    folder->ParentID = row.ReadInt64(t.ParentId);
    folder->HistoryUpdateHash = row.ReadStr(t.UpdateHash);
    return folder;
  } catch (...) {
    return nullptr;
  }
}

TOwnedRef<TSyncTask> TSTaskRows::CreateSTask(TSQLiteDB& db, TLumoSqlTable& row) {
  try {
    const TSTaskTable& t = db.STaskTable();
    TOwnedRef<TSyncTask> s(new TSyncTask);
    // Declared outside the inner block because the type is applied only after the hold on the row
    // has ended.
    TSyncErrorType errorType = TSyncErrorType::setOther;
    {
      const TRowRead hold(row);
      s->id = row.ReadInt64(t.Id);
      s->SFolder_id = row.ReadInt64(t.SFolderId);
      s->DTask_id = row.ReadInt64(db.DTaskTable().Id);
      s->dateLocal = ReadDate(row, t.DateLocal);
      s->Status = ReadOrdinal<TSyncTaskStatus>(row, t.Status);
      s->Action = ReadOrdinal<TSyncTaskAction>(row, t.Action);
      s->doNotSync = ReadBool(row, t.DoNotSync);
      s->retry = row.ReadInt(t.Retry);
      // The text is set before the error type is applied further down. In the reverse order, a
      // text dropped for a limit type would be put back from the row.
      s->SetErrorText(row.ReadStr(t.ErrorText));
      s->directory = row.ReadStr(t.Directory);
      s->isFile = ReadBool(row, t.IsFile);
      s->name = row.ReadStr(t.Name);
      s->downloadLink = row.ReadStr(t.DownloadLink);
      s->directLink = row.ReadStr(t.DirectLink);
      s->previewLink = row.ReadStr(t.PreviewLink);
      s->size = row.ReadInt64(t.Size);
      s->parentId = row.ReadInt64(t.ParentId);
      s->date = ReadDate(row, t.Date);
      s->md5 = row.ReadStr(t.md5);
      s->shared = ReadBool(row, t.shared);
      s->stopType = ReadOrdinal<TSyncStopType>(row, t.stopType);
      s->shortcutTarget = row.ReadStr(t.shortcutTarget);
      errorType = ReadOrdinal<TSyncErrorType>(row, t.ErrorType);
      s->ReanalyzeCount = row.ReadInt(t.Reanalyze);
    }
    // A stored limit type drops the stored text and saves the item (after
    // the row's hold: a save is a statement), so that the text is derived
    // afresh when asked; a generic type reads as stored.
    s->SetStoredErrorType(errorType);
    return s;
  } catch (...) {
    LogCurrentException("TSQLiteDB.CreateSTask");
    return nullptr;
  }
}

// `context` is the name the failure is logged under. A failure gives a null list, not an empty
// one, so callers must check the pointer before walking it.
std::unique_ptr<TSyncTaskList> TSTaskRows::ReadSTasks(const TBoundSql& sql, const char* context) {
  return CatchAndLog(context, std::unique_ptr<TSyncTaskList>(), [&] {
    return ReadRows<TSyncTask>(*FDB.GetConnection(TTableList::tlSTask), sql,
                               [&](TLumoSqlTable& row) { return CreateSTask(FDB, row); });
  });
}

// The single-item counterpart of ReadSTasks, with the same logging and a null reference on
// failure. CreateSTask also turns an exception of its own into null, so one that arises while a
// row is being read is logged there.
TOwnedRef<TSyncTask> TSTaskRows::ReadSTask(const TBoundSql& sql, const char* context) {
  return CatchAndLog(context, TOwnedRef<TSyncTask>(), [&] {
    return ReadFirst(*FDB.GetConnection(TTableList::tlSTask), sql,
                     [&](TLumoSqlTable& row) { return CreateSTask(FDB, row); });
  });
}

std::unique_ptr<TSyncTaskList> TSTaskRows::GetSTasks(const TBoundSql& where, bool /*dontcreate*/) {
  TBoundSql sql(SelectAll());
  // The keyword is added here, so `where` must hold only the condition. An empty text selects the
  // whole table, deleted items included. `where` is the last part of the statement, which is what
  // lets it carry a LIMIT.
  if (!where.text.empty()) sql << " WHERE " << where;
  return ReadSTasks(sql, "TSQLiteDB.GetSTasks");
}

std::unique_ptr<TSyncTaskList> TSTaskRows::GetSTasksEx(std::int64_t SFolder_id, int Count,
                                                       TSTPSet STaskParams, std::int64_t ParentId,
                                                       TSTSSet Statuses, bool IsFile,
                                                       TSyncStopType stopType,
                                                       std::int64_t DTask_id) {
  // The set decides which arguments count, and an argument whose parameter is not in the set is
  // ignored. For example, the set {stpIsFile} with IsFile true, SFolder_id 7 and Count 10 gives
  // three conditions, status not deleted, IsFile true and folder 7, followed by LIMIT 10.
  const TSTaskTable& t = FDB.STaskTable();
  std::vector<TBoundSql> filter;
  if (STaskParams.Contains(P::stpParentId)) {
    // A ParentId of 0 is compared as a value here. Leaving stpParentId out of the set is the way
    // to ask for any parent.
    filter.push_back(TBoundSql(t.ParentId + " = ") << Arg::Bare(ParentId));
  }
  if (STaskParams.Contains(P::stpStatus)) {
    std::vector<std::string> ordinals;
    using S = TSyncTaskStatus;
    // Only statuses in this list can reach the filter, so a new enumerator has to be added here to
    // be searchable. Deleted items are found when stsDeleted is asked for. An empty `Statuses`
    // leaves an empty IN list, which SQLite accepts and which matches no row.
    for (const S status : {S::stsNew, S::stsSynced, S::stsUpdated, S::stsConflicted, S::stsError,
                           S::stsDeleted, S::stsAnalyzing}) {
      if (Statuses.Contains(status)) ordinals.push_back(Ordinal(status));
    }
    filter.push_back(t.Status + " IN (" + Join(ordinals, ", ") + ")");
  } else {
    filter.push_back(t.Status + " <> " + Ordinal(TSyncTaskStatus::stsDeleted));
  }
  if (STaskParams.Contains(P::stpIsFile)) {
    filter.push_back(TBoundSql(t.IsFile + " = ") << Arg::Bool(IsFile));
  }
  if (STaskParams.Contains(P::stpStopType)) {
    filter.push_back(TBoundSql(t.stopType + " = ") << Arg::Ordinal(stopType));
  }
  if (STaskParams.Contains(P::stpDTaskId)) {
    const TDTaskTable& d = FDB.DTaskTable();
    // DTask_id 0 does not look for the value 0. It selects the items whose DTask id has no row in
    // the DTask table. Both tables use the same column name, so each use is qualified with its
    // table.
    filter.push_back(DTask_id != 0 ? TBoundSql(d.Id + " = ") << Arg::Bare(DTask_id)
                                   : TBoundSql(t.GetTableName() + "." + d.Id + " NOT IN (SELECT " +
                                               d.GetTableName() + "." + d.Id + " FROM " +
                                               d.GetTableName() + ")"));
  }
  // The folder condition depends on the id alone; having stpSFolderId in the set makes no
  // difference.
  if (SFolder_id != 0) filter.push_back(TBoundSql(t.SFolderId + " = ") << Arg::Bare(SFolder_id));
  TBoundSql where = JoinSql(filter, " AND ");
  // The status branch adds a condition in either case, so the filter is never empty and LIMIT
  // always follows a complete condition. There is no ORDER BY, so which rows fall within the limit
  // is up to the database.
  if (Count > 0) where << " LIMIT " + std::to_string(Count);
  return GetSTasks(where);
}

TOwnedRef<TSyncTask> TSTaskRows::GetSTaskById(std::int64_t SFolder_id, std::int64_t Id,
                                              bool IsFile) {
  // Differs from GetSTaskByID by more than the case of its name: this one needs the kind and
  // passes over deleted rows. Swapping the two changes which rows can be found.
  const TSTaskTable& t = FDB.STaskTable();
  TBoundSql sql = TBoundSql(SelectAll() + " WHERE " + t.Id + " = ")
                  << Arg::Bare(Id) << " AND " + t.IsFile + " = " << Arg::Bool(IsFile)
                  << " AND " + t.Status + " <> " + Ordinal(TSyncTaskStatus::stsDeleted);
  // As in the lookup by name: the folder only filters, the id's index finds the item.
  if (SFolder_id != 0) sql << " AND " + Unindexed(t.SFolderId) + " = " << Arg::Bare(SFolder_id);
  return ReadSTask(sql, "TSQLiteDB.GetSTaskById");
}

TOwnedRef<TSyncTask> TSTaskRows::GetSTaskByID(std::int64_t ID) {
  // The id is only half of an item's key. If a file and a directory share id 12, both match, and
  // nothing in the query settles which comes first.
  return ReadSTask(TBoundSql(SelectAll() + " WHERE " + FDB.STaskTable().Id + " = ")
                       << Arg::Bare(ID),
                   "TSQLiteDB.GetSTaskByID");
}

TOwnedRef<TSyncTask> TSTaskRows::GetSTaskByMD5(const std::string& MD5) {
  // Neither kind nor status is filtered, so a deleted row can be the answer. Items with equal
  // content share a hash, and no order is set among them.
  return ReadSTask(TBoundSql(SelectAll() + " WHERE " + FDB.STaskTable().md5 + " = ")
                       << Arg::Quoted(MD5),
                   "TSQLiteDB.GetSTaskByMD5");
}

TOwnedRef<TSyncTask> TSTaskRows::GetSTaskByName(const std::string& Name,
                                                const std::string& Directory, bool IsFile,
                                                const TSyncFolder* SFolder,
                                                TSyncAnalysisType syncType,
                                                std::int64_t ExcludeId) {
  // A null SFolder searches the items of every folder, so the same name and directory in two
  // folders can both match.
  const TSTaskTable& t = FDB.STaskTable();
  TBoundSql sql = TBoundSql(SelectAll() + " WHERE ")
                  << Arg::PathIs(t.Name, Name) << " AND " << Arg::PathIs(t.Directory, Directory)
                  << " AND " + t.IsFile + " = " << Arg::Bool(IsFile)
                  << " AND " + t.Status + " <> " + Ordinal(TSyncTaskStatus::stsDeleted);
  // The folder only filters: every item of a folder shares it, and as an
  // index it would have each lookup read all of them, where the name's
  // index finds the one.
  if (SFolder != nullptr) sql << " AND " + Unindexed(t.SFolderId) + " = " << Arg::Bare(SFolder->ID);
  // Lets an item look for another one with its own name without finding itself. Comparing the id
  // is enough, because the kind is already fixed by the condition above.
  if (ExcludeId != 0) sql << " AND " + t.Id + " <> " << Arg::Bare(ExcludeId);
  // An item new on the other side and waiting for its transfer is not there yet.
  const auto waiting = [&](TSyncTaskAction action) {
    return " AND NOT (" + t.Status + " = " + Ordinal(TSyncTaskStatus::stsNew) + " AND " + t.Action +
           " = " + Ordinal(action) + ")";
  };
  // With satLocal, a new item waiting for download is passed over, while a new one waiting for
  // upload is still found; satSite works the other way round. Any other type adds neither
  // condition.
  if (syncType == TSyncAnalysisType::satLocal) sql << waiting(TSyncTaskAction::staDownload);
  if (syncType == TSyncAnalysisType::satSite) sql << waiting(TSyncTaskAction::staUpload);
  return ReadSTask(sql, "TSQLiteDB.GetSTaskByName");
}

TOwnedRef<TSyncTask> TSTaskRows::GetSTaskNextID(std::int64_t ID) {
  // Steps through the table by id. With ids 3, 7 and 9, passing 3 gives the row of 7, and passing
  // 9 matches nothing. The strict comparison makes each step move on, and without the ORDER BY any
  // greater id could come back.
  const std::string& id = FDB.STaskTable().Id;
  return ReadSTask(TBoundSql(SelectAll() + " WHERE " + id + " > ")
                       << Arg::Bare(ID) << " ORDER BY " + id + " LIMIT 1",
                   "TSQLiteDB.GetSTaskNextID");
}

std::int64_t TSTaskRows::GetLowestSTaskID() {
  // Gives a walk with GetSTaskNextID its lowest id. The -1 stands for a failed query, so callers
  // should test for it before using the number as an id.
  return CatchAndLog("TSQLiteDB.GetLowestSTaskID", std::int64_t{-1}, [&] {
    const auto& t = FDB.STaskTable();
    return LowestId(*FDB.GetConnection(TTableList::tlSTask), t.GetTableName(), t.Id);
  });
}

bool TSTaskRows::SetSTSFolderId(std::int64_t SFolderId, std::int64_t newSFolderId) {
  return CatchAndLog("TSQLiteDB.SetSTSFolderId", false, [&] {
    // Moves the items of one folder to another in a single statement, whatever their kind or
    // status. Only the folder reference changes; the items keep their own ids, and so does the
    // root item, whose id is that of the old folder. An SFolderId of 0 is not special here and
    // matches rows that store 0.
    const TSTaskTable& t = FDB.STaskTable();
    return Exec(TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.SFolderId + " = ")
                << Arg::Bare(newSFolderId) << " WHERE " + t.SFolderId + " = "
                << Arg::Bare(SFolderId));
  });
}

bool TSTaskRows::UpdateSTaskEx(const TSyncTask& STask, TSTPSet STaskParams, std::int64_t OldId) {
  return Writing("TSQLiteDB.UpdateSTaskEx", [&] {
    const TSTaskTable& t = FDB.STaskTable();
    TTypedColumns values;
    // Counts from 0 to stpReanalyze, so this must stay the last enumerator and the numbering must
    // start at 0. A parameter added after it would never be written.
    for (int p = 0; p <= static_cast<int>(P::stpReanalyze); ++p) {
      TTypedColumn value;
      // Naming stpIsFile in the set does no harm, since ParamColumn declines it. With stpId in the
      // set and OldId 5, row 5 takes on the item's current id.
      if (STaskParams.Contains(static_cast<P>(p)) &&
          ParamColumn(FDB, STask, static_cast<P>(p), value)) {
        values.push_back(value);
      }
    }
    // A set that names no column gives a statement the database rejects.
    return Exec(UpdateOf(t, values, STask, OldId));
  });
}

bool TSTaskRows::AddSTask(const TSyncTask& STask) {
  return Writing("TSQLiteDB.AddItem", [&] {
    // For an insert, RowColumns gives the same columns in the same order for every item, so only
    // the values differ from one run to the next.
    return FInsert.Run(FDB.GetConnection(TTableList::tlSTask), FDB.STaskTable().GetTableName(),
                       RowColumns(FDB, STask, true));
  });
}

bool TSTaskRows::UpdateSTask(const TSyncTask& STask, std::int64_t OldId) {
  return Writing("TSQLiteDB.UpdateItem", [&] {
    const TSTaskTable& t = FDB.STaskTable();
    // The id is among the written columns, so passing OldId also renumbers the row. An UPDATE that
    // matches no row is not an error in SQLite, so a missing row does not make the statement fail.
    return Exec(UpdateOf(t, RowColumns(FDB, STask, false), STask, OldId));
  });
}

bool TSTaskRows::DeleteSTask(std::int64_t Id, bool IsFile, std::int64_t SFolderId) {
  return CatchAndLog("TSQLiteDB.DeleteItemById", false, [&] {
    const TSTaskTable& t = FDB.STaskTable();
    TBoundSql sql = TBoundSql("DELETE FROM " + t.GetTableName() + " WHERE " + t.Id + " = ")
                    << Arg::Bare(Id) << " AND " + t.IsFile + " = " << Arg::Bool(IsFile);
    // Only a positive id narrows the delete, unlike the lookups, which test for non-zero. The
    // two-argument overload passes 0 and so deletes by id and kind alone. The row itself is
    // removed, not marked with stsDeleted.
    if (SFolderId > 0) sql << " AND " + t.SFolderId + " = " << Arg::Bare(SFolderId);
    return Exec(sql);
  });
}

void TSTaskRows::DeleteSTasksByIds(const std::vector<std::int64_t>& Ids, bool IsFile) {
  // With no ids there is nothing to delete, and no statement is built around an empty id list.
  if (Ids.empty()) return;
  // The false only fills the result type. The method returns nothing, so a failure shows in the
  // log alone.
  CatchAndLog("TSQLiteDB.DeleteItemsByIds", false, [&] {
    const TSTaskTable& t = FDB.STaskTable();
    return Exec(TBoundSql("DELETE FROM " + t.GetTableName() + " WHERE ")
                << IdIn(t.Id, Ids) << " AND " + t.IsFile + " = " << Arg::QuotedBool(IsFile) << ";");
  });
}

bool TSTaskRows::DeleteSTasks(std::int64_t Id, bool deleteRoot) {
  return CatchAndLog("TSQLiteDB.DeleteItems", false, [&] {
    const TSTaskTable& t = FDB.STaskTable();
    TBoundSql sql("DELETE FROM " + t.GetTableName());
    // Id 0 leaves the statement without a WHERE and empties the table, and deleteRoot then has no
    // effect. The root item is the one whose id equals its folder's id: for Id 7 without
    // deleteRoot, every item of folder 7 goes except item 7.
    if (Id != 0) {
      sql << " WHERE " + t.SFolderId + " = " << Arg::Bare(Id);
      if (!deleteRoot) sql << " AND " + t.Id + " <> " << Arg::Bare(Id);
    }
    return Exec(sql);
  });
}

std::unique_ptr<TSyncFolder> TSTaskRows::ReadSFolder(const TBoundSql& sql, const char* context) {
  // Runs on the folder table's connection, where the item readers ask for that of tlSTask. A
  // failure gives a null pointer.
  return CatchAndLog(context, std::unique_ptr<TSyncFolder>(), [&] {
    return ReadFirst(*FDB.GetConnection(TTableList::tlSFolder), sql,
                     [&](TLumoSqlTable& row) { return CreateSyncFolder(FDB, row); });
  });
}

std::unique_ptr<TSyncFolderList> TSTaskRows::GetSFolders() {
  return CatchAndLog("TSQLiteDB.GetSFolders", std::unique_ptr<TSyncFolderList>(), [&] {
    // No status filter, so folders marked deleted are in the list, although GetSFolderById would
    // not return them.
    return ReadRows<TSyncFolder>(*FDB.GetConnection(TTableList::tlSFolder),
                                 "SELECT * FROM " + FDB.SFolderTable().GetTableName(),
                                 [&](TLumoSqlTable& row) { return CreateSyncFolder(FDB, row); });
  });
}

std::unique_ptr<TSyncFolder> TSTaskRows::GetSFolderById(std::int64_t Id) {
  const TSFolderTable& t = FDB.SFolderTable();
  return ReadSFolder(TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.Id + " = ")
                         << Arg::Bare(Id)
                         << " AND " + t.Status + " <> " + Ordinal(TSyncFolderStatus::sfsDeleted),
                     "TSQLiteDB.GetSFolderById");
}

namespace {

// Shared by insert and update, so both write the same eight columns, the ones CreateSyncFolder
// reads. A new folder field belongs in both functions.
TColumnValues FolderColumns(const TSFolderTable& t, const TSyncFolder& f) {
  return {{t.Id, Arg::Quoted(f.ID)},
          {t.Name, Arg::Quoted(f.Name)},
          {t.PCFolder, Arg::Quoted(f.PCFolder)},
          {t.AccountFolder, Arg::Quoted(f.AccountFolder)},
          {t.SiteSHid, Arg::Quoted(f.siteSHId)},
          {t.Status, Arg::QuotedOrdinal(f.Status())},
          {t.ParentId, Arg::Quoted(f.ParentID)},
          {t.UpdateHash, Arg::Quoted(f.HistoryUpdateHash)}};
}

}  // namespace

bool TSTaskRows::AddSFolder(const TSyncFolder& SFolder) {
  return Writing("TSQLiteDB.AddItem", [&] {
    const TSFolderTable& t = FDB.SFolderTable();
    // Calls the RowSql function by its full name because the member Exec runs on the connection
    // for tlSTask.
    return RowSql::Exec(*FDB.GetConnection(TTableList::tlSFolder),
                        InsertSql(t.GetTableName(), FolderColumns(t, SFolder)));
  });
}

bool TSTaskRows::UpdateSFolder(const TSyncFolder& SFolder) {
  return Writing("TSQLiteDB.UpdateItem", [&] {
    const TSFolderTable& t = FDB.SFolderTable();
    // The key is the folder's current id and there is no old id to pass, so this method cannot
    // renumber a folder.
    return RowSql::Exec(*FDB.GetConnection(TTableList::tlSFolder),
                        TBoundSql("UPDATE " + t.GetTableName() + " SET ")
                            << AssignSql(FolderColumns(t, SFolder)) << " WHERE " + t.Id + " = "
                            << Arg::Bare(SFolder.ID));
  });
}

bool TSTaskRows::DeleteSFolder(std::int64_t Id) {
  return CatchAndLog("TSQLiteDB.DeleteItemById", false, [&] {
    const TSFolderTable& t = FDB.SFolderTable();
    // Touches the folder's row only. The items that refer to it are removed separately, with
    // DeleteSTasks.
    return FDB.GetConnection(TTableList::tlSFolder)
        ->ExecSQL("DELETE FROM " + t.GetTableName() + " WHERE " + t.Id + " = ?", {Id});
  });
}

bool TSTaskRows::DeleteSFolders() {
  return CatchAndLog("TSQLiteDB.DeleteItems", false, [&] {
    // Without a WHERE this empties the folder table; the statement does not name the item table.
    return FDB.GetConnection(TTableList::tlSFolder)
        ->ExecSQL("DELETE FROM " + FDB.SFolderTable().GetTableName());
  });
}

}  // namespace vexil
