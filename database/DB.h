#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "database/DBTables.h"
#include "database/DTaskLookups.h"
#include "database/DTaskRows.h"
#include "database/LumoSqlBase.h"
#include "database/STaskRows.h"
#include "database/SyncQueueRows.h"
#include "database/TableList.h"
#include "foundation/FileID.h"
#include "foundation/LocalItem.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcVersions.h"
#include "model/MyItem.h"
#include "model/SiteHistoryTask.h"
#include "model/SyncHistoryRow.h"

namespace vexil {

class TLumoSqlConnectMgr;
class TLumoSqlTable;

// How a row object is handed to its caller: a reference of a shared object,
// else the object itself.
template <class T>
using TRowRef =
    std::conditional_t<std::is_base_of_v<TSharedObject, T>, TOwnedRef<T>, std::unique_ptr<T>>;

// The per-user database: one object for the process that knows which file
// holds which table, hands out the connection of a table's file and offers
// what every subsystem needs of the database: named transactions, Config
// entries, quoting of SQL text, clearing and checking of tables, the schema
// and its upgrades. The row operations of the tables come from their own
// units, one base each.
class TSQLiteDB : public TSTaskRows,
                  public TDTaskRows,
                  public TDTaskLookups,
                  public TSyncQueueRows {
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
  // Runs `wait` (a wait for another thread, or for the main thread's
  // answer) with the calling thread's transactions on every connection
  // given up and begun again afterwards, so that the awaited thread never
  // waits for them. What was done before is committed then; a level that
  // did not commit raises TDBException after the wait.
  void WaitOutsideTransactions(const std::function<void()>& wait);

  // The value of a Config entry read as a version (the zero version when
  // missing or not a version).
  TProgramVersion GetConfigValue(const std::string& AKey);
  bool SetConfigValue(const std::string& AKey, const std::string& AValue);
  bool ConfigKeyExists(const std::string& AKey);

  // A text as an SQL literal: apostrophes doubled, enclosed in apostrophes.
  // TDBException for a text with NUL or invalid UTF-8.
  static std::string PrepareStr(std::string_view str);
  // Raises what PrepareStr raises for a text that cannot enter SQL.
  static void CheckSqlText(std::string_view str);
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
  bool Update_ListingKeys();

  // Lookups.
  bool CheckQItems(TTableList ATable, std::int64_t ParentID, std::int64_t ID, bool IsFile);
  static TTableList GetDirTable(std::int64_t ADirID);
  // The statement of the sync-history lookup, whose rows the sync-history
  // row reader turns into objects: a page of the sync history (Start < Stop: rows Start to Stop -
  // 1), or the entry of one item. TDBException for a sort column the table lacks.
  std::string SHistoryQuery(int Start, int Stop, bool IsDescSort, const std::string& OrderByColumn,
                            std::int64_t Id) const;

  // Server-history events (SiteTask). The name given is this computer's:
  // its events are skipped in any case, but for those of the operations in
  // AOwnGiven (the walks give them all the same).
  int SHTCount(const std::string& AExceptOfComputerName);
  std::unique_ptr<TSiteHistoryTask> GetSHTLast();
  std::unique_ptr<TSiteHistoryTask> GetSHTFirst(
      const std::string& AExceptOfComputerName,
      const TSiteHistoryTaskOperationSet& AExceptOfOperations,
      const TSiteHistoryTaskOperationSet& AOwnGiven = {});
  std::unique_ptr<TSiteHistoryTask> GetSHTNextOfID(
      std::int64_t Id, const std::string& AExceptOfComputerName,
      const TSiteHistoryTaskOperationSet& AExceptOfOperations,
      const TSiteHistoryTaskOperationSet& AOwnGiven = {});
  // The events of one item (files and folders number their ids apart, so
  // an item is its id and kind), of the operations given (all when empty),
  // between the two ids (both exclusive; 0 is no bound), in event order;
  // nil when none.
  std::unique_ptr<TMyOwnedList<TSiteHistoryTask>> GetSHTById(
      std::int64_t AFileId, bool AIsFile, const TSiteHistoryTaskOperationSet& AOperations,
      std::int64_t AFromID, std::int64_t AToID);
  // Every stored event of that id, of either kind.
  std::unique_ptr<TMyOwnedList<TSiteHistoryTask>> GetSHTById(std::int64_t AFileId);
  bool DeleteSHTDiapOfID(std::int64_t AFileID, bool AIsFile, std::int64_t AFromID,
                         std::int64_t AToID, const TSiteHistoryTaskOperationSet& AOperations,
                         bool ANotChekedOnly);
  // AID 0 sets every event of the item checked.
  bool SetSHTCheckedById(std::int64_t AFileId, bool AIsFile, std::int64_t AID);
  bool SetSHTNONCheckedAll();
  bool SetSHTNewOperation(TSiteHistoryTask* ATask, TSiteHistoryTaskOperation ANewOperation);
  bool SetSHTNewParentDirID(TSiteHistoryTask* ATask, std::int64_t ANewParentDirID);
  bool SetSHTNewSourceDirID(TSiteHistoryTask* ATask, std::int64_t ANewSourceDirID);

  // Cached descriptions of items named by history events (HistoryItem).
  // IsError stays true unless an item is returned.
  TOwnedRef<TMyItem> GetHIInfo(std::int64_t Id, bool IsFile, bool& IsError);
  // One cached item of the kind whose description must be fetched again.
  TOwnedRef<TMyItem> GetHistoryItem(bool AIsFile);

  // The sync history (SHistoryTask): with Id the entries of that synced
  // item, else the page from Start to Stop (all when Start >= Stop) ordered
  // by a column of the table; nil for a column that is not one.
  TSHistoryTable& GetSHistoryColumn() const { return SHistoryTable(); }
  std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> GetSHistory(int Start, int Stop, bool IsDescSort,
                                                              const std::string& OrderByColumn,
                                                              std::int64_t Id);

  // Generic row operations. The inserts and updates take the row object of
  // the kind; a TDBException of a constraint (an existing key) reaches the
  // caller. A nil object or a kind the object has no row of answers false.
  bool AddItem(TTableList ATable, const TMyItem* AObj);
  bool AddItem(TTableList ATable, const TSiteHistoryTask* AObj);
  bool AddItem(TTableList ATable, const TSyncHistoryTask* AObj);
  bool AddItem(TTableList ATable, const TLocalItem* AObj);
  bool AddItem(TTableList ATable, const TFileID* AObj);
  bool AddItem(TTableList ATable, const TSyncTask* AObj);
  bool AddItem(TTableList ATable, const TSyncFolder* AObj);
  bool UpdateItem(TTableList ATable, const TSyncTask* AObj, std::int64_t OldId);
  bool UpdateItem(TTableList ATable, const TSyncFolder* AObj, std::int64_t OldId);
  bool AddItem(TTableList ATable, const TDownloadTask* AObj);
  bool AddItem(TTableList ATable, const TSegment* AObj);
  bool AddItem(TTableList ATable, const TSyncQueueTask* AObj);
  bool AddItem(TTableList ATable, const TFileUploadInfoEx* AObj);
  bool UpdateItem(TTableList ATable, const TDownloadTask* AObj, std::int64_t OldId);
  bool UpdateItem(TTableList ATable, const TSyncQueueTask* AObj, std::int64_t OldId);
  bool UpdateItem(TTableList ATable, const TMyItem* AObj, std::int64_t OldId);
  bool UpdateItem(TTableList ATable, const TLocalItem* AObj, std::int64_t OldId);
  // True when the statement ran (a missing row is no failure); false, logged,
  // when it failed or the kind has no rows by id.
  bool DeleteItemById(TTableList ATable, std::int64_t Id, bool IsFile, std::int64_t SFolderId);
  void DeleteItemsByIds(TTableList ATable, std::span<const std::int64_t> Ids, bool IsFile);
  bool DeleteItems(TTableList ATable, std::int64_t Id, bool deleteRoot);
  int GetItemsCount(TTableList ATable, std::int64_t Id);
  // The rows of a kind as objects of T (specialised per row type below);
  // nil for a kind whose rows are not T.
  template <class T>
  std::unique_ptr<TMyOwnedList<T>> GetItems(TTableList ATable, std::int64_t Id = 0, int Start = 0,
                                            int Stop = 0, const std::string& OrderByColumn = "",
                                            bool IsDescSort = false);

  // One row of a kind as an object of T (specialised per row type below);
  // nil for a kind whose rows are not T, or when there is no such row.
  template <class T>
  TRowRef<T> GetItemById(TTableList ATable, std::int64_t SFolder_id, std::int64_t Id, bool IsFile);

  // Local items of the last scans (LocalItem). findLNK 0: the name, else
  // its ".lnk" form; 1 only the name; 2 only the ".lnk" form.
  std::unique_ptr<TLocalItem> GetLocalItem(const std::string& Name, const std::string& Directory,
                                           bool IsFile, std::uint8_t findLNK);
  std::unique_ptr<TMyOwnedList<TLocalItem>> GetLocalItems();

  // The background queues of server operations (DeleteQueue, MoveQueue).
  std::unique_ptr<TMyOwnedList<TFileID>> GetQItems(TTableList ATable, bool AIsFile,
                                                   bool AIgnoreIsFiles);
  // Deletes by file id, the ids bound, a bounded number per statement; false
  // when any of the statements failed (the others still ran).
  bool DeleteQItems(TTableList ATable, bool AIsFile, bool AIgnoreIsFiles,
                    std::span<const std::int64_t> AIDs, std::int64_t AParentDirID);

  // Sharing facts of server folders (FolderPermission); the password is kept
  // protected for this user.
  std::unique_ptr<TFolderProperties> GetFolderProperties(std::int64_t FolderID,
                                                         bool ACheckAsSharedWithMe);
  bool SetFolderProperties(std::int64_t FolderID, const TFolderProperties& FolderProperties);

  // The cached listing of one server folder (GetDirItems); false and nil
  // when none is cached.
  bool GetSiteDirItems(std::int64_t ADirID, std::unique_ptr<TMyOwnedList<TMyItem>>& AItems);

  // Cached account listings (Files, Favourites, Recycled, Searched and
  // GetDirItems). Lists made for the caller are nil after a failure; every
  // failure is logged and answers false.
  using TMyItemList = TMyOwnedList<TMyItem>;
  bool AddSiteDirItems(std::int64_t ADirID, const TMyList<TMyItem>* AItems);
  bool ClearSiteDirItems();
  // Every cached item description is fetched again on its next use.
  bool ResetHistoryNeedUpdate();
  // The items of a folder (Favourites: every one not removed; Recycled:
  // every removed one); Searched answers false and leaves AItems as it was.
  bool GetMyItems(TTableList ATable, std::int64_t AFolderID, std::unique_ptr<TMyItemList>& AItems,
                  bool ASubDirsOnly);
  // The listing of a folder by its id (pseudo folders by their tables), with
  // file types set and the highlighting cleared in the table; with ADirSynced
  // the synced items below the synced folder of that id (false without one).
  bool GetDirItems(std::int64_t ADirID, bool ADirSynced, std::unique_ptr<TMyItemList>& AItems);
  bool GetSearchItems(int ASearchPage, std::unique_ptr<TMyItemList>& AItems);
  bool SearchPageExists(int APage);
  bool GetMyItemByID(TTableList ATable, std::int64_t AID, bool AIsFile, TOwnedRef<TMyItem>& AItem,
                     std::int64_t AFolderID);
  bool GetMyItemByName(TTableList ATable, const std::string& AName, bool AIsFile,
                       TOwnedRef<TMyItem>& AItem, std::int64_t AFolderID);
  // The first listing table that holds the item's picture data.
  bool FileDataExists(const TMyItem* AItem, TTableList& ATable);
  // The item's picture data; valid only when as long as its stored size.
  bool GetFileData(TTableList ATable, const TMyItem* AItem, std::string& AFileData,
                   std::uint8_t& AFileType);
  bool AddMyItems(TTableList ATable, const TMyList<TMyItem>* AItems);
  bool UpdateMyItemInfo(const TMyItem* AItem);
  bool AddMyItemStrField(const TMyItem* AItem, const std::string& AFieldName,
                         const std::string& AValue);
  bool AddMyItemDirectLink(const TMyItem* AItem, const std::string& AValue);
  bool AddMyItemPreviewLink(const TMyItem* AItem, const std::string& AValue);
  bool AddMyItemDownloadLink(const TMyItem* AItem, const std::string& AValue);
  bool RenameMyItem(const TMyItem* AItem, const std::string& ANewName);
  bool SetFileShared(const TMyItem* AItem, bool AShared);
  bool SetFileData(TTableList ATable, const TMyItem* AItem, const std::string* AFileData,
                   std::uint8_t AFileType);
  // Clears the flag in the table for the highlighted items of the list; the
  // items keep theirs. Stops at the first failed statement.
  bool ClearMyItemsHighlighting(TTableList ATable, const TMyList<TMyItem>* AItems);
  bool DeleteMyItemFinal(TTableList ATable, std::int64_t AID, bool AIsFile);
  bool DeleteMyItemFinal(std::int64_t AID, bool AIsFile);
  // Answers false: its result was never computed.
  bool DeleteMyItemsFinal(TTableList ATable, const TMyList<TMyItem>* AItems);
  // The folder's rows, or with AFolderID 0 every row.
  bool DeleteMyItemsFinal(TTableList ATable, std::int64_t AFolderID);
  // Files only: the row moves to Recycled with the item marked removed.
  bool DeleteMyItemToRecycled(TTableList ATable, TMyItem* AItem);
  // Answers false: its result was never computed.
  bool DeleteMyItemsToRecycled(TTableList ATable, const TMyList<TMyItem>* AItems);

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
  // Runs a statement on the kind's connection, with its values bound.
  bool Exec(TTableList kind, const RowSql::TBoundSql& sql);
  // The item of a HistoryItem or listing row (a TSearchResultItem with
  // `searchResult`); nil, logged, when the row cannot be read.
  TOwnedRef<TMyItem> CreateMyItem(TLumoSqlTable& row, bool searchResult);
  // The live synced items directly below a live synced folder.
  bool GetSyncedDirItems(std::int64_t ADirID, std::unique_ptr<TMyItemList>& AItems);
  // The password of a FolderPermission row, unprotected.
  std::string UnprotectFolderPassword(std::int64_t FolderID, const std::string& stored);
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
  // Folders whose stored password could not be unprotected, reported once each.
  std::mutex FPasswordReportLock;
  std::set<std::int64_t> FReportedPasswords;
};

template <>
std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> TSQLiteDB::GetItems<TSyncHistoryTask>(
    TTableList ATable, std::int64_t Id, int Start, int Stop, const std::string& OrderByColumn,
    bool IsDescSort);
template <>
std::unique_ptr<TMyOwnedList<TSyncTask>> TSQLiteDB::GetItems<TSyncTask>(
    TTableList ATable, std::int64_t Id, int Start, int Stop, const std::string& OrderByColumn,
    bool IsDescSort);
template <>
std::unique_ptr<TMyOwnedList<TSyncFolder>> TSQLiteDB::GetItems<TSyncFolder>(
    TTableList ATable, std::int64_t Id, int Start, int Stop, const std::string& OrderByColumn,
    bool IsDescSort);
template <>
std::unique_ptr<TMyOwnedList<TDownloadTask>> TSQLiteDB::GetItems<TDownloadTask>(
    TTableList ATable, std::int64_t Id, int Start, int Stop, const std::string& OrderByColumn,
    bool IsDescSort);
template <>
std::unique_ptr<TMyOwnedList<TSegment>> TSQLiteDB::GetItems<TSegment>(
    TTableList ATable, std::int64_t Id, int Start, int Stop, const std::string& OrderByColumn,
    bool IsDescSort);
template <>
TOwnedRef<TDownloadTask> TSQLiteDB::GetItemById<TDownloadTask>(TTableList ATable,
                                                               std::int64_t SFolder_id,
                                                               std::int64_t Id, bool IsFile);
template <>
TOwnedRef<TSyncTask> TSQLiteDB::GetItemById<TSyncTask>(TTableList ATable, std::int64_t SFolder_id,
                                                       std::int64_t Id, bool IsFile);
template <>
std::unique_ptr<TSyncFolder> TSQLiteDB::GetItemById<TSyncFolder>(TTableList ATable,
                                                                 std::int64_t SFolder_id,
                                                                 std::int64_t Id, bool IsFile);
template <>
std::unique_ptr<TMyOwnedList<TLocalItem>> TSQLiteDB::GetItems<TLocalItem>(
    TTableList ATable, std::int64_t Id, int Start, int Stop, const std::string& OrderByColumn,
    bool IsDescSort);

// The process's database; TDBException "_GlobalDB = Nil" before it exists.
// The reference keeps the object alive while the caller uses it.
std::shared_ptr<TSQLiteDB> GlobalDB();
// Makes the database object for the path of "sync.db" unless it exists,
// and fills the slots through which the records below the database save
// themselves.
void CreateGlobalDB(const std::string& AName);
// Drops the process's reference to it and empties those slots again, so
// that they are as the start found them until the next database is made.
void FreeGlobalDB();
// The process's database's WaitOutsideTransactions; `wait` alone without one.
void WaitOutsideTransactions(const std::function<void()>& wait);

}  // namespace vexil
