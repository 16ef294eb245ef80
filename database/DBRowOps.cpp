// The generic row operations of the database facade: inserts and updates of
// the row objects of the history, local-item, queue and listing tables, and
// the deletes and counts of every table kind.
#include <optional>

#include "database/DB.h"
#include "database/RowSql.h"
#include "model/SearchResultItem.h"

namespace vexil {
namespace {

using enum TTableList;
using namespace RowSql;

// The values of the SET part are appended before those of the condition, in the order of their
// placeholders in the text. Neither part may be empty, because "SET" and "WHERE" are written in
// any case.
TBoundSql UpdateSql(const std::string& table, const TColumnValues& values, const TBoundSql& where) {
  return TBoundSql("UPDATE " + table + " SET ") << AssignSql(values) << " WHERE " << where;
}

// The kinds whose rows are laid out by TMyItemsTable. AddItem and UpdateItem ask this before they
// call MyItemsTable, so a new listing table has to be entered here to be written at all.
bool IsListing(TTableList kind) {
  return kind == tlFiles || kind == tlFavourites || kind == tlRecycled || kind == tlSearched ||
         kind == tlGetDirItems;
}

// The columns an item row has in both layouts: HistoryItem's and the
// listing tables'.
struct TItemColumns {
  // These are references into the table object, not copies, so a TItemColumns must not outlive the
  // table it was made from. The order of the members is the order in which both ColumnsOf
  // overloads fill them.
  const std::string &ID, &IsFile, &Name, &DownloadLink, &DirectLink, &PreviewLink, &Size, &ParentID,
      &Date, &Shared, &MD5, &DownloadCount, &Removed, &NeedUpdate;
};
// The fields are filled by position and all have the same type, so two swapped names would still
// compile and send values to the wrong columns.
TItemColumns ColumnsOf(const THistoryItemTable& t) {
  return {t.ID,          t.IsFile,        t.Name,     t.DownloadLink, t.DirectLink,
          t.PreviewLink, t.Size,          t.ParentId, t.Date,         t.Shared,
          t.MD5,         t.DownloadCount, t.Removed,  t.NeedUpdate};
}
TItemColumns ColumnsOf(const TMyItemsTable& t) {
  return {t.ID,          t.IsFile,        t.Name,     t.DownloadLink, t.DirectLink,
          t.PreviewLink, t.Size,          t.ParentID, t.Date,         t.Shared,
          t.MD5,         t.DownloadCount, t.Removed,  t.NeedUpdate};
}

// One list serves the history insert, the listing insert and, filtered, the listing update, so a
// value is formatted the same way in each. A column added here reaches both inserts at once and
// must exist in both layouts; the update takes it only if ListingUpdateValues names it too.
TColumnValues ItemValues(const TItemColumns& c, const TMyItem& item) {
  return {{c.ID, Arg::Bare(item.id)},
          {c.IsFile, Arg::Bool(item.isFile)},
          {c.Name, Arg::Quoted(item.name)},
          {c.DownloadLink, Arg::Quoted(item.downloadLink)},
          {c.DirectLink, Arg::Quoted(item.directLink)},
          {c.PreviewLink, Arg::Quoted(item.previewLink)},
          {c.Size, Arg::Bare(item.size)},
          {c.ParentID, Arg::Bare(item.parentId)},
          {c.Date, Arg::QuotedDate(item.date)},
          {c.Shared, Arg::Bool(item.shared)},
          {c.MD5, Arg::Quoted(item.md5)},
          {c.DownloadCount, Arg::Bare(item.downloadCount)},
          {c.Removed, Arg::Bool(item.Removed())},
          {c.NeedUpdate, Arg::Bool(item.NeedUpdate)}};
}

TColumnValues HistoryItemValues(const THistoryItemTable& t, const TMyItem& item) {
  TColumnValues values = ItemValues(ColumnsOf(t), item);
  values.insert(values.end(),
                {// Nothing reads the file type back: it is found again from the name.
                 {t.FileType, "0"},
                 {t.HasMembers, Arg::Bool(item.hasMembers)},
                 {t.Access, Arg::Quoted(item.access)}});
  return values;
}

// The insert of a listing row; nil for a Searched row of an item that is no
// search result.
std::optional<TColumnValues> ListingValues(const TMyItemsTable& t, TTableList kind,
                                           const TMyItem& item) {
  // Every listing row gets the 14 shared columns and the four below, 18 in all. A Searched row
  // adds nine more and has 27.
  TColumnValues values = ItemValues(ColumnsOf(t), item);
  // The first three are fixed SQL text, the same for every row; only the highlight flag comes from
  // the item.
  values.insert(values.end(), {{t.FileData, "''"},
                               {t.FileDataSize, "-1"},
                               {t.FileType, "0"},
                               {t.Highlighted, Arg::Bool(item.Highlighted)}});
  if (kind != tlSearched) return values;
  // AddItem receives the base type, so the search fields can be reached only after this check of
  // the real type. On a mismatch the empty optional makes AddItem return false without running a
  // statement.
  const auto* found = dynamic_cast<const TSearchResultItem*>(&item);
  if (found == nullptr) return std::nullopt;
  values.insert(values.end(), {{t.Description_SRCH, Arg::Quoted(found->description)},
                               {t.DownloadsCount_SRCH, Arg::Quoted(found->downloadsCount)},
                               {t.UploadDateFormat_SRCH, Arg::Quoted(found->uploadDateFormat)},
                               {t.UploadDate_SRCH, Arg::Quoted(found->uploadDate)},
                               {t.FlashPreviewUrl_SRCH, Arg::Quoted(found->flashPreviewUrl)},
                               {t.User_SRCH, Arg::Quoted(found->user)},
                               {t.SizeStr_SRCH, Arg::Quoted(found->size)},
                               {t.PageNum_SRCH, Arg::Bare(found->Page)},
                               {t.ProfileURL_SRCH, Arg::Quoted(found->ProfileURL)}});
  return values;
}

// What a listing update rewrites: the server's facts, not the links the
// client fetched itself nor its own flags.
TColumnValues ListingUpdateValues(const TMyItemsTable& t, const TMyItem& item) {
  // Picks nine of the 14 pairs of ItemValues by column name. Left out are the id and the kind,
  // which serve as the key in the WHERE part, and the direct link, the preview link and the update
  // flag, which keep their stored values.
  const TItemColumns c = ColumnsOf(t);
  TColumnValues values;
  for (auto& value : ItemValues(c, item)) {
    for (const std::string* kept : {&c.Name, &c.DownloadLink, &c.Size, &c.ParentID, &c.Date,
                                    &c.Shared, &c.MD5, &c.DownloadCount, &c.Removed}) {
      if (value.column == *kept) values.push_back(value);
    }
  }
  return values;
}

// The id is missing on purpose: AddItem inserts the row without it, and UpdateItem puts it in
// front of this list itself.
TColumnValues LocalItemValues(const TLocalItemTable& t, const TLocalItem& item) {
  return {{t.name, Arg::Quoted(item.name)},     {t.directory, Arg::Quoted(item.directory)},
          {t.isFile, Arg::Bool(item.isFile)},   {t.size, Arg::Bare(item.size)},
          {t.date, Arg::QuotedDate(item.date)}, {t.md5, Arg::Quoted(item.md5)}};
}

// "id column = Id AND kind column = -1/0".
TBoundSql IdAndKind(const std::string& idColumn, std::int64_t id, const std::string& kindColumn,
                    bool isFile) {
  // Both conditions are needed to tell a row for file 7 from one for folder 7. The id comes first
  // in the text and so also first among the bound values.
  return TBoundSql(idColumn + " = ")
         << Arg::Bare(id) << " AND " + kindColumn + " = " << Arg::Bool(isFile);
}

}  // namespace

// Writes to the history table or to one of the listings; a null object or any other table returns
// false and touches nothing.
bool TSQLiteDB::AddItem(TTableList ATable, const TMyItem* AObj) {
  return Writing("TSQLiteDB.AddItem", [&] {
    if (AObj == nullptr) return false;
    if (ATable == tlHistoryItem) {
      const auto& t = HistoryItemTable();
      return Exec(ATable, InsertSql(t.GetTableName(), HistoryItemValues(t, *AObj)));
    }
    if (!IsListing(ATable)) return false;
    const auto& t = MyItemsTable(ATable);
    const auto values = ListingValues(t, ATable, *AObj);
    // The optional is tested before it is dereferenced, so an item without search data never
    // reaches InsertSql.
    return values && Exec(ATable, InsertSql(t.GetTableName(), *values));
  });
}

// The operation is stored as the number of its enum value, so renumbering the enum would change
// the meaning of rows already stored. A new row starts with Checked at 0, whatever the object
// holds.
bool TSQLiteDB::AddItem(TTableList ATable, const TSiteHistoryTask* AObj) {
  return Writing("TSQLiteDB.AddItem", [&] {
    if (AObj == nullptr || ATable != tlSiteTask) return false;
    const auto& t = SiteTaskTable();
    return Exec(ATable, InsertSql(t.GetTableName(),
                                  {{t.Date, Arg::QuotedDate(AObj->Date)},
                                   {t.FileId, Arg::Bare(AObj->fileID)},
                                   {t.IsFile, Arg::Bool(AObj->IsFile)},
                                   {t.ID, Arg::Bare(AObj->ID)},
                                   {t.Operation, Arg::Bare(static_cast<int>(AObj->Operation))},
                                   {t.ParentDirId, Arg::Bare(AObj->parentDirId)},
                                   {t.SourceDirId, Arg::Bare(AObj->sourceDirId)},
                                   {t.SourceFileId, Arg::Bare(AObj->sourceFileId)},
                                   {t.ComputerName, Arg::Quoted(AObj->computerName)},
                                   {t.Checked, "0"}}));
  });
}

// The id column takes its name from the STask table, because a history row points to the synced
// item it belongs to. OfFolderItems relies on this link to find the history of a folder. The
// action is stored as its enum number.
bool TSQLiteDB::AddItem(TTableList ATable, const TSyncHistoryTask* AObj) {
  return Writing("TSQLiteDB.AddItem", [&] {
    if (AObj == nullptr || ATable != tlSHistory) return false;
    const auto& t = SHistoryTable();
    return Exec(ATable,
                InsertSql(t.GetTableName(), {{STaskTable().Id, Arg::Bare(AObj->id)},
                                             {t.Name, Arg::Quoted(AObj->name)},
                                             {t.IsFile, Arg::Bool(AObj->isFile)},
                                             {t.DownloadLink, Arg::Quoted(AObj->url)},
                                             {t.DirectLink, "''"},
                                             {t.Directory, Arg::Quoted(AObj->directory)},
                                             {t.Action, Arg::Bare(static_cast<int>(AObj->Action))},
                                             {t.Size, Arg::Bare(AObj->size)},
                                             {t.Elapsed, Arg::Bare(AObj->Elapsed)},
                                             {t.TimeFinish, Arg::QuotedDate(AObj->TimeFinish)},
                                             {t.OptionalStr, Arg::Quoted(AObj->optionalStr)},
                                             {t.ComputerName, Arg::Quoted(AObj->computerName)}}));
  });
}

// The id of the object is not written, because LocalItemValues leaves it out.
bool TSQLiteDB::AddItem(TTableList ATable, const TLocalItem* AObj) {
  return Writing("TSQLiteDB.AddItem", [&] {
    if (AObj == nullptr || ATable != tlLocalItem) return false;
    const auto& t = LocalItemTable();
    return Exec(ATable, InsertSql(t.GetTableName(), LocalItemValues(t, *AObj)));
  });
}

bool TSQLiteDB::AddItem(TTableList ATable, const TFileID* AObj) {
  return Writing("TSQLiteDB.AddItem", [&] {
    // The test of the table kind must come before the unchecked cast below. A wrong kind returns
    // false here, whereas QueueTable throws for it.
    if (AObj == nullptr || (ATable != tlDeleteQueue && ATable != tlMoveQueue)) return false;
    const auto& t = static_cast<const TQueueTable&>(*GetTable(ATable));
    return Exec(ATable,
                InsertSql(t.GetTableName(), {{t.FileID, Arg::Bare(AObj->FileID)},
                                             {t.IsFile, Arg::Bool(AObj->IsFile)},
                                             {t.ParentDirID, Arg::Bare(AObj->ParentDirID)}}));
  });
}

// This overload and the similar ones below only check their arguments and hand over to the method
// that knows the table. The order of the tests matters: the object is dereferenced last, after the
// null test has passed.
bool TSQLiteDB::AddItem(TTableList ATable, const TSyncTask* AObj) {
  return AObj != nullptr && ATable == tlSTask && AddSTask(*AObj);
}

bool TSQLiteDB::AddItem(TTableList ATable, const TDownloadTask* AObj) {
  return AObj != nullptr && ATable == tlDTask && AddDTask(*AObj);
}

bool TSQLiteDB::AddItem(TTableList ATable, const TSegment* AObj) {
  return AObj != nullptr && ATable == tlSegmentOk && AddSegmentOk(*AObj);
}

bool TSQLiteDB::AddItem(TTableList ATable, const TSyncQueueTask* AObj) {
  return AObj != nullptr && ATable == tlSyncQueue && AddSQTask(*AObj);
}

bool TSQLiteDB::AddItem(TTableList ATable, const TFileUploadInfoEx* AObj) {
  return AObj != nullptr && ATable == tlFileUploadInfo && AddFileUploadInfo(*AObj);
}

// OldId is handed on unchanged; how the row is found is left to UpdateDTask.
bool TSQLiteDB::UpdateItem(TTableList ATable, const TDownloadTask* AObj, std::int64_t OldId) {
  return AObj != nullptr && ATable == tlDTask && UpdateDTask(*AObj, OldId);
}

bool TSQLiteDB::UpdateItem(TTableList ATable, const TSyncQueueTask* AObj, std::int64_t OldId) {
  return AObj != nullptr && ATable == tlSyncQueue && UpdateSQTask(*AObj, OldId);
}

// Id names the sync folder here, not a task. The range and sort arguments are ignored, and a table
// other than tlDTask gives null instead of an empty list.
template <>
std::unique_ptr<TMyOwnedList<TDownloadTask>> TSQLiteDB::GetItems<TDownloadTask>(
    TTableList ATable, std::int64_t Id, int /*Start*/, int /*Stop*/,
    const std::string& /*OrderByColumn*/, bool /*IsDescSort*/) {
  if (ATable != tlDTask) return nullptr;
  return GetDTasksOfFolder(Id);
}

// Id goes straight to GetSegmentOk and is the only argument besides the table that has an effect.
template <>
std::unique_ptr<TMyOwnedList<TSegment>> TSQLiteDB::GetItems<TSegment>(
    TTableList ATable, std::int64_t Id, int /*Start*/, int /*Stop*/,
    const std::string& /*OrderByColumn*/, bool /*IsDescSort*/) {
  if (ATable != tlSegmentOk) return nullptr;
  return GetSegmentOk(Id);
}

// The folder argument is ignored: a download task is looked up by its id and kind alone.
template <>
TOwnedRef<TDownloadTask> TSQLiteDB::GetItemById<TDownloadTask>(TTableList ATable,
                                                               std::int64_t /*SFolder_id*/,
                                                               std::int64_t Id, bool IsFile) {
  if (ATable != tlDTask) return nullptr;
  return GetDTaskById(Id, IsFile);
}

bool TSQLiteDB::AddItem(TTableList ATable, const TSyncFolder* AObj) {
  return AObj != nullptr && ATable == tlSFolder && AddSFolder(*AObj);
}

bool TSQLiteDB::UpdateItem(TTableList ATable, const TSyncTask* AObj, std::int64_t OldId) {
  return AObj != nullptr && ATable == tlSTask && UpdateSTask(*AObj, OldId);
}

// OldId is ignored, so this call cannot tell UpdateSFolder that a folder had another id before.
bool TSQLiteDB::UpdateItem(TTableList ATable, const TSyncFolder* AObj, std::int64_t /*OldId*/) {
  return AObj != nullptr && ATable == tlSFolder && UpdateSFolder(*AObj);
}

// Id is the sync folder whose items are wanted. 0 passes an empty condition, and 5 passes one that
// asks for rows whose folder column equals 5.
template <>
std::unique_ptr<TMyOwnedList<TSyncTask>> TSQLiteDB::GetItems<TSyncTask>(
    TTableList ATable, std::int64_t Id, int /*Start*/, int /*Stop*/,
    const std::string& /*OrderByColumn*/, bool /*IsDescSort*/) {
  if (ATable != tlSTask) return nullptr;
  if (Id == 0) return GetSTasks(TBoundSql());
  return GetSTasks(TBoundSql(STaskTable().SFolderId + " = ") << Arg::Bare(Id));
}

// Neither the id nor the range or sort arguments narrow the result; GetSFolders is called the same
// way each time.
template <>
std::unique_ptr<TMyOwnedList<TSyncFolder>> TSQLiteDB::GetItems<TSyncFolder>(
    TTableList ATable, std::int64_t /*Id*/, int /*Start*/, int /*Stop*/,
    const std::string& /*OrderByColumn*/, bool /*IsDescSort*/) {
  if (ATable != tlSFolder) return nullptr;
  return GetSFolders();
}

// Unlike the lookup of download tasks, this one passes the folder on together with the id and the
// kind.
template <>
TOwnedRef<TSyncTask> TSQLiteDB::GetItemById<TSyncTask>(TTableList ATable, std::int64_t SFolder_id,
                                                       std::int64_t Id, bool IsFile) {
  if (ATable != tlSTask) return nullptr;
  return GetSTaskById(SFolder_id, Id, IsFile);
}

// Only Id matters. The caller becomes the owner of the returned folder.
template <>
std::unique_ptr<TSyncFolder> TSQLiteDB::GetItemById<TSyncFolder>(TTableList ATable,
                                                                 std::int64_t /*SFolder_id*/,
                                                                 std::int64_t Id, bool /*IsFile*/) {
  if (ATable != tlSFolder) return nullptr;
  return GetSFolderById(Id);
}

// The row is found by the object's own id and kind, and OldId is ignored, so an item cannot be
// given a new id this way. In the history table only the update flag changes; in a listing the
// columns chosen by ListingUpdateValues do.
bool TSQLiteDB::UpdateItem(TTableList ATable, const TMyItem* AObj, std::int64_t /*OldId*/) {
  return Writing("TSQLiteDB.UpdateItem", [&] {
    if (AObj == nullptr) return false;
    if (ATable == tlHistoryItem) {
      const auto& t = HistoryItemTable();
      return Exec(ATable, UpdateSql(t.GetTableName(), {{t.NeedUpdate, Arg::Bool(AObj->NeedUpdate)}},
                                    IdAndKind(t.ID, AObj->id, t.IsFile, AObj->isFile)));
    }
    // IsListing is true for search results too, so they need a test of their own to be refused.
    if (!IsListing(ATable) || ATable == tlSearched) return false;
    const auto& t = MyItemsTable(ATable);
    return Exec(ATable, UpdateSql(t.GetTableName(), ListingUpdateValues(t, *AObj),
                                  IdAndKind(t.ID, AObj->id, t.IsFile, AObj->isFile)));
  });
}

// This overload can change the id of a row. With OldId 7 and an object whose id is 12, row 7 is
// rewritten and becomes row 12. With OldId 0 the object's own id finds the row, so row 12 is
// rewritten in place.
bool TSQLiteDB::UpdateItem(TTableList ATable, const TLocalItem* AObj, std::int64_t OldId) {
  return Writing("TSQLiteDB.UpdateItem", [&] {
    if (AObj == nullptr || ATable != tlLocalItem) return false;
    const auto& t = LocalItemTable();
    auto values = LocalItemValues(t, *AObj);
    values.insert(values.begin(), {t.id, Arg::Bare(AObj->id)});
    return Exec(ATable,
                UpdateSql(t.GetTableName(), values,
                          TBoundSql(t.id + " = ") << Arg::Bare(OldId != 0 ? OldId : AObj->id)));
  });
}

// Kinds with a delete method of their own return from the switch at once; the others fill the
// condition, and the statement after the switch runs it. IsFile counts only where it is passed on,
// so for local items, queue tasks, site tasks, folder permissions and the cancel queue the id
// alone decides.
bool TSQLiteDB::DeleteItemById(TTableList ATable, std::int64_t Id, bool IsFile,
                               std::int64_t SFolderId) {
  return CatchAndLog("TSQLiteDB.DeleteItemById", false, [&] {
    TBoundSql where;
    std::string prefix = "DELETE FROM ";
    switch (ATable) {
      case tlSFolder:
        return DeleteSFolder(Id);
      case tlSTask:
        return DeleteSTask(Id, IsFile, SFolderId);
      case tlDTask:
        return DeleteDTask(Id, IsFile);
      case tlLocalItem:
        where << LocalItemTable().id + " = " << Arg::Bare(Id);
        break;
      case tlSyncQueue:
        where << SyncQueueTable().id + " = " << Arg::Bare(Id);
        break;
      // Id is compared with the file id of the task, not with the task's own ID column, so one
      // call can remove several tasks of the same file.
      case tlSiteTask:
        where << SiteTaskTable().FileId + " = " << Arg::Bare(Id);
        break;
      case tlHistoryItem:
        where = IdAndKind(HistoryItemTable().ID, Id, HistoryItemTable().IsFile, IsFile);
        break;
      case tlFolderPermission:
        // SQL keywords ignore case, so this prefix means the same as the one set above.
        prefix = "delete from ";
        where << FolderPermissionTable().FolderID + " = " << Arg::Bare(Id);
        break;
      case tlCancelQueue:
        prefix = "delete from ";
        where << CancelQueueTable().FileID + " = " << Arg::Bare(Id);
        break;
      // Of the listing tables only these two can lose a single row here; the other listings fall
      // to the default.
      case tlFiles:
      case tlRecycled:
        where = IdAndKind(MyItemsTable(ATable).ID, Id, MyItemsTable(ATable).IsFile, IsFile);
        break;
      // Returning here keeps the statement below from ever being built with an empty condition. A
      // kind added to the switch must fill the condition or return.
      default:
        return false;
    }
    return Exec(ATable, TBoundSql(prefix + TableName(ATable) + " WHERE ") << where);
  });
}

// Nothing is returned, so the caller cannot learn from this call whether rows were deleted. The
// three task tables have their own methods, which take a vector, hence the copy of the span.
void TSQLiteDB::DeleteItemsByIds(TTableList ATable, std::span<const std::int64_t> Ids,
                                 bool IsFile) {
  const std::vector<std::int64_t> list(Ids.begin(), Ids.end());
  switch (ATable) {
    case tlSTask:
      return DeleteSTasksByIds(list, IsFile);
    case tlDTask:
      return DeleteDTasksByIds(list, IsFile);
    case tlSyncQueue:
      return DeleteSQTasksByIds(list, IsFile);
    default:
      break;
  }
  CatchAndLog("TSQLiteDB.DeleteItemsByIds", false, [&] {
    // The lambda is called on the spot and yields the id column and the kind column of the table,
    // or nothing when the table is not supported.
    const auto columns = [&]() -> std::optional<std::pair<std::string, std::string>> {
      switch (ATable) {
        case tlLocalItem:
          return std::pair{LocalItemTable().id, LocalItemTable().isFile};
        case tlSiteTask:
          return std::pair{SiteTaskTable().FileId, SiteTaskTable().IsFile};
        case tlHistoryItem:
          return std::pair{HistoryItemTable().ID, HistoryItemTable().IsFile};
        default:
          return std::nullopt;
      }
    }();
    // An empty id list or an unsupported table stops here, before any statement is built.
    if (!columns || Ids.empty()) return false;
    return Exec(ATable, TBoundSql("DELETE FROM " + TableName(ATable) + " WHERE ")
                            << IdIn(columns->first, Ids) << " AND " + columns->second + " = "
                            << Arg::QuotedBool(IsFile) << ";");
  });
}

namespace {
// "ST_id IN (SELECT ST_id FROM STask WHERE SF_id = folder)": the rows that
// belong to the synced items of a sync folder.
TBoundSql OfFolderItems(const TSQLiteDB& db, const std::string& column, std::int64_t folder) {
  // The history rows carry the id of a synced item but not that of its folder, so the folder is
  // resolved through STask. The inner query runs together with the outer statement: items already
  // deleted from STask no longer match, so the history of a folder has to be cleared before its
  // items are.
  const auto& s = db.STaskTable();
  return TBoundSql(column + " IN (SELECT " + s.Id + " FROM " + s.GetTableName() + " WHERE " +
                   s.SFolderId + " = ")
         << Arg::Bare(folder) << ")";
}
}  // namespace

// Four kinds go to their own methods, and deleteRoot matters only for tlSTask. For the rest, Id
// narrows the delete only in the sync history: DeleteItems(tlLocalItem, 5) empties the whole
// table, just as it would with 0.
bool TSQLiteDB::DeleteItems(TTableList ATable, std::int64_t Id, bool deleteRoot) {
  switch (ATable) {
    case tlSTask:
      return DeleteSTasks(Id, deleteRoot);
    case tlSFolder:
      return DeleteSFolders();
    case tlDTask:
      return DeleteDTasks(Id);
    case tlSegmentOk:
      return DeleteSegmentsOk(Id);
    default:
      break;
  }
  return CatchAndLog("TSQLiteDB.DeleteItems", false, [&] {
    TBoundSql sql("DELETE FROM " + TableName(ATable));
    if (Id != 0 && ATable == tlSHistory) {
      sql << " WHERE " << OfFolderItems(*this, STaskTable().Id, Id);
    }  // else every row
    return Exec(ATable, sql);
  });
}

// With Id 0 the whole table is counted, whatever its kind. With another Id the switch decides
// whether it means a folder or task, has no effect, or is not supported.
int TSQLiteDB::GetItemsCount(TTableList ATable, std::int64_t Id) {
  return CatchAndLog("TSQLiteDB.GetItemsCount", 0, [&] {
    TBoundSql where;
    if (Id != 0) {
      switch (ATable) {
        case tlConfig:
        case tlSFolder:
        case tlSTask:
        case tlFileUploadInfo:
          break;  // every row
        case tlDTask:
          return GetDTasksCount(Id);
        case tlSegmentOk:
          return GetSegmentsOkCount(Id);
        // Counts over the same condition that DeleteItems uses, so both agree on which history
        // rows belong to a folder.
        case tlSHistory:
          where = OfFolderItems(*this, STaskTable().Id, Id);
          break;
        // A kind that cannot be narrowed by Id gives 0, not the total, so a caller who asked for a
        // part does not take the whole table for it.
        default:
          return 0;
      }
    }
    TBoundSql sql("Select Count(*) from " + TableName(ATable));
    // An empty condition text means that no filter was chosen, and the WHERE is then left out.
    // Otherwise its bound values travel with the text into params.
    if (!where.text.empty()) sql << " WHERE " << where;
    return GetConnection(ATable)->ExecInt(sql.text, sql.params);
  });
}

}  // namespace vexil
