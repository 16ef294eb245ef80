// The schema of "sync.db" and "sync_queue.db": every table with its columns
// in order, declared types, constraints and indexes, and the operations that
// create them.
#include <algorithm>

#include "database/DB.h"
#include "database/DBUpdater.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/TextTable.h"

namespace vexil {
namespace {

using enum TTableList;

// SQLite takes only an affinity from the declared type, and a type name containing "INT" gives
// integer affinity. kBig, kInt, kFlag and kEnum columns therefore store values alike.
constexpr const char* kBig = "BIGINT";
constexpr const char* kInt = "INTEGER";
// The number in parentheses is ignored by SQLite and limits nothing: a kFlag column takes 7 as
// readily as 1.
constexpr const char* kFlag = "SMALLINT(1)";
constexpr const char* kEnum = "SMALLINT(255)";
constexpr const char* kDate = "DATETIME";
constexpr const char* kText = "TEXT";
// UNICODE isn't among SQLite's built-in collations, so the connection must have it registered
// before it creates or compares such a column. Indexes on the column take over its collation.
constexpr const char* kName = "TEXT COLLATE UNICODE";
constexpr const char* kBlob = "BLOB";

struct TColumnDef {
  std::string name;
  std::string type;
};
struct TIndexDef {
  std::string name;
  std::vector<std::string> columns;
};
struct TTableSchema {
  std::vector<TColumnDef> columns;
  // Table-level clauses, joined by commas but without a leading one, since CreateTableSql puts ",
  // " before them; empty when there are none.
  std::string constraints;
  std::vector<TIndexDef> indexes;
};

// An index named after its table and columns.
TIndexDef Index(TTableList kind, std::vector<std::string> columns) {
  // The table name leads because index names are shared by the whole database file. STask and
  // SegmentOk both index DT_id; under a bare column name the second CREATE INDEX IF NOT EXISTS
  // would be skipped without an error.
  std::string name = TableName(kind);
  for (const auto& column : columns) name += "_" + column;
  return {name, std::move(columns)};
}

// One column name serves both sides, so the child must spell its column as the parent does. SQLite
// enforces the clause only on connections where foreign_keys is on.
std::string ForeignKey(const std::string& column, TTableList kind) {
  return "FOREIGN KEY(" + column + ") REFERENCES " + TableName(kind) + "(" + column + ")";
}

TTableSchema SFolderSchema(const TSQLiteDB& db) {
  const auto& t = db.SFolderTable();
  // Unlike INTEGER PRIMARY KEY, a BIGINT PRIMARY KEY isn't the rowid, so SQLite hands out no
  // numbers here: the writer must supply SF_id.
  return {{{t.Id, "BIGINT PRIMARY KEY"},
           {t.Name, kName},
           {t.PCFolder, kName},
           {t.AccountFolder, kText},
           {t.Status, kEnum},
           {t.SiteSHid, kBig},
           {t.ParentId, kBig},
           {t.UpdateHash, kText}},
          "",
          {Index(tlSFolder, {t.Status})}};
}

// SF_id and DT_id are named through the parent tables, so columns and foreign keys can't drift
// apart. The key is a pair: id 5 with ST_isFile 0 and id 5 with ST_isFile 1 are two valid rows.
TTableSchema STaskSchema(const TSQLiteDB& db) {
  const auto& t = db.STaskTable();
  return {{{t.Id, kBig},
           {db.SFolderTable().Id, kBig},
           {db.DTaskTable().Id, kBig},
           {t.DateLocal, kDate},
           {t.Status, kEnum},
           {t.Action, kEnum},
           {t.DoNotSync, kFlag},
           {t.InProccess, kFlag},
           {t.Retry, kInt},
           {t.ErrorText, kText},
           {t.Directory, kName},
           {t.IsFile, kFlag},
           {t.Name, kName},
           {t.DownloadLink, kText},
           {t.DirectLink, kText},
           {t.PreviewLink, kText},
           {t.Size, kBig},
           {t.ParentId, kBig},
           {t.Date, kDate},
           {t.md5, kText},
           {t.shared, kFlag},
           {t.stopType, kEnum},
           {t.shortcutTarget, kName},
           {t.ErrorType, kEnum},
           {t.Reanalyze, kInt}},
          "PRIMARY KEY(" + t.Id + " , " + t.IsFile + "), " +
              ForeignKey(db.DTaskTable().Id, tlDTask) + ", " +
              ForeignKey(db.SFolderTable().Id, tlSFolder),
          {Index(tlSTask, {t.Id}), Index(tlSTask, {db.DTaskTable().Id}),
           Index(tlSTask, {db.SFolderTable().Id}), Index(tlSTask, {t.Status}),
           Index(tlSTask, {t.Name, t.Directory}), Index(tlSTask, {t.ParentId})}};
}

TTableSchema DTaskSchema(const TSQLiteDB& db) {
  const auto& t = db.DTaskTable();
  return {{{t.Id, kBig},           {t.Name, kName},        {t.IsFile, kFlag},
           {t.URL, kText},         {t.FileSize, kBig},     {t.LoadSize, kBig},
           {t.Directory, kName},   {t.Status, kEnum},      {t.SegmentsCount, kInt},
           {t.SubLevel, kInt},     {t.Elapsed, kBig},      {t.TempFile, kName},
           {t.Action, kEnum},      {t.ParentId, kBig},     {t.FileDataCenter, kInt},
           {t.UploadUrl, kText},   {t.UpdateFileId, kBig}, {t.UpdateFileName, kName},
           {t.ErrorText, kText},   {t.Modified, kFlag},    {t.Md5, kText},
           {t.UploadId, kBig},     {t.ListPos, kBig},      {t.URLType, kEnum},
           {t.FromCorvane, kFlag}, {t.User, kName}},
          "PRIMARY KEY( " + t.Id + ")",
          {Index(tlDTask, {t.Status}), Index(tlDTask, {t.Name, t.Directory})}};
}

// No key is declared, so one DT_id may have many rows; the index finds them together.
TTableSchema SegmentOkSchema(const TSQLiteDB& db) {
  const auto& t = db.SegmentOkTable();
  return {{{t.Id, kBig}, {t.Start, kBig}, {t.Finish, kBig}, {t.FileName, kName}},
          ForeignKey(t.Id, tlDTask),
          {Index(tlSegmentOk, {t.Id})}};
}

TTableSchema SHistorySchema(const TSQLiteDB& db) {
  const auto& t = db.SHistoryTable();
  // TSHistoryTable has no field for this column; its name comes from STask, to which the rows
  // refer.
  const std::string& item = db.STaskTable().Id;
  return {{{item, kBig},
           {t.Name, kName},
           {t.IsFile, kFlag},
           {t.DownloadLink, kText},
           {t.DirectLink, kName},
           {t.Directory, kName},
           {t.Action, kEnum},
           {t.Size, kBig},
           {t.Elapsed, kBig},
           {t.TimeFinish, kDate},
           {t.OptionalStr, kName},
           {t.ComputerName, kName}},
          ForeignKey(item, tlSTask),
          {Index(tlSHistory, {item})}};
}

TTableSchema ConfigSchema(const TSQLiteDB& db) {
  const auto& t = db.ConfigTable();
  return {{{t.Key, kText}, {t.Value, kText}}, "", {Index(tlConfig, {t.Key})}};
}

// LI_Id is the rowid itself, so an insert that omits it or gives NULL gets its number from SQLite.
TTableSchema LocalItemSchema(const TSQLiteDB& db) {
  const auto& t = db.LocalItemTable();
  return {{{t.id, "INTEGER PRIMARY KEY"},
           {t.name, kName},
           {t.directory, kName},
           {t.isFile, kFlag},
           {t.size, kBig},
           {t.date, kDate},
           {t.md5, kText}},
          "",
          {Index(tlLocalItem, {t.name, t.directory})}};
}

// Created by CreateSyncQueueTable on a connection of its own. SQLite can't follow a foreign key
// into another database file, so SQ_STask_Id and SQ_SFolderID are plain numbers. Without
// AUTOINCREMENT, the highest SQ_Id can be given out again after its row is deleted.
TTableSchema SyncQueueSchema(const TSQLiteDB& db) {
  const auto& t = db.SyncQueueTable();
  return {{{t.id, "INTEGER PRIMARY KEY"},
           {t.Name, kName},
           {t.Directory, kName},
           {t.isFile, kFlag},
           {t.Action, kEnum},
           {t.Time, kBig},
           {t.NewValue, kName},
           {t.Source, kEnum},
           {t.STask_Id, kBig},
           {t.isTempFile, kFlag},
           {t.Unknown, kFlag},
           {t.SFolderID, kBig},
           {t.isHidden, kFlag},
           {t.FirstAction, kEnum}},
          "",
          {Index(tlSyncQueue, {t.Action}), Index(tlSyncQueue, {t.FirstAction}),
           Index(tlSyncQueue, {t.Source}), Index(tlSyncQueue, {t.Time}),
           Index(tlSyncQueue, {t.Name, t.Directory})}};
}

TTableSchema SiteTaskSchema(const TSQLiteDB& db) {
  const auto& t = db.SiteTaskTable();
  return {
      {{t.Date, kDate},
       {t.FileId, kBig},
       {t.IsFile, kFlag},
       {t.ID, kBig},
       {t.Operation, kFlag},
       {t.ParentDirId, kBig},
       {t.SourceDirId, kBig},
       {t.SourceFileId, kBig},
       {t.ComputerName, kText},
       {t.Checked, kFlag}},
      "",
      {Index(tlSiteTask, {t.ID}), Index(tlSiteTask, {t.Checked}), Index(tlSiteTask, {t.FileId})}};
}

// HI_ID alone is the key, so an id occurs once whatever HI_IsFile says; the listing tables are
// keyed by the pair.
TTableSchema HistoryItemSchema(const TSQLiteDB& db) {
  const auto& t = db.HistoryItemTable();
  return {{{t.ID, "INTEGER PRIMARY KEY"},
           {t.IsFile, kFlag},
           {t.Name, kName},
           {t.DownloadLink, kName},
           {t.DirectLink, kName},
           {t.PreviewLink, kName},
           {t.Size, kBig},
           {t.ParentId, kBig},
           {t.Date, kDate},
           {t.Shared, kFlag},
           {t.MD5, kText},
           {t.DownloadCount, kBig},
           {t.Removed, kFlag},
           {t.NeedUpdate, kFlag},
           {t.FileType, kFlag},
           {t.HasMembers, kFlag},
           {t.Access, kText}},
          "",
          {Index(tlHistoryItem, {t.IsFile})}};
}

TTableSchema FileUploadInfoSchema(const TSQLiteDB& db) {
  const auto& t = db.FileUploadInfoTable();
  return {{{t.ParentID, kBig},
           {t.UpdateFileName, kName},
           {t.FullSize, kBig},
           {t.FileId, kBig},
           {t.FreeSpace, kBig},
           {t.MaxFileSize, kBig},
           {t.Mess, kName},
           {t.UploadUrl, kName},
           {t.DTaskID, kBig}},
          "",
          {Index(tlFileUploadInfo, {t.DTaskID}),
           Index(tlFileUploadInfo, {t.ParentID, t.UpdateFileName})}};
}

// The primary key brings its own index, so no others are listed. CreateFolderPermissionTable runs
// no index statements: an index added here must be created there too.
TTableSchema FolderPermissionSchema(const TSQLiteDB& db) {
  const auto& t = db.FolderPermissionTable();
  return {{{t.FolderID, "BIGINT PRIMARY KEY"},
           {t.ShareMode, kFlag},
           {t.Access, kFlag},
           {t.Password, kText},
           {t.Subdomain, kText},
           {t.SharedWithMe, kFlag},
           {t.HasInvites, kFlag}},
          "",
          {}};
}

TTableSchema QueueSchema(const TQueueTable& t) {
  return {{{t.FileID, kBig}, {t.IsFile, kFlag}, {t.ParentDirID, kBig}},
          "",
          {{"fileid_isfile_" + t.GetTableName(), {t.FileID, t.IsFile}}}};
}

TTableSchema CancelQueueSchema(const TSQLiteDB& db) {
  const auto& t = db.CancelQueueTable();
  return {
      {{t.FileID, kBig}, {t.Name, kName}}, "", {{"fileid_isfile_" + t.GetTableName(), {t.FileID}}}};
}

// The table passed in must be of the kind being created: index names use its TableType, but
// IndexStatement's ON clause uses the requested kind.
TTableSchema MyItemsSchema(const TMyItemsTable& t) {
  TTableSchema schema{{{t.ID, kBig},
                       {t.IsFile, kFlag},
                       {t.Name, kName},
                       {t.DownloadLink, kName},
                       {t.DirectLink, kName},
                       {t.PreviewLink, kName},
                       {t.Size, kBig},
                       {t.ParentID, kBig},
                       {t.Date, kDate},
                       {t.Shared, kFlag},
                       {t.MD5, kName},
                       {t.DownloadCount, kBig},
                       {t.Removed, kFlag},
                       {t.NeedUpdate, kFlag},
                       {t.FileData, kBlob},
                       {t.FileDataSize, kBig},
                       {t.FileType, kInt},
                       {t.Highlighted, kFlag}},
                      // Files and folders are numbered apart on the service: one
                      // listing may hold a file and a folder of the same id.
                      "PRIMARY KEY(" + t.ID + ", " + t.IsFile + ")",
                      {Index(t.TableType(), {t.ID, t.IsFile}), Index(t.TableType(), {t.ParentID})}};
  // Nine search columns follow the 18 above, making 27. Every listing table gets them, not just
  // tlSearched, and all of them are text.
  for (const std::string* search :
       {&t.Description_SRCH, &t.DownloadsCount_SRCH, &t.UploadDateFormat_SRCH, &t.UploadDate_SRCH,
        &t.FlashPreviewUrl_SRCH, &t.User_SRCH, &t.SizeStr_SRCH, &t.PageNum_SRCH,
        &t.ProfileURL_SRCH}) {
    schema.columns.push_back({*search, kName});
  }
  return schema;
}

using TSchemaOf = TTableSchema (*)(const TSQLiteDB& db);

TTableSchema DeleteQueueSchema(const TSQLiteDB& db) {
  return QueueSchema(db.DeleteQueueTable());
}
TTableSchema MoveQueueSchema(const TSQLiteDB& db) {
  return QueueSchema(db.MoveQueueTable());
}
// The kind is a template argument because the plain function pointers in kSchemas can't carry one;
// each instance has its kind fixed.
template <TTableList kind>
TTableSchema ListingSchema(const TSQLiteDB& db) {
  return MyItemsSchema(db.MyItemsTable(kind));
}

// The schema of each kind, by kind.
constexpr TSchemaOf kSchemas[kTableKindCount] = {nullptr,
                                                 ConfigSchema,
                                                 SFolderSchema,
                                                 STaskSchema,
                                                 DTaskSchema,
                                                 SegmentOkSchema,
                                                 SHistorySchema,
                                                 LocalItemSchema,
                                                 SyncQueueSchema,
                                                 SiteTaskSchema,
                                                 HistoryItemSchema,
                                                 FileUploadInfoSchema,
                                                 FolderPermissionSchema,
                                                 DeleteQueueSchema,
                                                 MoveQueueSchema,
                                                 CancelQueueSchema,
                                                 ListingSchema<tlFiles>,
                                                 ListingSchema<tlFavourites>,
                                                 ListingSchema<tlRecycled>,
                                                 ListingSchema<tlSearched>,
                                                 ListingSchema<tlGetDirItems>};

// Uses the kind's number as the position in kSchemas, so that array must keep the order of
// TTableList; a misplaced entry would give one table another's columns.
TTableSchema SchemaOf(const TSQLiteDB& db, TTableList kind) {
  const auto index = static_cast<size_t>(kind);
  // Entry 0 is null, and entries left out at the end of the array are null too, so such kinds end
  // in an exception instead of a call through a null pointer.
  if (index >= std::size(kSchemas) || !kSchemas[index]) {
    throw TDBException("No schema for table kind " + std::to_string(index));
  }
  return kSchemas[index](db);
}

std::string IndexStatement(TTableList kind, const TIndexDef& index) {
  std::string columns;
  for (const auto& column : index.columns) columns += (columns.empty() ? "" : ",") + column;
  // IF NOT EXISTS goes by the name alone: an index already there under this name stays as it is,
  // even if it covers other columns.
  return "CREATE INDEX IF NOT EXISTS " + index.name + " ON " + TableName(kind) + " (" + columns +
         ");";
}

constexpr TTableList kListingKinds[] = {tlFiles, tlFavourites, tlRecycled, tlSearched,
                                        tlGetDirItems};

}  // namespace

// A negative `columns` means all of them, otherwise the first `columns` in schema order. For
// tlLocalItem and 2, the list is "LI_Id INTEGER PRIMARY KEY, LI_Name TEXT COLLATE UNICODE". A
// count past the end also means all.
std::string TSQLiteDB::CreateTableSql(TTableList kind, int columns) const {
  const TTableSchema schema = SchemaOf(*this, kind);
  const size_t count =
      columns < 0 ? schema.columns.size() : std::min(schema.columns.size(), size_t(columns));
  std::string sql = "CREATE TABLE IF NOT EXISTS " + TableName(kind) + " (";
  for (size_t i = 0; i < count; ++i) {
    sql += (i ? ", " : "") + schema.columns[i].name + " " + schema.columns[i].type;
  }
  // Constraints are added whole whatever the count, so a shortened table must still contain each
  // column they name. STask needs at least 12, as ST_isFile is its twelfth column.
  if (!schema.constraints.empty()) sql += ", " + schema.constraints;
  return sql + ");";
}

std::vector<std::string> TSQLiteDB::CreateIndexSql(TTableList kind) const {
  std::vector<std::string> statements;
  for (const auto& index : SchemaOf(*this, kind).indexes) {
    statements.push_back(IndexStatement(kind, index));
  }
  return statements;
}

// Compares the full index name and throws when nothing matches, so the caller never gets an empty
// statement.
std::string TSQLiteDB::CreateIndexSql(TTableList kind, const std::string& indexName) const {
  for (const auto& index : SchemaOf(*this, kind).indexes) {
    if (index.name == indexName) return IndexStatement(kind, index);
  }
  throw TDBException("No index " + indexName + " on " + TableName(kind));
}

// The results of Exec aren't looked at, so a statement that returns false shows up only in a later
// check, as CreateSyncQueueTable makes with CheckTable.
void TSQLiteDB::CreateTableWithIndexes(TTableList kind) {
  Exec(kind, CreateTableSql(kind));
  for (const auto& sql : CreateIndexSql(kind)) Exec(kind, sql);
}

void TSQLiteDB::CreateTableOrRaise(TTableList kind) {
  if (!Exec(kind, CreateTableSql(kind))) {
    throw TDBException("Unable to add " + TableName(kind) + " table to DB");
  }
  for (const auto& sql : CreateIndexSql(kind)) {
    if (!Exec(kind, sql))
      throw TDBException("Unable to add " + TableName(kind) + " table's index to DB");
  }
}

// Works on new files and on existing ones: tables already there keep their rows, except
// FileUploadInfo and a SyncQueue that fails its check. tlConfig and tlSyncQueue each stand for the
// connection of one file. An exception is logged and goes no further, so the caller gets no
// result, and the steps after the failing one, the switch to WAL included, don't run.
void TSQLiteDB::CreateDB() {
  try {
    for (const TTableList file : {tlConfig, tlSyncQueue}) {
      GetTableConnectMgr(file)->SetActiveState(true);
      // SQLite refuses to enter or leave WAL inside a transaction, so the mode changes before the
      // first one begins and after the last one ends.
      GetConnection(file)->SetJournalModeType(TSQLJournalModeType::ttDelete);
    }
    WithTransaction(tlConfig, TSQLBeginTransactionType::btDeferred, [&] {
      // STask may come before DTask, to which it refers: SQLite doesn't look for the parent table
      // when it creates the child.
      for (const TTableList kind : {tlSFolder, tlSTask, tlDTask, tlSegmentOk, tlSHistory, tlConfig,
                                    tlLocalItem, tlSiteTask, tlHistoryItem}) {
        CreateTableWithIndexes(kind);
      }
      // Of these five calls, only CreateFolderPermissionTable and CreateCancelQueue let an
      // exception out of the transaction body; the others catch it and return false, which isn't
      // looked at here.
      CreateFileUploadInfoTable();
      CreateFolderPermissionTable();
      CreateQueueTables();
      CreateCancelQueue();
      CreateMyItemTables();
    });
    CreateSyncQueueTable();
    TDBUpdater updater(*this);
    updater.SaveDBVer(updater.GetLastDBVer());
    // TConfigTable's check is false while Config has no rows, so on a new file it can't pass
    // before something is written there.
    if (!CheckAllTables()) throw TDBException("Fail CheckTables");
    for (const TTableList file : {tlConfig, tlSyncQueue}) {
      GetConnection(file)->UpdatePreparedStatements();
      GetConnection(file)->SetJournalModeType(TSQLJournalModeType::ttWAL);
    }
  } catch (...) {
    LogCurrentException("TSQLiteDB.CreateDB");
  }
}

bool TSQLiteDB::CreateSyncQueueTable() {
  try {
    WithTransaction(tlSyncQueue, TSQLBeginTransactionType::btDeferred, [&] {
      // An existing table with missing columns is passed over by CREATE TABLE IF NOT EXISTS; only
      // the check after it notices them.
      CreateTableWithIndexes(tlSyncQueue);
      // A table left half-upgraded (its file outlives resets of "sync.db")
      // would fail every check: it is made again.
      if (!CheckTable(tlSyncQueue)) {
        // The drop takes the rows and the indexes along, so the rebuild must make the indexes
        // again, not just the table.
        Exec(tlSyncQueue, "DROP TABLE IF EXISTS " + TableName(tlSyncQueue));
        CreateTableWithIndexes(tlSyncQueue);
      }
    });
    return true;
  } catch (...) {
    LogCurrentException("TSQLiteDB.CreateSyncQueueTable");
    return false;
  }
}

bool TSQLiteDB::CreateQueueTables() {
  try {
    CreateTableOrRaise(tlDeleteQueue);
    CreateTableOrRaise(tlMoveQueue);
    return true;
  } catch (...) {
    LogCurrentException("TSQLiteDB.CreateQueueTables");
    return false;
  }
}

bool TSQLiteDB::CreateFileUploadInfoTable() {
  try {
    // A drop that throws a std::exception doesn't stop the method; the CREATE below then leaves
    // the old table in place.
    try {
      Exec(tlFileUploadInfo, "DROP TABLE IF EXISTS " + TableName(tlFileUploadInfo));
    } catch (const std::exception&) {
    }
    const bool created = Exec(tlFileUploadInfo, CreateTableSql(tlFileUploadInfo));
    for (const auto& sql : CreateIndexSql(tlFileUploadInfo)) Exec(tlFileUploadInfo, sql);
    return created;
  } catch (...) {
    return false;
  }
}

void TSQLiteDB::CreateFolderPermissionTable() {
  if (!Exec(tlFolderPermission, CreateTableSql(tlFolderPermission))) {
    throw TDBException(TranslatedText("Errors", "unableToCreateTable") + ": " +
                       TableName(tlFolderPermission));
  }
}

void TSQLiteDB::CreateCancelQueue() {
  CreateTableOrRaise(tlCancelQueue);
}

bool TSQLiteDB::CreateMyItemTables() {
  try {
    // The first kind that fails ends the loop, so the listings after it in kListingKinds aren't
    // attempted and the result is false.
    for (const TTableList kind : kListingKinds) CreateTableOrRaise(kind);
    return true;
  } catch (...) {
    LogCurrentException("TSQLiteDB.CreateMyItemTables");
    return false;
  }
}

}  // namespace vexil
