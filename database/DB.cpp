/*
 * Opens the way from a table kind to the SQLite connection that holds it, and builds the shared
 * services of the database on that: transactions, Config entries, SQL quoting, clearing and
 * checking. A kind leads through GetTable to its description and through GetTableFileName to a
 * path, whose connection GetConnection returns only when it is active. The kind therefore selects
 * a file, and the SQL text names the table. One process-wide object is held behind a mutex.
 * CreateGlobalDB must run before GlobalDB is used, and FreeGlobalDB drops that reference again.
 */
#include "database/DB.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "database/LumoSqlConnectMgr.h"
#include "database/LumoSqlTable.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "platform/Utf8.h"

namespace vexil {
namespace {

// Guards the pointer below, not the database it points to. Callers copy the shared_ptr under the
// lock and work on the copy after releasing it.
std::mutex gGlobalDBMutex;
std::shared_ptr<TSQLiteDB> gGlobalDB;

void LogDbg(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddDbgText(text);
}

}  // namespace

// The row bases receive *this before any member of this class exists, so their constructors may
// keep the reference but must not use the tables through it. The table descriptions likewise get a
// pointer back to this object, which is why they are made in the body.
TSQLiteDB::TSQLiteDB(const std::string& AName)
    : TSTaskRows(*this), TDTaskRows(*this), TDTaskLookups(*this), TSyncQueueRows(*this) {
  LogDbg("Create DB: " + AName);
  try {
    CreatedNew = !std::filesystem::is_regular_file(AName);
  } catch (...) {
    // When the file system cannot answer, the database counts as an existing one.
    CreatedNew = false;
    LogCurrentException("TSQLiteDB.Create");
  }
  FConfigTable = std::make_unique<TConfigTable>(this);
  FSFolderTable = std::make_unique<TSFolderTable>(this);
  FSTaskTable = std::make_unique<TSTaskTable>(this);
  FDTaskTable = std::make_unique<TDTaskTable>(this);
  FSegmentOkTable = std::make_unique<TSegmentOkTable>(this);
  FSHistoryTable = std::make_unique<TSHistoryTable>(this);
  FLocalItemTable = std::make_unique<TLocalItemTable>(this);
  FSyncQueueTable = std::make_unique<TSyncQueueTable>(this);
  FSiteTaskTable = std::make_unique<TSiteTaskTable>(this);
  FHistoryItemTable = std::make_unique<THistoryItemTable>(this);
  FFileUploadInfoTable = std::make_unique<TFileUploadInfoTable>(this);
  FFolderPermission = std::make_unique<TFolderPermissionTable>(this);
  FDeleteQueueTable = std::make_unique<TDeleteQueueTable>(this);
  FMoveQueueTable = std::make_unique<TMoveQueueTable>(this);
  FCancelQueueTable = std::make_unique<TCancelQueueTable>(this);
  FFiles = std::make_unique<TFilesTable>(this);
  FFavourites = std::make_unique<TFavouritesTable>(this);
  FRecycled = std::make_unique<TRecycledTable>(this);
  FSearched = std::make_unique<TSearchedTable>(this);
  FGetDirItems = std::make_unique<TGetDirItemsTable>(this);
  // FTables holds plain pointers for lookup by kind, while the unique_ptr members own the objects.
  // A new table needs an entry here as well as its member, otherwise its slot stays null and
  // CheckTable answers false for it. Each TableType() must be below kTableKindCount, the length of
  // the array.
  for (TSQLTable* table : std::initializer_list<TSQLTable*>{FConfigTable.get(),
                                                            FSFolderTable.get(),
                                                            FSTaskTable.get(),
                                                            FDTaskTable.get(),
                                                            FSegmentOkTable.get(),
                                                            FSHistoryTable.get(),
                                                            FLocalItemTable.get(),
                                                            FSyncQueueTable.get(),
                                                            FSiteTaskTable.get(),
                                                            FHistoryItemTable.get(),
                                                            FFileUploadInfoTable.get(),
                                                            FFolderPermission.get(),
                                                            FDeleteQueueTable.get(),
                                                            FMoveQueueTable.get(),
                                                            FCancelQueueTable.get(),
                                                            FFiles.get(),
                                                            FFavourites.get(),
                                                            FRecycled.get(),
                                                            FSearched.get(),
                                                            FGetDirItems.get()}) {
    FTables[static_cast<size_t>(table->TableType())] = table;
  }
}

TSQLiteDB::~TSQLiteDB() = default;

TSQLTable* TSQLiteDB::GetTable(TTableList ATable) const {
  const auto index = static_cast<size_t>(ATable);
  return index < FTables.size() ? FTables[index] : nullptr;
}

TMyItemsTable& TSQLiteDB::MyItemsTable(TTableList kind) const {
  // A dynamic_cast of null gives null, so a kind without a description and a kind of another table
  // type both end in the same exception.
  auto* table = dynamic_cast<TMyItemsTable*>(GetTable(kind));
  if (!table) throw TDBException("No listing table: " + TableName(kind));
  return *table;
}

// The path is worked out anew on each call from the desktop's current user folder, so nothing here
// remembers the folder of an earlier call.
std::string TSQLiteDB::GetTableFileName(TTableList Table) const {
  const TDesktop* desktop = gDesktop.Get();
  if (!desktop) throw TExitException();
  return TMyProc::ToPath(desktop->Path.myUserDir, TableFileName(Table));
}

std::shared_ptr<TLumoSqlConnectMgr> TSQLiteDB::GetTableConnectMgr(TTableList Table) const {
  return DBConnectMgr(GetTableFileName(Table));
}

// Never returns null: a missing manager, a missing connection and an inactive one all raise
// TDBException. That is why the callers in this class use the result without testing it.
std::shared_ptr<TLumoSqlBase> TSQLiteDB::GetConnection(TTableList Table) const {
  const std::string path = GetTableFileName(Table);
  auto mgr = DBConnectMgr(path);
  if (!mgr) throw TDBException("SLDB for \"" + path + "\" = nil");
  auto connection = mgr->GetDefaultConnection();
  if (!connection || !connection->IsActive()) {
    throw TDBException("SLDB.Active for \"" + path + "\" = False");
  }
  return connection;
}

// `kind` only picks the connection. The statement must name tables that this connection can reach.
bool TSQLiteDB::Exec(TTableList kind, const RowSql::TBoundSql& sql) {
  return RowSql::Exec(*GetConnection(kind), sql);
}

// The transaction belongs to the whole connection, so it also covers other kinds kept in the same
// file. Begin and end must be given kinds that lead to the same connection.
void TSQLiteDB::BeginTransaction(TTableList Table, TSQLBeginTransactionType ATransactionType) {
  GetConnection(Table)->BeginTransaction(ATransactionType);
}

void TSQLiteDB::BeginTransaction(const std::string& AMethodName, TTableList Table,
                                 TSQLBeginTransactionType ATransactionType) {
  GetConnection(Table)->BeginTransaction(AMethodName, ATransactionType);
}

bool TSQLiteDB::EndTransaction(TTableList Table) {
  return GetConnection(Table)->EndTransaction();
}

bool TSQLiteDB::EndTransaction(const std::string& AMethodName, TTableList Table) {
  return GetConnection(Table)->EndTransaction(AMethodName);
}

bool TSQLiteDB::CancelTransaction(TTableList Table) {
  return GetConnection(Table)->CancelTransaction();
}

// Works in three steps: yield the transactions of each open connection, run the wait, then resume
// in reverse order. Work done before the wait can no longer be rolled back by a later
// CancelTransaction, because yielding commits it.
void TSQLiteDB::WaitOutsideTransactions(const std::function<void()>& wait) {
  std::vector<std::pair<std::shared_ptr<TLumoSqlBase>, TLumoSqlBase::TYielded>> yielded;
  // These two kinds stand for the two database files.
  for (const TTableList kind : {TTableList::tlConfig, TTableList::tlSyncQueue}) {
    std::shared_ptr<TLumoSqlBase> connection;
    try {
      connection = GetConnection(kind);
    } catch (const TDBException&) {
      continue;  // not open: no transaction on it
    }
    // Both kinds may lead to one connection. It must be yielded only once, since each entry in the
    // list is resumed once.
    bool seen = false;
    for (const auto& entry : yielded) seen = seen || entry.first == connection;
    if (!seen) yielded.emplace_back(connection, connection->YieldTransaction());
  }
  // An exception from the wait is held back until every yielded connection has been resumed.
  // Otherwise the caller would unwind with its transactions missing and its later EndTransaction
  // calls would not match.
  std::exception_ptr failure;
  try {
    wait();
  } catch (...) {
    failure = std::current_exception();
  }
  bool committed = true;
  for (auto it = yielded.rbegin(); it != yielded.rend(); ++it) {
    it->first->ResumeTransaction(it->second);
    // The flag is read only after ResumeTransaction, and one false among the connections keeps the
    // total false.
    committed = committed && it->second.committed;
  }
  // A failure of the wait itself takes precedence, so a failed commit is reported only when the
  // wait succeeded.
  if (failure) std::rethrow_exception(failure);
  if (!committed) throw TDBException("The work done before a wait was not committed");
}

TProgramVersion TSQLiteDB::GetConfigValue(const std::string& AKey) {
  TProgramVersion version;
  try {
    std::unique_ptr<TLumoSqlTable> rows;
    const auto& config = ConfigTable();
    if (GetConnection(TTableList::tlConfig)
            ->ExecSQL("SELECT " + config.Value + " FROM " + config.GetTableName() + " WHERE " +
                          config.Key + " = " + PrepareStr(AKey),
                      rows)) {
      // A true answer from ExecSQL means the first row is already current, so it is read before
      // NextRecord moves on. If several rows matched, the last would win.
      do {
        version = TMyProc::StrToVersion(rows->ReadStr(0), true);
      } while (rows->NextRecord());
    }
  } catch (...) {
    LogCurrentException("TSQLiteDB.GetConfigValue");
  }
  return version;
}

// False means either that there is no such key or that the lookup failed, the latter being logged.
bool TSQLiteDB::ConfigKeyExists(const std::string& AKey) {
  try {
    std::unique_ptr<TLumoSqlTable> rows;
    const auto& config = ConfigTable();
    return GetConnection(TTableList::tlConfig)
        ->ExecSQL("SELECT " + config.Key + " FROM " + config.GetTableName() + " WHERE " +
                      config.Key + " = " + PrepareStr(AKey),
                  rows);
  } catch (...) {
    LogCurrentException("ConfigKeyExists");
    return false;
  }
}

bool TSQLiteDB::SetConfigValue(const std::string& AKey, const std::string& AValue) {
  try {
    const auto& config = ConfigTable();
    const std::string table = config.GetTableName();
    // The key is matched exactly: "_" or a case change must not reach another entry.
    const std::string sql =
        ConfigKeyExists(AKey)
            ? "UPDATE " + table + " SET " + config.Value + " = " + PrepareStr(AValue) + " WHERE " +
                  config.Key + " = " + PrepareStr(AKey) + ";"
            : "INSERT INTO " + table + "(" + config.Key + "," + config.Value + ") values( " +
                  PrepareStr(AKey) + "," + PrepareStr(AValue) + ");";
    // The statement is passed as finished text, so the key and the value both depend on the
    // quoting by PrepareStr above.
    return Exec(TTableList::tlConfig, sql);
  } catch (...) {
    LogCurrentException("TSQLiteDB.SetConfigValue");
    return false;
  }
}

void TSQLiteDB::CheckSqlText(std::string_view str) {
  // NUL needs its own test because it is valid UTF-8, yet SQLite ends a statement's text at the
  // first NUL and would see only part of it.
  if (str.find('\0') != std::string_view::npos) {
    throw TDBException("Text with a NUL character cannot enter SQL");
  }
  if (!IsValidUtf8(str)) throw TDBException("Text that is not UTF-8 cannot enter SQL");
}

// For example, O'Neil becomes 'O''Neil' and an empty text becomes ''. Backslashes stay as they
// are, since SQLite gives them no meaning inside a literal.
std::string TSQLiteDB::PrepareStr(std::string_view str) {
  CheckSqlText(str);
  std::string out = "'";
  for (const char c : str) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string TSQLiteDB::PrepareLikeStr(std::string_view literal, std::string_view wildcards) {
  std::string pattern;
  for (const char c : literal) {
    // The escape character must be escaped too, or a backslash in the literal would act on the
    // character after it. With literal a_b and wildcards % the result is 'a\_b%' ESCAPE '\'. The
    // wildcards are added after this loop so that they keep their meaning, and PrepareStr then
    // doubles the apostrophes.
    if (c == '\\' || c == '%' || c == '_') pattern += '\\';
    pattern += c;
  }
  pattern += wildcards;
  return PrepareStr(pattern) + " ESCAPE '\\'";
}

// Needs both files open, as GetConnection raises otherwise. Config is set first, so it already has
// the new handler if the second lookup raises.
void TSQLiteDB::SetDBErrorHandler(const TOnErrorEvent& OnErrorProc) {
  GetConnection(TTableList::tlConfig)->SetOnError(OnErrorProc);
  GetConnection(TTableList::tlSyncQueue)->SetOnError(OnErrorProc);
}

// The kinds that depend on others form a chain: tlSTask is checked against the folder table,
// tlDTask against what is left in STask, and tlSegmentOk against what is left in DTask. Clearing
// them in that order removes a whole chain of orphans in one pass. The statement runs on ATable's
// connection, so the tables in its subqueries must be reachable there.
bool TSQLiteDB::ClearTable(TTableList ATable, std::int64_t AddOnID) {
  try {
    using enum TTableList;
    const std::string table = TableName(ATable);
    const auto& folder = SFolderTable();
    const auto& task = STaskTable();
    const auto& transfer = DTaskTable();
    std::string sql;
    switch (ATable) {
      case tlSTask:
        sql = "Delete FROM " + table + " WHERE " + task.SFolderId + " NOT IN (SELECT " + folder.Id +
              " FROM " + folder.GetTableName() + ")";
        break;
      case tlDTask:
        // transfer.Id names the column in both tables. The <> 0 test leaves out tasks without a
        // transfer and also nulls; a single null in a NOT IN list would keep any row from being
        // deleted.
        sql = "Delete FROM " + table + " WHERE " + transfer.Id + " NOT IN (SELECT DISTINCT " +
              transfer.Id + " FROM " + task.GetTableName() + " WHERE " + transfer.Id + " <> 0 )";
        break;
      case tlSegmentOk:
        sql = "Delete FROM " + table + " WHERE " + SegmentOkTable().Id + " NOT IN (SELECT " +
              transfer.Id + " FROM " + transfer.GetTableName() + ")";
        break;
      case tlFolderPermission:
        // A row stays only while STask has a folder with its id. With FolderID 7, a task with id 7
        // and IsFile 0 keeps it, but a file with id 7 does not.
        sql = "delete from " + table + " where not exists (select " + task.Id + " from " +
              task.GetTableName() + " where (" + task.Id + "=" + table + "." +
              FolderPermissionTable().FolderID + ") and (" + task.IsFile + "=0))";
        break;
      case tlSyncQueue:
        sql = "Delete from " + table;
        // Zero or a negative AddOnID adds no condition, so the whole queue is emptied.
        if (AddOnID > 0) sql += " where " + SyncQueueTable().id + "=" + std::to_string(AddOnID);
        break;
      case tlLocalItem:
      case tlSiteTask:
      case tlHistoryItem:
      case tlFileUploadInfo:
      case tlDeleteQueue:
      case tlMoveQueue:
      case tlCancelQueue:
        sql = "Delete FROM " + table;
        break;
      case tlFiles:
      case tlFavourites:
      case tlRecycled:
      case tlSearched:
      case tlGetDirItems:
        sql = "Delete from " + table;
        break;
      default:
        // Kinds not listed above, tlConfig among them, are left untouched and still count as
        // success.
        return true;
    }
    return Exec(ATable, sql);
  } catch (...) {
    LogCurrentException("TSQLiteDB.ClearTable");
    return false;
  }
}

// ClearAll is not told the kind, which serves only to find the connection. Unlike ClearTable, this
// lets the exception of an unavailable connection through to the caller.
bool TSQLiteDB::ClearAllTables(TTableList Table) {
  return GetConnection(Table)->ClearAll();
}

void TSQLiteDB::Compress(TTableList Table) {
  GetConnection(Table)->Compress();
}

// Both connections must be open already. Config is the only table checked here; the others need
// CheckTables or CheckAllTables.
bool TSQLiteDB::InitDB() {
  try {
    GetConnection(TTableList::tlConfig)->SetJournalModeType(TSQLJournalModeType::ttWAL);
    GetConnection(TTableList::tlSyncQueue)->SetJournalModeType(TSQLJournalModeType::ttWAL);
    return CheckTables({TTableList::tlConfig});
  } catch (...) {
    LogCurrentException("TSQLiteDB.InitDB");
    return false;
  }
}

bool TSQLiteDB::CheckTable(TTableList ATable) {
  TSQLTable* table = GetTable(ATable);
  return table && table->CheckTable();
}

bool TSQLiteDB::CheckTables(const TTableSet& ATables) {
  // Walks the full list of kinds instead of the set, so tables are checked in the list's order
  // whatever the set holds. The first failure ends the check, and an empty set gives true.
  for (const TTableList kind : AllTableKinds()) {
    if (ATables.Contains(kind) && !CheckTable(kind)) return false;
  }
  return true;
}

bool TSQLiteDB::CheckAllTables() {
  for (const TTableList kind : AllTableKinds()) {
    if (!CheckTable(kind)) return false;
  }
  return true;
}

// Zero in ID or ParentID means no filter on that column, and IsFile counts only together with an
// ID. ID 12, IsFile true and ParentID 5 ask for file id 12, file flag -1 and parent 5, while two
// zeros ask whether the queue holds any row.
bool TSQLiteDB::CheckQItems(TTableList ATable, std::int64_t ParentID, std::int64_t ID,
                            bool IsFile) {
  const auto* queue = dynamic_cast<const TQueueTable*>(GetTable(ATable));
  if (!queue) throw TDBException("No queue table: " + TableName(ATable));
  std::string condition;
  if (ID != 0) {
    // The queue tables store true as -1, so comparing with 1 would find nothing.
    condition = queue->FileID + " = " + std::to_string(ID) + " AND " + queue->IsFile + " = " +
                (IsFile ? "-1" : "0");
  }
  if (ParentID != 0) {
    if (!condition.empty()) condition += " AND ";
    condition += queue->ParentDirID + " = " + std::to_string(ParentID);
  }
  std::string sql = "SELECT COUNT(*) FROM " + queue->GetTableName();
  if (!condition.empty()) sql += " WHERE " + condition;
  return GetConnection(ATable)->ExecInt(sql) > 0;
}

// Only these three negative ids have tables of their own. Any other id, including 0 and -1, is
// looked up in tlFiles.
TTableList TSQLiteDB::GetDirTable(std::int64_t ADirID) {
  switch (ADirID) {
    case -4:
      return TTableList::tlSearched;
    case -3:
      return TTableList::tlFavourites;
    case -2:
      return TTableList::tlRecycled;
    default:
      return TTableList::tlFiles;
  }
}

void WaitOutsideTransactions(const std::function<void()>& wait) {
  std::shared_ptr<TSQLiteDB> db;
  {
    // The lock is released before the wait starts. Held any longer, it would block the awaited
    // thread as soon as that thread called GlobalDB, and neither could go on. The copied pointer
    // keeps the database alive meanwhile.
    std::lock_guard lock(gGlobalDBMutex);
    db = gGlobalDB;
  }
  if (db) return db->WaitOutsideTransactions(wait);
  wait();
}

std::shared_ptr<TSQLiteDB> GlobalDB() {
  std::lock_guard lock(gGlobalDBMutex);
  if (!gGlobalDB) throw TDBException("_GlobalDB = Nil");
  return gGlobalDB;
}

void CreateGlobalDB(const std::string& AName) {
  std::lock_guard lock(gGlobalDBMutex);
  // With a database already present, AName is ignored and only the slots are filled again. The
  // constructor runs under the lock, so it must not call GlobalDB, because std::mutex cannot be
  // locked twice by one thread.
  if (!gGlobalDB) gGlobalDB = std::make_shared<TSQLiteDB>(AName);
  // Synced items save themselves through the database of the moment.
  SetSyncTaskStoreGetter([] { return std::shared_ptr<ISyncTaskStore>(GlobalDB()); });
  // This and the next two handlers look up the database on each call instead of capturing it, so
  // they neither keep an old object alive nor write to it.
  SetLocalItemSaver([](const TLocalItem& item) {
    return CatchAndLog("TLocalItem.Save", false,
                       [&] { return GlobalDB()->AddItem(TTableList::tlLocalItem, &item); });
  });
  SetLocalItemUpdater([](const TLocalItem& item) {
    return CatchAndLog("TLocalItem.Save", false, [&] {
      // The item's present id also serves as the old id, so this path is for changes to other
      // fields, not to the id.
      return GlobalDB()->UpdateItem(TTableList::tlLocalItem, &item, item.id);
    });
  });
  SetLocalItemDeleter([](const TLocalItem& item) {
    CatchAndLog("TLocalItem.Delete", false, [&] {
      // The answer of DeleteItemById is dropped, as this slot returns nothing. The true below only
      // gives the body the same type as the fallback value.
      GlobalDB()->DeleteItemById(TTableList::tlLocalItem, item.id, item.isFile, 0);
      return true;
    });
  });
}

void FreeGlobalDB() {
  // Declared outside the locked block so that the database, if this was its last reference, is
  // destroyed after the mutex is free. Threads still holding a reference keep it alive until they
  // let go.
  std::shared_ptr<TSQLiteDB> old;
  {
    std::lock_guard lock(gGlobalDBMutex);
    old.swap(gGlobalDB);
    SetSyncTaskStoreGetter(nullptr);
    SetLocalItemSaver(nullptr);
    SetLocalItemUpdater(nullptr);
    SetLocalItemDeleter(nullptr);
  }
}

}  // namespace vexil
