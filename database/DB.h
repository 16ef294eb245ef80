#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "database/DBTables.h"
#include "database/DTaskRows.h"
#include "database/LumoSqlBase.h"
#include "database/STaskRows.h"
#include "database/TableList.h"
#include "foundation/MyProcVersions.h"

namespace vexil {

class TLumoSqlConnectMgr;

// The per-user database: one object for the process that knows which file
// holds which table, hands out the connection of a table's file and offers
// what every subsystem needs of the database: named transactions, Config
// entries, quoting of SQL text, clearing and checking of tables, the schema
// and its upgrades. The row operations of the tables come from their own
// units, one base each.
class TSQLiteDB : public TSTaskRows, public TDTaskRows {
 public:
  explicit TSQLiteDB(const std::string& AName);
  ~TSQLiteDB();
  TSQLiteDB(const TSQLiteDB&) = delete;
  TSQLiteDB& operator=(const TSQLiteDB&) = delete;

  // The table description of a kind (nil for tlUnknown).
  TSQLTable* GetTable(TTableList ATable) const;
  // The file of a kind in the signed-in user's data folder; TExitException
  // once the application state is gone.
  std::string GetTableFileName(TTableList Table) const;
  std::shared_ptr<TLumoSqlConnectMgr> GetTableConnectMgr(TTableList Table) const;
  // The open connection of the kind's file, or TDBException.
  std::shared_ptr<TLumoSqlBase> GetConnection(TTableList Table) const;

  void BeginTransaction(TTableList Table, TSQLBeginTransactionType ATransactionType);
  void BeginTransaction(const std::string& AMethodName, TTableList Table,
                        TSQLBeginTransactionType ATransactionType);
  bool EndTransaction(TTableList Table);
  bool EndTransaction(const std::string& AMethodName, TTableList Table);
  bool CancelTransaction(TTableList Table);

  // The value of a Config entry read as a version (the zero version when
  // missing or not a version).
  TProgramVersion GetConfigValue(const std::string& AKey);
  bool SetConfigValue(const std::string& AKey, const std::string& AValue);
  bool ConfigKeyExists(const std::string& AKey);

  // A text as an SQL literal: apostrophes doubled, enclosed in apostrophes.
  // TDBException for a text with NUL or invalid UTF-8.
  static std::string PrepareStr(std::string_view str);
  static std::string PassStr(const std::string& str) { return str; }
  // A LIKE operand matching `literal` as it stands followed by `wildcards`
  // ("%" and "_" in `literal` match only themselves), with its ESCAPE clause.
  static std::string PrepareLikeStr(std::string_view literal, std::string_view wildcards);

  // Installs (or with an empty handler removes) the error handler of both files.
  void SetDBErrorHandler(const TOnErrorEvent& OnErrorProc);

  // Deletes the rows of a kind that nothing refers to, or all of them; for
  // the sync queue with AddOnID > 0 only that row. False when a statement failed.
  bool ClearTable(TTableList ATable, std::int64_t AddOnID);
  bool ClearAllTables(TTableList Table);
  void Compress(TTableList Table);

  // Opens the files in WAL mode and checks Config.
  bool InitDB();
  void DeleteOldDBFiles(const std::string&) {}
  bool CheckTable(TTableList ATable);
  bool CheckTables(const TTableSet& ATables);
  bool CheckAllTables();

  // The schema (both files).
  void CreateDB();
  bool CreateSyncQueueTable();
  bool CreateQueueTables();
  bool CreateFileUploadInfoTable();
  void CreateFolderPermissionTable();
  void CreateCancelQueue();
  bool CreateMyItemTables();
  // The statement that creates a kind's table with its first `columns`
  // columns (all when negative), and those that create its indexes.
  std::string CreateTableSql(TTableList kind, int columns = -1) const;
  std::vector<std::string> CreateIndexSql(TTableList kind) const;
  std::string CreateIndexSql(TTableList kind, const std::string& indexName) const;

  // Upgrades of older databases.
  bool UpdateDB(TProgramVersion& oldVersion);
  bool AddField(TTableList ATable, const std::string& FieldName, const std::string& FieldType,
                const std::string& FieldDefault);
  bool DeleteField(TTableList ATable, const std::string& FieldName);
  bool Update_DTaskTable();
  bool Update_GetDirItems();
  bool Update_STaskTable_IdxParentID();
  bool Update_STaskTable_ErrorType();
  bool Update_STaskTable_Reanalyze();
  bool Update_HistoryTable_HasMembers();

  // Lookups.
  bool CheckQItems(TTableList ATable, std::int64_t ParentID, std::int64_t ID, bool IsFile);
  static TTableList GetDirTable(std::int64_t ADirID);
  // The statement of the sync-history lookup, whose rows the sync-history
  // row reader turns into objects: a page of the sync history (Start < Stop: rows Start to Stop -
  // 1), or the entry of one item. TDBException for a sort column the table lacks.
  std::string SHistoryQuery(int Start, int Stop, bool IsDescSort, const std::string& OrderByColumn,
                            std::int64_t Id) const;

  TConfigTable& ConfigTable() const { return *FConfigTable; }
  TSFolderTable& SFolderTable() const { return *FSFolderTable; }
  TSTaskTable& STaskTable() const { return *FSTaskTable; }
  TDTaskTable& DTaskTable() const { return *FDTaskTable; }
  TSegmentOkTable& SegmentOkTable() const { return *FSegmentOkTable; }
  TSHistoryTable& SHistoryTable() const { return *FSHistoryTable; }
  TLocalItemTable& LocalItemTable() const { return *FLocalItemTable; }
  TSyncQueueTable& SyncQueueTable() const { return *FSyncQueueTable; }
  TSiteTaskTable& SiteTaskTable() const { return *FSiteTaskTable; }
  THistoryItemTable& HistoryItemTable() const { return *FHistoryItemTable; }
  TFileUploadInfoTable& FileUploadInfoTable() const { return *FFileUploadInfoTable; }
  TFolderPermissionTable& FolderPermissionTable() const { return *FFolderPermission; }
  TDeleteQueueTable& DeleteQueueTable() const { return *FDeleteQueueTable; }
  TMoveQueueTable& MoveQueueTable() const { return *FMoveQueueTable; }
  TCancelQueueTable& CancelQueueTable() const { return *FCancelQueueTable; }
  TMyItemsTable& MyItemsTable(TTableList kind) const;

  bool CreatedNew = false;

 private:
  // Runs `body` in a transaction on the kind's file that ends (commits what
  // was done) whatever happens.
  template <class F>
  void WithTransaction(TTableList kind, TSQLBeginTransactionType type, F&& body) {
    BeginTransaction(kind, type);
    try {
      body();
    } catch (...) {
      EndTransaction(kind);
      throw;
    }
    EndTransaction(kind);
  }
  // Runs a statement on the kind's connection.
  bool Exec(TTableList kind, const std::string& sql);
  void CreateTableWithIndexes(TTableList kind);
  // Creates a table and its indexes, raising "Unable to add ..." on failure.
  void CreateTableOrRaise(TTableList kind);
  // The legacy stage of UpdateDB: the steps newer than `oldVersion`.
  void RunLegacySteps(const TProgramVersion& oldVersion, const TProgramVersion& running);
  // SetConfigValue("version", ...) or TDBException.
  void WriteVersion(const std::string& version);
  // Adds a column unless the table has it already; raises "Unable to add
  // field ..." when the statement fails.
  void AddColumn(TTableList kind, const std::string& name, const std::string& type,
                 const std::string& defaultValue = "");
  bool AddColumnIfMissing(TTableList kind, const std::string& name, const std::string& type,
                          const std::string& defaultValue = "");
  bool HasColumn(TTableList kind, const std::string& name);
  // Runs a statement, raising `failure` when it fails.
  void ExecOrRaise(TTableList kind, const std::string& sql, const std::string& failure);
  // Runs a step body; its own failure is logged under its name and gives false.
  template <class F>
  bool Step(const char* context, F&& body);
  // Drops and makes FolderPermission again, then writes "version".
  bool RecreateFolderPermission(const char* context, const char* version);
  bool Update_103();
  bool Update_104();
  bool Update_106();
  bool Update_107();
  bool Update_108();
  bool Update_110();
  bool Update_111();
  bool Update_115();
  bool Update_116();
  bool Update_123();
  bool Update_124();
  bool Update_125();
  bool Update_126();
  bool Update_129();
  bool Update_1212();
  bool Update_1214();

  std::unique_ptr<TConfigTable> FConfigTable;
  std::unique_ptr<TSFolderTable> FSFolderTable;
  std::unique_ptr<TSTaskTable> FSTaskTable;
  std::unique_ptr<TSegmentOkTable> FSegmentOkTable;
  std::unique_ptr<TSHistoryTable> FSHistoryTable;
  std::unique_ptr<TLocalItemTable> FLocalItemTable;
  std::unique_ptr<TSyncQueueTable> FSyncQueueTable;
  std::unique_ptr<TSiteTaskTable> FSiteTaskTable;
  std::unique_ptr<THistoryItemTable> FHistoryItemTable;
  std::unique_ptr<TFileUploadInfoTable> FFileUploadInfoTable;
  std::unique_ptr<TFolderPermissionTable> FFolderPermission;
  std::unique_ptr<TDeleteQueueTable> FDeleteQueueTable;
  std::unique_ptr<TMoveQueueTable> FMoveQueueTable;
  std::unique_ptr<TCancelQueueTable> FCancelQueueTable;
  std::unique_ptr<TFilesTable> FFiles;
  std::unique_ptr<TFavouritesTable> FFavourites;
  std::unique_ptr<TRecycledTable> FRecycled;
  std::unique_ptr<TSearchedTable> FSearched;
  std::unique_ptr<TGetDirItemsTable> FGetDirItems;
  std::unique_ptr<TDTaskTable> FDTaskTable;
  std::array<TSQLTable*, kTableKindCount> FTables{};
};

// The process's database; TDBException "_GlobalDB = Nil" before it exists.
// The reference keeps the object alive while the caller uses it.
std::shared_ptr<TSQLiteDB> GlobalDB();
// Makes the database object for the path of "sync.db" unless it exists.
void CreateGlobalDB(const std::string& AName);
// Drops the process's reference to it.
void FreeGlobalDB();

}  // namespace vexil
