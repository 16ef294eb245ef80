// Upgrades of databases written by older programs: the legacy steps chosen
// by the Config entry "version", then the numbered steps of the updater.
#include "database/DB.h"
#include "database/DBUpdater.h"
#include "database/LumoSqlTable.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"

namespace vexil {
namespace {

using enum TTableList;

// Pairs a legacy step with the version from which databases no longer need it: the step runs for a
// database below the threshold, when the running program is at or above it.
struct TLegacyStep {
  const char* threshold;  // "103" is 1.0.3; dotted texts as they stand
  bool (TSQLiteDB::*step)();
};

// A text without a dot is read as one number, while "1.2.12" is parsed as it stands; stoll would
// stop at its first dot and give 1.
TProgramVersion Threshold(const TLegacyStep& step) {
  const std::string text = step.threshold;
  return text.find('.') == std::string::npos ? TMyProc::IntToVersion(std::stoll(text), true)
                                             : TMyProc::StrToVersion(text, true);
}

std::string ThreePart(const TProgramVersion& version) {
  return TMyProc::VersionToStr(version, false, true, false);
}

void LogText(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddText(text, "<no>", true);
}

}  // namespace

// Turns anything the body throws into a log entry and false, so the steps can raise at any depth
// and their callers test just a bool. A plain false from the body passes through without a log
// entry here.
template <class F>
bool TSQLiteDB::Step(const char* context, F&& body) {
  try {
    return body();
  } catch (...) {
    LogCurrentException(std::string("TSQLiteDB.") + context);
    return false;
  }
}

// Name, type and default are pasted into the SQL as they are, so a text default has to bring its
// own quotes. An empty FieldDefault adds no DEFAULT clause, and existing rows then read NULL
// unless FieldType carries a default, as in Update_DTaskTable.
bool TSQLiteDB::AddField(TTableList ATable, const std::string& FieldName,
                         const std::string& FieldType, const std::string& FieldDefault) {
  try {
    std::string sql = "ALTER TABLE " + TableName(ATable) + " ADD " + FieldName + " " + FieldType;
    if (!FieldDefault.empty()) sql += " DEFAULT " + FieldDefault;
    return Exec(ATable, sql);
  } catch (...) {
    LogCurrentException("TSQLiteDB.AddField");
    return false;
  }
}

// SQLite refuses to drop a column that is part of a key or used by an index, so such an index has
// to be dropped first.
bool TSQLiteDB::DeleteField(TTableList ATable, const std::string& FieldName) {
  try {
    return Exec(ATable, "ALTER TABLE " + TableName(ATable) + " DROP COLUMN " + FieldName);
  } catch (...) {
    LogCurrentException("TSQLiteDB.DeleteField");
    return false;
  }
}

bool TSQLiteDB::HasColumn(TTableList kind, const std::string& name) {
  return GetConnection(kind)->ExecInt("SELECT count(*) FROM pragma_table_info(" +
                                      PrepareStr(TableName(kind)) +
                                      ") WHERE name = " + PrepareStr(name) + " COLLATE NOCASE") > 0;
}

// A database that took an earlier step which already made the column is
// upgraded instead of failing on it.
bool TSQLiteDB::AddColumnIfMissing(TTableList kind, const std::string& name,
                                   const std::string& type, const std::string& defaultValue) {
  return HasColumn(kind, name) || AddField(kind, name, type, defaultValue);
}

void TSQLiteDB::AddColumn(TTableList kind, const std::string& name, const std::string& type,
                          const std::string& defaultValue) {
  if (!AddColumnIfMissing(kind, name, type, defaultValue)) {
    throw TDBException("Unable to add field " + name);
  }
}

void TSQLiteDB::ExecOrRaise(TTableList kind, const std::string& sql, const std::string& failure) {
  if (!Exec(kind, sql)) throw TDBException(failure);
}

void TSQLiteDB::WriteVersion(const std::string& version) {
  if (!SetConfigValue("version", version)) {
    throw TDBException(TranslatedText("Errors", "saveToDBs"));
  }
}

bool TSQLiteDB::Update_103() {
  return Step("Update_103", [&] {
    const auto& t = STaskTable();
    AddColumn(tlSTask, t.shared, "SMALLINT(1)", "0");
    AddColumn(tlSTask, t.stopType, "SMALLINT(255)", "0");
    // Rows with DoNotSync = -1 are carried over to the new stopType column as 2; the other rows
    // keep the default 0. This needs the column added above.
    Exec(tlSTask, "UPDATE " + t.GetTableName() + " SET " + t.stopType + "='2' WHERE " +
                      t.DoNotSync + " = -1");
    WriteVersion("103");
    return true;
  });
}

bool TSQLiteDB::Update_104() {
  return Step("Update_104", [&] {
    const auto& task = STaskTable();
    const auto& local = LocalItemTable();
    const auto& site = SiteTaskTable();
    AddColumn(tlSTask, task.shortcutTarget, "TEXT COLLATE UNICODE");
    ExecOrRaise(tlLocalItem, CreateTableSql(tlLocalItem), "Unable to add LocalItem table to DB");
    ExecOrRaise(tlSyncQueue, CreateTableSql(tlSyncQueue, 10),
                "Unable to add SyncQueue table to DB");
    ExecOrRaise(tlSiteTask, CreateTableSql(tlSiteTask), "Unable to add SyncEvents table to DB");
    ExecOrRaise(tlLocalItem,
                "CREATE UNIQUE INDEX IF NOT EXISTS name_directory_isfile_index_LocalItem ON "
                "LocalItem(" +
                    local.name + "," + local.directory + "," + local.isFile + ")",
                "Unable to add LocalItem table's index to DB");
    // A unique index cannot be built over duplicate rows, so two STask rows with one name,
    // directory and kind fail this step. Update_111 replaces it with a plain index.
    ExecOrRaise(tlSTask,
                "CREATE UNIQUE INDEX IF NOT EXISTS name_directory_isfile_index_STask ON STask(" +
                    task.Name + "," + task.Directory + "," + task.IsFile + ")",
                "Unable to add " + task.GetTableName() + " table's index to DB");
    ExecOrRaise(tlSiteTask,
                "CREATE UNIQUE INDEX IF NOT EXISTS fileid_isfile_op_id_index_SiteTask ON "
                "SiteTask(" +
                    site.FileId + "," + site.IsFile + "," + site.Operation + "," + site.ID + ")",
                "Unable to add SyncEvents table's index to DB");
    WriteVersion("104");
    return true;
  });
}

bool TSQLiteDB::Update_106() {
  return Step("Update_106", [&] {
    // Existing folders get parent 0, while the two SyncQueue columns have no default and read NULL
    // in existing rows.
    AddColumn(tlSFolder, SFolderTable().ParentId, "BIGINT", "0");
    AddColumn(tlSyncQueue, SyncQueueTable().Unknown, "SMALLINT(1)");
    AddColumn(tlSyncQueue, SyncQueueTable().SFolderID, "BIGINT");
    WriteVersion("106");
    return true;
  });
}

bool TSQLiteDB::Update_107() {
  return Step("Update_107", [&] {
    const auto& t = HistoryItemTable();
    ExecOrRaise(tlHistoryItem, CreateTableSql(tlHistoryItem, 15),
                "Unable to add " + t.GetTableName() + " table to DB");
    // Update_110 calls this again, so in an upgrade from before 1.0.7 it meets a table that is
    // already there and has to accept it.
    if (!CreateFileUploadInfoTable()) {
      throw TDBException("Unable to add " + FileUploadInfoTable().GetTableName() + " table to DB");
    }
    Exec(tlHistoryItem, "CREATE UNIQUE INDEX IF NOT EXISTS id_isfile_index_HistoryItem ON " +
                            t.GetTableName() + "(" + t.ID + "," + t.IsFile + ")");
    WriteVersion("107");
    return true;
  });
}

bool TSQLiteDB::Update_108() {
  return Step("Update_108", [&] {
    CreateFolderPermissionTable();
    WriteVersion("108");
    return true;
  });
}

bool TSQLiteDB::Update_110() {
  return Step("Update_110", [&] {
    if (!CreateFileUploadInfoTable()) {
      throw TDBException("Unable to execute CreateFileUploadInfoTable");
    }
    if (!CreateQueueTables()) throw TDBException("Unable to execute CreateDeleteQueueTable");
    WriteVersion("110");
    return true;
  });
}

bool TSQLiteDB::Update_111() {
  return Step("Update_111", [&] {
    const auto& t = STaskTable();
    // The drop is needed because the new index keeps the old name: IF NOT EXISTS would find the
    // unique index and leave it in place.
    Exec(tlSTask, "DROP INDEX IF EXISTS name_directory_isfile_index_STask");
    Exec(tlSTask, "CREATE INDEX IF NOT EXISTS name_directory_isfile_index_STask ON STask(" +
                      t.Name + "," + t.Directory + "," + t.IsFile + ")");
    WriteVersion("111");
    return true;
  });
}

bool TSQLiteDB::Update_115() {
  return Step("Update_115", [&] {
    if (!AddColumnIfMissing(tlFolderPermission, FolderPermissionTable().Password,
                            "TEXT COLLATE UNICODE")) {
      return false;
    }
    WriteVersion("115");
    return true;
  });
}

bool TSQLiteDB::Update_116() {
  return Step("Update_116", [&] {
    if (!AddColumnIfMissing(tlSyncQueue, SyncQueueTable().isHidden, "SMALLINT(1)")) return false;
    WriteVersion("116");
    return true;
  });
}

bool TSQLiteDB::Update_123() {
  return Step("Update_123", [&] {
    // Comes before the indexes, because SyncQueue_SQ_FirstAction needs the column. This result
    // alone decides what the step returns; the results of the index statements are not looked at.
    const bool added =
        AddColumnIfMissing(tlSyncQueue, SyncQueueTable().FirstAction, "SMALLINT(255)");
    CreateCancelQueue();
    for (const char* index :
         {"fileid_isfile_MoveQueue", "fileid_isfile_DeleteQueue", "FolderID_FolderPermission",
          "id_isfile_index", "name_directory_isfile_index_LocalItem",
          "name_directory_isfile_index_STask", "fileid_isfile_op_id_index_SiteTask",
          "id_isfile_index_HistoryItem"}) {
      // SQLite keeps index names unique within a database, so no table is named. Among these are
      // indexes made by Update_104, Update_107 and Update_111, which an upgrade from an older
      // version has just created.
      Exec(tlConfig, std::string("DROP INDEX IF EXISTS ") + index);
    }
    const std::pair<TTableList, const char*> indexes[] = {
        {tlSFolder, "SFolder_SF_Status"},
        {tlSTask, "STask_ST_id"},
        {tlSTask, "STask_DT_id"},
        {tlSTask, "STask_SF_id"},
        {tlSTask, "STask_ST_Status"},
        {tlSTask, "STask_ST_Name_ST_Directory"},
        {tlDTask, "DTask_DT_Status"},
        {tlDTask, "DTask_DT_Name_DT_Directory"},
        {tlSegmentOk, "SegmentOk_DT_id"},
        {tlSHistory, "SHistoryTask_ST_id"},
        {tlConfig, "Config_Key"},
        {tlLocalItem, "LocalItem_LI_Name_LI_Directory"},
        {tlSyncQueue, "SyncQueue_SQ_Action"},
        {tlSyncQueue, "SyncQueue_SQ_FirstAction"},
        {tlSyncQueue, "SyncQueue_SQ_Source"},
        {tlSyncQueue, "SyncQueue_SQ_Time"},
        {tlSyncQueue, "SyncQueue_SQ_Name_SQ_Directory"},
        {tlSiteTask, "SiteTask_SiteTask_ID"},
        {tlSiteTask, "SiteTask_SiteTask_Checked"},
        {tlSiteTask, "SiteTask_SiteTask_FileId"},
        {tlHistoryItem, "HistoryItem_HI_IsFile"},
        {tlFileUploadInfo, "FileUploadInfo_FUI_DTaskID"},
        {tlFileUploadInfo, "FileUploadInfo_FUI_ParentID_FUI_UpdateFileName"}};
    for (const auto& [kind, index] : indexes) Exec(kind, CreateIndexSql(kind, index));
    if (added) WriteVersion("123");
    return added;
  });
}

bool TSQLiteDB::Update_124() {
  return Step("Update_124", [&] {
    // Both columns are tried before either result is tested, so a failure of the first does not
    // keep the second from being tried.
    const bool modified = AddColumnIfMissing(tlDTask, DTaskTable().Modified, "SMALLINT(1)", "0");
    const bool md5 = AddColumnIfMissing(tlDTask, DTaskTable().Md5, "TEXT");
    if (!modified || !md5) return false;
    WriteVersion("124");
    return true;
  });
}

// The rows of the table are dropped, not copied. A database below 1.2.5 can pass through here
// twice in one upgrade, the second time with the table just made.
bool TSQLiteDB::RecreateFolderPermission(const char* context, const char* version) {
  return Step(context, [&] {
    Exec(tlFolderPermission, "DROP TABLE IF EXISTS " + TableName(tlFolderPermission));
    CreateFolderPermissionTable();
    WriteVersion(version);
    return true;
  });
}

bool TSQLiteDB::Update_125() {
  return RecreateFolderPermission("Update_125", "125");
}

bool TSQLiteDB::Update_126() {
  return RecreateFolderPermission("Update_126", "126");
}

bool TSQLiteDB::Update_129() {
  return Step("Update_129", [&] {
    if (!AddColumnIfMissing(tlSegmentOk, SegmentOkTable().FileName, "TEXT COLLATE UNICODE")) {
      return false;
    }
    WriteVersion("129");
    return true;
  });
}

bool TSQLiteDB::Update_1212() {
  return Step("Update_1212", [&] {
    const auto& t = DTaskTable();
    AddColumnIfMissing(tlDTask, t.UploadId, "BIGINT");
    // Gives every task its own id as upload id, so a task with id 42 is found under 42 by lookups
    // through UploadId. This also overwrites values in a column that was already there.
    if (!Exec(tlDTask, "UPDATE " + t.GetTableName() + " Set " + t.UploadId + " = " + t.Id)) {
      return false;
    }
    WriteVersion("1.2.12");
    return true;
  });
}

// Writes no version itself; UpdateDB stores the running version after the last step.
bool TSQLiteDB::Update_1214() {
  return Step("Update_1214",
              [&] { return AddColumnIfMissing(tlSFolder, SFolderTable().UpdateHash, "TEXT"); });
}

void TSQLiteDB::RunLegacySteps(const TProgramVersion& oldVersion, const TProgramVersion& running) {
  static const TLegacyStep kSteps[] = {
      {"103", &TSQLiteDB::Update_103},     {"104", &TSQLiteDB::Update_104},
      {"106", &TSQLiteDB::Update_106},     {"107", &TSQLiteDB::Update_107},
      {"108", &TSQLiteDB::Update_108},     {"110", &TSQLiteDB::Update_110},
      {"111", &TSQLiteDB::Update_111},     {"115", &TSQLiteDB::Update_115},
      {"116", &TSQLiteDB::Update_116},     {"123", &TSQLiteDB::Update_123},
      {"124", &TSQLiteDB::Update_124},     {"125", &TSQLiteDB::Update_125},
      {"126", &TSQLiteDB::Update_126},     {"129", &TSQLiteDB::Update_129},
      {"1.2.12", &TSQLiteDB::Update_1212}, {"1.2.14", &TSQLiteDB::Update_1214}};
  // A step runs when its threshold is above the old version and not above the running one: from
  // 1.0.8 to 1.2.3 these are 110, 111, 115, 116 and 123. The order matters, as later steps change
  // tables and indexes that earlier ones make.
  for (const TLegacyStep& step : kSteps) {
    const TProgramVersion threshold = Threshold(step);
    if (TMyProc::CompareVersion(running, threshold, false) >= 0 &&
        TMyProc::CompareVersion(oldVersion, threshold, false) < 0 && !(this->*step.step)()) {
      throw TEmptyException();
    }
  }
}

// The legacy steps share one transaction, so a step that fails undoes the ones before it too,
// including the versions they wrote on the way.
bool TSQLiteDB::UpdateDB(TProgramVersion& oldVersion) {
  try {
    const TProgramVersion running = gDesktop.Guarded().Version;
    if (TMyProc::CompareVersion(oldVersion, running, true) > 0) {
      // Written by a newer program: left as it is.
      LogText("Database version " + ThreePart(oldVersion) + " is newer than the program " +
              ThreePart(running) + "; not upgraded");
      return CheckAllTables();
    }
    BeginTransaction("TSQLiteDB.UpdateDB", tlConfig, TSQLBeginTransactionType::btGlobal);
    try {
      RunLegacySteps(oldVersion, running);
      // Written even when no step ran, and replaces what the last step stored: after Update_129
      // the entry says 129, and now it gives the running version.
      WriteVersion(ThreePart(running));
      if (!EndTransaction("TSQLiteDB.UpdateDB", tlConfig)) return false;
    } catch (...) {
      LogCurrentException("TSQLiteDB.UpdateDB(1)");
      CancelTransaction(tlConfig);
      return false;
    }
    // Starts after the legacy transaction has ended, because the updater opens a transaction for
    // each of its steps. It goes by db_version, so it also runs when the program version has not
    // changed.
    return TDBUpdater(*this).CheckDBUpdate();
  } catch (...) {
    LogCurrentException("TSQLiteDB.UpdateDB");
    return false;
  }
}

bool TSQLiteDB::Update_DTaskTable() {
  return Step("Update_DTaskTable", [&] {
    const auto& t = DTaskTable();
    // The default is part of the type text here, so no separate default is passed and AddField
    // adds no second DEFAULT clause.
    const std::pair<const std::string*, const char*> columns[] = {
        {&t.ListPos, "BIGINT DEFAULT 0"},
        {&t.URLType, "SMALLINT(255) DEFAULT 0"},
        {&t.FromCorvane, "SMALLINT(1) DEFAULT 0"},
        {&t.User, "TEXT COLLATE UNICODE DEFAULT ''"}};
    for (const auto& [name, type] : columns) {
      if (!AddColumnIfMissing(tlDTask, *name, type)) {
        throw TDBException(*name + ": " + type);
      }
    }
    return true;
  });
}

// Runs without Step, so an exception passed on from here reaches DoCheckUpdate, which rolls the
// step back.
bool TSQLiteDB::Update_GetDirItems() {
  return CreateMyItemTables();
}

// The listings were keyed by id alone, which refused a file and a folder of
// one id: each is made again keyed by id and kind, its rows kept.
bool TSQLiteDB::Update_ListingKeys() {
  return Step("Update_ListingKeys", [&] {
    for (const TTableList kind : {tlFiles, tlFavourites, tlRecycled, tlSearched, tlGetDirItems}) {
      const std::string name = TableName(kind);
      const int keyColumns = GetConnection(kind)->ExecInt(
          "SELECT count(*) FROM pragma_table_info(" + PrepareStr(name) + ") WHERE pk > 0");
      // One key column marks the old layout. Zero means the table is missing or has no key, and
      // more than one that it is already keyed by several columns, so repeating the step leaves it
      // alone.
      if (keyColumns != 1) continue;
      const std::string old = name + "_old";
      const std::string columns = MyItemsTable(kind).GetFieldList();
      ExecOrRaise(kind, "ALTER TABLE " + name + " RENAME TO " + old, "Unable to rename " + name);
      ExecOrRaise(kind, CreateTableSql(kind), "Unable to add " + name + " table to DB");
      // Columns are listed by name on both sides, so their order in the two tables may differ. OR
      // IGNORE skips a row that breaks a uniqueness rule of the new table instead of failing the
      // step.
      ExecOrRaise(
          kind,
          "INSERT OR IGNORE INTO " + name + " (" + columns + ") SELECT " + columns + " FROM " + old,
          "Unable to copy " + name);
      // The old table's indexes go with it and are made again for the new one.
      ExecOrRaise(kind, "DROP TABLE " + old, "Unable to drop " + old);
      for (const auto& sql : CreateIndexSql(kind)) {
        ExecOrRaise(kind, sql, "Unable to add " + name + " table's index to DB");
      }
    }
    return true;
  });
}

bool TSQLiteDB::Update_STaskTable_IdxParentID() {
  return Step("Update_STaskTable_IdxParentID",
              [&] { return Exec(tlSTask, CreateIndexSql(tlSTask, "STask_ST_ParentId")); });
}

bool TSQLiteDB::Update_STaskTable_ErrorType() {
  return Step("Update_STaskTable_ErrorType", [&] {
    // A column that is already there counts as success, so the step can be repeated; rows from
    // before it get 0.
    return AddColumnIfMissing(tlSTask, STaskTable().ErrorType, "SMALLINT(255)", "0");
  });
}

bool TSQLiteDB::Update_STaskTable_Reanalyze() {
  return Step("Update_STaskTable_Reanalyze",
              [&] { return AddColumnIfMissing(tlSTask, STaskTable().Reanalyze, "INTEGER", "0"); });
}

bool TSQLiteDB::Update_HistoryTable_HasMembers() {
  return Step("Update_HistoryTable_HasMembers", [&] {
    AddColumnIfMissing(tlHistoryItem, HistoryItemTable().HasMembers, "SMALLINT(1)", "0");
    return AddColumnIfMissing(tlHistoryItem, HistoryItemTable().Access, "TEXT");
  });
}

}  // namespace vexil
