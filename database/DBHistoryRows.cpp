// The rows of the history tables of sync.db: the server's change events
// (SiteTask), the cached descriptions of the items they name (HistoryItem)
// and the sync history the user sees (SHistoryTask).
#include <optional>

#include "database/DB.h"
#include "database/RowSql.h"
#include "foundation/CaseFold.h"
#include "model/SearchResultItem.h"

namespace vexil {
namespace {

using enum TTableList;
using namespace RowSql;

// The event of a SiteTask row; nil when the row cannot be read.
std::unique_ptr<TSiteHistoryTask> CreateSHTask(const TSiteTaskTable& t, TLumoSqlTable& row) {
  // The try spans the whole row, so a single column that throws discards the event; a half-filled
  // task is not handed out.
  try {
    auto task = std::make_unique<TSiteHistoryTask>();
    task->Date = row.ReadDateTime(t.Date);
    task->fileID = row.ReadInt64(t.FileId);
    task->IsFile = ReadBool(row, t.IsFile);
    task->ID = row.ReadInt64(t.ID);
    // The column holds the enumerator's number, the same form SetSHTNewOperation writes.
    // Renumbering the enum would change the meaning of rows already stored.
    task->Operation = static_cast<TSiteHistoryTaskOperation>(row.ReadInt(t.Operation));
    task->parentDirId = row.ReadInt64(t.ParentDirId);
    task->sourceDirId = row.ReadInt64(t.SourceDirId);
    task->sourceFileId = row.ReadInt64(t.SourceFileId);
    task->computerName = row.ReadStr(t.ComputerName);
    return task;
  } catch (...) {
    return nullptr;
  }
}

// An empty set adds no condition, so events of every operation pass. The text begins with " AND "
// and therefore has to follow a condition that is already in the WHERE clause.
std::string ExceptOfOperations(const TSiteTaskTable& t, const TSiteHistoryTaskOperationSet& ops) {
  if (ops.Empty()) return "";
  return " AND " + t.Operation + " NOT IN (" + Ordinals(ops, ", ") + ")";
}

// An empty set means any operation here, not none. That matters most in DeleteSHTDiapOfID, where
// passing an empty set widens the delete to all operations.
std::string OfOperations(const TSiteTaskTable& t, const TSiteHistoryTaskOperationSet& ops) {
  if (ops.Empty()) return "";
  return " AND " + t.Operation + " IN (" + Ordinals(ops, ",") + ")";
}

// " AND UPPER(name column) <> the folded name" when a name is given; its
// events of the operations in `given` pass all the same.
TBoundSql ExceptOfComputer(const TSiteTaskTable& t, const std::string& name,
                           const TSiteHistoryTaskOperationSet& given = {}) {
  // An empty fragment has neither text nor parameters, so callers can append the result without
  // testing the name first.
  if (name.empty()) return {};
  if (given.Empty()) {
    // Both sides have to be folded, the column by the SQL UPPER and the name by CaseFold, or the
    // same computer written in another case would count as a different one. A row whose computer
    // name is NULL does not pass either, because in SQL a comparison with NULL is not true.
    return TBoundSql(" AND UPPER(" + t.ComputerName + ") <> ") << Arg::Quoted(CaseFold(name));
  }
  // The parentheses keep the OR inside this one condition. AND binds tighter in SQL, so without
  // them an event of a given operation would match whatever its checked flag or id. An operation
  // that is in `given` and also in the excluded set still drops out, because ExceptOfOperations is
  // joined on with AND.
  return TBoundSql(" AND (UPPER(" + t.ComputerName + ") <> ")
         << Arg::Quoted(CaseFold(name))
         << " OR " + t.Operation + " IN (" + Ordinals(given, ",") + "))";
}

// One item's events: files and folders have separate id spaces.
TBoundSql OfItem(const TSiteTaskTable& t, std::int64_t id, bool isFile) {
  // Without the kind test, file 7 and folder 7 would share their events. The fragment has no
  // leading " AND ", so it can open a WHERE clause, and the other fragments follow it.
  return TBoundSql(t.FileId + " = ")
         << Arg::Bare(id) << " AND " + t.IsFile + " = " << Arg::Bool(isFile);
}

// The exclusive id range of one file's events (0 is no bound).
TBoundSql IdRange(const TSiteTaskTable& t, std::int64_t from, std::int64_t to) {
  // Both ends are left out: from 10 to 14 matches the ids 11, 12 and 13. With both at 0 the
  // fragment stays empty and the item's whole history matches. A negative bound counts as no
  // bound, like 0.
  TBoundSql range;
  if (from > 0) range << " AND " + t.ID + " > " << Arg::Bare(from);
  if (to > 0) range << " AND " + t.ID + " < " << Arg::Bare(to);
  return range;
}

}  // namespace

int TSQLiteDB::SHTCount(const std::string& AExceptOfComputerName) {
  // The -1 is the answer after a failure, which keeps it apart from 0, a true count of no events.
  return CatchAndLog("TSQLiteDB.SHTCount", -1, [&] {
    const auto& t = SiteTaskTable();
    TBoundSql sql("SELECT count(*) FROM " + t.GetTableName());
    // The condition is written out here because ExceptOfComputer starts with " AND " and this
    // statement has no earlier condition to attach it to. The count takes in checked and unchecked
    // events alike.
    if (!AExceptOfComputerName.empty()) {
      sql << " WHERE UPPER(" + t.ComputerName + ") <> "
          << Arg::Quoted(CaseFold(AExceptOfComputerName));
    }
    return GetConnection(tlSiteTask)->ExecInt(sql.text, sql.params);
  });
}

namespace {
// The first event a query gives, or nil.
std::unique_ptr<TSiteHistoryTask> FirstEvent(TSQLiteDB& db, const char* context,
                                             const TBoundSql& sql) {
  // Nil stands both for no matching row and for a failure that was logged, so a caller cannot tell
  // the two apart from the answer.
  return CatchAndLog(context, std::unique_ptr<TSiteHistoryTask>{}, [&] {
    return ReadFirst(*db.GetConnection(tlSiteTask), sql,
                     [&](TLumoSqlTable& row) { return CreateSHTask(db.SiteTaskTable(), row); });
  });
}

// Every event a query gives; nil when none.
std::unique_ptr<TMyOwnedList<TSiteHistoryTask>> Events(TSQLiteDB& db, const char* context,
                                                       const TBoundSql& sql) {
  using TList = std::unique_ptr<TMyOwnedList<TSiteHistoryTask>>;
  return CatchAndLog(context, TList{}, [&] {
    TList list = ReadRows<TSiteHistoryTask>(
        *db.GetConnection(tlSiteTask), sql,
        [&](TLumoSqlTable& row) { return CreateSHTask(db.SiteTaskTable(), row); });
    // An empty list is traded for nil, so callers have one test for "nothing to do". They must
    // make that test before using the list, and nil also covers a logged failure.
    return list->Count() > 0 ? std::move(list) : TList{};
  });
}
}  // namespace

// Takes the event with the highest id whatever its checked flag, computer or operation, so it can
// return an event that the filtered walk of GetSHTFirst and GetSHTNextOfID would pass over.
std::unique_ptr<TSiteHistoryTask> TSQLiteDB::GetSHTLast() {
  const auto& t = SiteTaskTable();
  return FirstEvent(*this, "TSQLiteDB.GetSHTLast",
                    "SELECT * FROM " + t.GetTableName() + " ORDER BY " + t.ID + " DESC LIMIT 1");
}

// Starts a walk over the unchecked events at the lowest id that passes the filters. GetSHTNextOfID
// carries it on from the ID of the event returned here; give it the same filters, or the two calls
// walk different sets of events.
std::unique_ptr<TSiteHistoryTask> TSQLiteDB::GetSHTFirst(
    const std::string& AExceptOfComputerName,
    const TSiteHistoryTaskOperationSet& AExceptOfOperations,
    const TSiteHistoryTaskOperationSet& AOwnGiven) {
  const auto& t = SiteTaskTable();
  return FirstEvent(
      *this, "TSQLiteDB.GetSHTFirst",
      // The checked flag is only a filter: the walks go in id order, and while
      // most events are unchecked its index would have each step read and sort
      // all of them, where the id's index stops at the next one.
      TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + Unindexed(t.Checked) + " = 0")
          << ExceptOfComputer(t, AExceptOfComputerName, AOwnGiven)
          << ExceptOfOperations(t, AExceptOfOperations) + " ORDER BY " + t.ID + " LIMIT 1");
}

// The comparison is strict, so the walk moves on even when the event just handled is still
// unchecked. With unchecked events 5, 8 and 9, passing 5 gives 8, passing 8 gives 9, and passing 9
// gives nil, which ends the walk.
std::unique_ptr<TSiteHistoryTask> TSQLiteDB::GetSHTNextOfID(
    std::int64_t Id, const std::string& AExceptOfComputerName,
    const TSiteHistoryTaskOperationSet& AExceptOfOperations,
    const TSiteHistoryTaskOperationSet& AOwnGiven) {
  const auto& t = SiteTaskTable();
  return FirstEvent(
      *this, "TSQLiteDB.GetSHTNextOfID",
      TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.ID + " > ")
          << Arg::Bare(Id) << " AND " + Unindexed(t.Checked) + " = 0"
          << ExceptOfComputer(t, AExceptOfComputerName, AOwnGiven)
          << ExceptOfOperations(t, AExceptOfOperations) + " ORDER BY " + t.ID + " LIMIT 1");
}

// Gives one item's events in ascending id order, checked ones included. Both id bounds are
// exclusive, and an empty operation set means any operation. Nil comes back when nothing matches.
std::unique_ptr<TMyOwnedList<TSiteHistoryTask>> TSQLiteDB::GetSHTById(
    std::int64_t AFileId, bool AIsFile, const TSiteHistoryTaskOperationSet& AOperations,
    std::int64_t AFromID, std::int64_t AToID) {
  const auto& t = SiteTaskTable();
  return Events(*this, "TSQLiteDB.GetSHTById",
                TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE ")
                    << OfItem(t, AFileId, AIsFile) << OfOperations(t, AOperations)
                    << IdRange(t, AFromID, AToID) << " ORDER BY " + t.ID);
}

// This overload does not ask for the kind, so events of a file and of a folder with the same id
// come back together and the caller has to look at IsFile. There is no ORDER BY either, so the
// order of the list must not be relied on.
std::unique_ptr<TMyOwnedList<TSiteHistoryTask>> TSQLiteDB::GetSHTById(std::int64_t AFileId) {
  const auto& t = SiteTaskTable();
  return Events(*this, "TSQLiteDB.GetSHTById2",
                TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.FileId + " = ")
                    << Arg::Bare(AFileId));
}

// Deletes the item's events strictly between the two ids, so the events AFromID and AToID
// themselves stay: 10 and 14 remove 11 to 13. With both bounds 0, an empty operation set and
// ANotChekedOnly false, the item's entire history goes.
bool TSQLiteDB::DeleteSHTDiapOfID(std::int64_t AFileID, bool AIsFile, std::int64_t AFromID,
                                  std::int64_t AToID,
                                  const TSiteHistoryTaskOperationSet& AOperations,
                                  bool ANotChekedOnly) {
  return CatchAndLog("TSQLiteDB.DeleteSHTDiapOfID", false, [&] {
    const auto& t = SiteTaskTable();
    TBoundSql sql = TBoundSql("DELETE FROM " + t.GetTableName() + " WHERE ")
                    << OfItem(t, AFileID, AIsFile) << IdRange(t, AFromID, AToID)
                    << OfOperations(t, AOperations);
    // Narrows the delete to events still waiting to be handled; checked rows in the range are then
    // kept.
    if (ANotChekedOnly) sql << " AND " + t.Checked + " = 0";
    return Exec(tlSiteTask, sql);
  });
}

bool TSQLiteDB::SetSHTCheckedById(std::int64_t AFileId, bool AIsFile, std::int64_t AID) {
  return CatchAndLog("TSQLiteDB.SetSHTCheckedById", false, [&] {
    const auto& t = SiteTaskTable();
    // True is stored as -1 in these tables. The walks test the flag against 0, so a row set here
    // drops out of GetSHTFirst and GetSHTNextOfID.
    TBoundSql sql = TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.Checked + " = -1 WHERE ")
                    << OfItem(t, AFileId, AIsFile);
    // With an AID of 0 or less this condition is left out and all events of the item are marked at
    // once. With an AID the item must match as well, so an id that belongs to another item changes
    // nothing.
    if (AID > 0) sql << " AND " + t.ID + " = " << Arg::Bare(AID);
    return Exec(tlSiteTask, sql);
  });
}

// Puts every event back into the walk: the next GetSHTFirst begins again at the lowest id its
// filters allow.
bool TSQLiteDB::SetSHTNONCheckedAll() {
  return CatchAndLog("TSQLiteDB.SetSHTNONCheckedAll", false, [&] {
    const auto& t = SiteTaskTable();
    return Exec(tlSiteTask, "UPDATE " + t.GetTableName() + " SET " + t.Checked + " = 0");
  });
}

namespace {
// Sets one column of the task's row; on success `apply` changes the object.
template <class F>
bool SetEventColumn(TSQLiteDB& db, const char* context, TSiteHistoryTask* task,
                    const std::string& column, std::int64_t value, F&& apply) {
  return CatchAndLog(context, false, [&] {
    if (task == nullptr) return false;
    const auto& t = db.SiteTaskTable();
    // The row is written before the object. If the update fails, the task keeps its old value and
    // still agrees with the database. A column name cannot be bound as a parameter, so `column`
    // goes into the text and must come from the table's own description; the value and the id are
    // bound in the order of their marks.
    if (!db.GetConnection(tlSiteTask)
             ->ExecSQL(
                 "UPDATE " + t.GetTableName() + " SET " + column + " = ? WHERE " + t.ID + " = ?",
                 {value, task->ID})) {
      return false;
    }
    apply(*task);
    return true;
  });
}
}  // namespace

bool TSQLiteDB::SetSHTNewOperation(TSiteHistoryTask* ATask,
                                   TSiteHistoryTaskOperation ANewOperation) {
  // Only the operation changes, and the row is found by the task's own ID, so the task must carry
  // the ID it was read with.
  return SetEventColumn(*this, "TSQLiteDB.SetSHTNewOperation", ATask, SiteTaskTable().Operation,
                        static_cast<int>(ANewOperation),
                        [&](TSiteHistoryTask& task) { task.Operation = ANewOperation; });
}

bool TSQLiteDB::SetSHTNewParentDirID(TSiteHistoryTask* ATask, std::int64_t ANewParentDirID) {
  return SetEventColumn(*this, "TSQLiteDB.SetSHTNewParentDirID", ATask, SiteTaskTable().ParentDirId,
                        ANewParentDirID,
                        [&](TSiteHistoryTask& task) { task.parentDirId = ANewParentDirID; });
}

bool TSQLiteDB::SetSHTNewSourceDirID(TSiteHistoryTask* ATask, std::int64_t ANewSourceDirID) {
  return SetEventColumn(*this, "TSQLiteDB.SetSHTNewSourceDirID", ATask, SiteTaskTable().SourceDirId,
                        ANewSourceDirID,
                        [&](TSiteHistoryTask& task) { task.sourceDirId = ANewSourceDirID; });
}

// The two layouts of item rows: HistoryItem names its columns HI_..., the
// listing tables without a prefix; a column the table lacks leaves the
// field at the item's default.
TOwnedRef<TMyItem> TSQLiteDB::CreateMyItem(TLumoSqlTable& row, bool searchResult) {
  TOwnedRef<TMyItem> item;
  try {
    const auto& h = HistoryItemTable();
    const auto& l = MyItemsTable(tlFiles);
    // A second pointer to the object that `item` owns, typed so that the search-only fields can be
    // reached. It stays null for ordinary items, and that is what the block at the end tests.
    TSearchResultItem* found = nullptr;
    if (searchResult) {
      found = new TSearchResultItem();
      item.reset(found);
    } else {
      item.reset(new TMyItem());
    }
    // The layout is decided once, by whether the row has the history table's id column, and not by
    // the caller. All the helpers below then choose between their two names by this flag.
    const bool history = row.FieldExists(h.ID);
    // Gives the column's name in this row's layout, or nothing when the row lacks it. The three
    // readers below skip the field in that case, because reading a missing column is not the same
    // as reading an empty one.
    const auto column = [&](const std::string& historyName, const std::string& listingName) {
      const std::string& name = history ? historyName : listingName;
      return row.FieldExists(name) ? std::optional<std::string>(name) : std::nullopt;
    };
    const auto text = [&](std::string& field, const std::string& hn, const std::string& ln) {
      if (const auto c = column(hn, ln)) field = row.ReadStr(*c);
    };
    const auto number = [&](std::int64_t& field, const std::string& hn, const std::string& ln) {
      if (const auto c = column(hn, ln)) field = row.ReadInt64(*c);
    };
    const auto flag = [&](auto& field, const std::string& hn, const std::string& ln) {
      if (const auto c = column(hn, ln)) field = ReadBool(row, *c);
    };
    number(item->id, h.ID, l.ID);
    flag(item->isFile, h.IsFile, l.IsFile);
    text(item->name, h.Name, l.Name);
    text(item->downloadLink, h.DownloadLink, l.DownloadLink);
    text(item->directLink, h.DirectLink, l.DirectLink);
    text(item->previewLink, h.PreviewLink, l.PreviewLink);
    number(item->size, h.Size, l.Size);
    number(item->parentId, h.ParentId, l.ParentID);
    if (const auto c = column(h.Date, l.Date)) item->date = row.ReadDateTime(*c);
    flag(item->shared, h.Shared, l.Shared);
    text(item->md5, h.MD5, l.MD5);
    number(item->downloadCount, h.DownloadCount, l.DownloadCount);
    // The flag goes through a local because the item takes it by SetRemoved and not by assignment.
    // A missing column or a stored false makes no call and leaves the item as it was constructed.
    bool removed = false;
    flag(removed, h.Removed, l.Removed);
    if (removed) item->SetRemoved(true);
    flag(item->NeedUpdate, h.NeedUpdate, l.NeedUpdate);
    // Columns that exist in one layout are passed under the same name twice, so `column` looks for
    // that name whichever layout the row has.
    if (!history) flag(item->Highlighted, l.Highlighted, l.Highlighted);
    if (history && !searchResult) {
      flag(item->hasMembers, h.HasMembers, h.HasMembers);
      text(item->access, h.Access, h.Access);
    }
    if (found != nullptr) {
      text(found->description, l.Description_SRCH, l.Description_SRCH);
      text(found->downloadsCount, l.DownloadsCount_SRCH, l.DownloadsCount_SRCH);
      text(found->uploadDateFormat, l.UploadDateFormat_SRCH, l.UploadDateFormat_SRCH);
      text(found->uploadDate, l.UploadDate_SRCH, l.UploadDate_SRCH);
      text(found->flashPreviewUrl, l.FlashPreviewUrl_SRCH, l.FlashPreviewUrl_SRCH);
      text(found->user, l.User_SRCH, l.User_SRCH);
      // This is the search item's own text field, separate from the numeric size of the base item
      // filled above. Access through `found` reaches the text, access through `item` the number.
      text(found->size, l.SizeStr_SRCH, l.SizeStr_SRCH);
      text(found->ProfileURL, l.ProfileURL_SRCH, l.ProfileURL_SRCH);
    }
    return item;
  } catch (...) {
    LogCurrentException("TSQLiteDB.CreateMyItem");
    return nullptr;
  }
}

TOwnedRef<TMyItem> TSQLiteDB::GetHIInfo(std::int64_t Id, bool IsFile, bool& IsError) {
  // Set before the query so that an exception, which skips the assignment below, leaves it true. A
  // row that is not cached also counts as an error, so IsError is false exactly when an item is
  // returned.
  IsError = true;
  return CatchAndLog("TSQLiteDB.GetHIInfo", TOwnedRef<TMyItem>{}, [&] {
    const auto& t = HistoryItemTable();
    auto item = ReadFirst(*GetConnection(tlHistoryItem),
                          TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.ID + " = ")
                              << Arg::Bare(Id) << " AND " + t.IsFile + " = " << Arg::Bool(IsFile),
                          [&](TLumoSqlTable& row) { return CreateMyItem(row, false); });
    IsError = item == nullptr;
    return item;
  });
}

// Gives one cached item of the kind that is marked for refresh. Without an ORDER BY it may be any
// of them, and while the mark stays on the row the same item can come back, so a loop over this
// call has to clear the mark to get ahead.
TOwnedRef<TMyItem> TSQLiteDB::GetHistoryItem(bool AIsFile) {
  return CatchAndLog("TSQLiteDB.GetHistoryItem", TOwnedRef<TMyItem>{}, [&] {
    const auto& t = HistoryItemTable();
    return ReadFirst(*GetConnection(tlHistoryItem),
                     TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.IsFile + " = ")
                         << Arg::Bool(AIsFile) << " AND " + t.NeedUpdate + " = -1 LIMIT 1",
                     [&](TLumoSqlTable& row) { return CreateMyItem(row, false); });
  });
}

namespace {
// The entry of an SHistoryTask row, by position; nil when it cannot be read.
TOwnedRef<TSyncHistoryTask> CreateSyncHistoryTask(TLumoSqlTable& row) {
  TOwnedRef<TSyncHistoryTask> task(new TSyncHistoryTask());
  // Fields are read by position, so the numbers depend on the column order of the query that
  // SHistoryQuery builds. A column inserted before another shifts every index after it.
  try {
    task->id = row.ReadInt64(0);
    task->name = row.ReadStr(1);
    // The flag is stored as text in this table, unlike the other history tables, whose flags go
    // through ReadBool.
    task->isFile = TextToBool(row.ReadStr(2));
    task->url = row.ReadStr(3);
    // Position 4 is not read, but it still counts: the directory is at 5, straight after the url
    // at 3.
    task->directory = row.ReadStr(5);
    task->Action = static_cast<TSyncHistoryTaskAction>(row.ReadInt(6));
    task->size = row.ReadInt64(7);
    task->Elapsed = static_cast<int>(row.ReadInt64(8));
    task->TimeFinish = row.ReadDateTime(9);
    task->optionalStr = row.ReadStr(10);
    task->computerName = row.ReadStr(11);
    return task;
  } catch (...) {
    return nullptr;
  }
}
}  // namespace

std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> TSQLiteDB::GetSHistory(
    int Start, int Stop, bool IsDescSort, const std::string& OrderByColumn, std::int64_t Id) {
  using TList = std::unique_ptr<TMyOwnedList<TSyncHistoryTask>>;
  // The query text is built inside the guarded body, so a failure there is logged too. An empty
  // history gives an empty list; unlike Events above, the list is not turned into nil.
  return CatchAndLog("TSQLiteDB.GetSHistory", TList{}, [&] {
    const std::string sql = SHistoryQuery(Start, Stop, IsDescSort, OrderByColumn, Id);
    return ReadRows<TSyncHistoryTask>(*GetConnection(tlSHistory), sql, CreateSyncHistoryTask);
  });
}

template <>
std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> TSQLiteDB::GetItems<TSyncHistoryTask>(
    TTableList ATable, std::int64_t Id, int Start, int Stop, const std::string& OrderByColumn,
    bool IsDescSort) {
  // Sync history entries live in this one table, so a request for another one gets nil without a
  // query. Mind the argument order below: Id comes early in this signature and last in
  // GetSHistory.
  if (ATable != tlSHistory) return nullptr;
  return GetSHistory(Start, Stop, IsDescSort, OrderByColumn, Id);
}

}  // namespace vexil
