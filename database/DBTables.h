/*
 * Describes the database tables to the rest of the code by kind and column names; types and
 * constraints are left to the schema. Each column field is initialised through Column, which gives
 * the field its value and adds the same name to a list in the base. The constructor body then sets
 * the kind, from which the table name and the connection follow. Statements can use the single
 * fields, while GetFieldList and CheckTable work from the list, so a column without a field here
 * isn't part of the check.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/TableList.h"
#include "foundation/MyCriticalSection.h"

namespace vexil {

// Forward declarations are enough for the references and shared pointers below; the .cpp includes
// the full classes.
class TSQLiteDB;
class TLumoSqlBase;
class TLumoSqlTable;
class TLumoSqlView;

// The description of one table: its kind and the names of its columns, one
// public field each, so that every statement takes its names from here.
class TSQLTable {
 public:
  // The kind is still tlUnknown at this point, and a derived constructor must set it before the
  // name or connection is asked for. ADB is kept as a bare pointer, not owned, and must outlive
  // the table.
  explicit TSQLTable(TSQLiteDB* ADB) : FDB(ADB) {}
  virtual ~TSQLTable() = default;
  TSQLTable(const TSQLTable&) = delete;
  TSQLTable& operator=(const TSQLTable&) = delete;

  // True when the table of the file has every column named here (a missing
  // table or column is reported by the connection).
  virtual bool CheckTable();
  // The schema is made by the facade; nothing to do here.
  virtual void CreateTable() {}

  TTableList TableType() const { return FTableType; }
  std::string GetTableName() const { return TableName(FTableType); }
  // The column names in field order, and joined by ",".
  const std::vector<std::string>& GetFieldNames() const { return FFieldNames; }
  // Field order isn't always the column order in the file: TSFolderTable names SiteSHid before
  // SF_Status, while the schema has them the other way round. Don't read a SELECT * row by
  // positions in this list.
  std::string GetFieldList() const;
  TMyCriticalSection& Lock() { return FLock; }

 protected:
  // Names a column: the field's value, listed in declaration order.
  std::string Column(const char* name) {
    // The list belongs to the base, so it's already built when the derived fields are initialised.
    // C++ initialises fields in declaration order, which fixes the order of the list.
    FFieldNames.emplace_back(name);
    return name;
  }
  // Asks FDB on every call, by FTableType, and keeps no connection in the table.
  std::shared_ptr<TLumoSqlBase> GetConnection() const;

  TSQLiteDB* FDB;
  TMyCriticalSection FLock;
  TTableList FTableType = TTableList::tlUnknown;

 private:
  // Holds copies of the names: assigning to a public field after construction doesn't change the
  // list.
  std::vector<std::string> FFieldNames;
};

class TConfigTable : public TSQLTable {
 public:
  explicit TConfigTable(TSQLiteDB* ADB);
  // Also false while Config holds no entry.
  bool CheckTable() override;
  std::string Key = Column("Key"), Value = Column("Value");
};

class TSFolderTable : public TSQLTable {
 public:
  explicit TSFolderTable(TSQLiteDB* ADB);
  std::string Id = Column("SF_id"), Name = Column("SF_Name"), PCFolder = Column("PCFolder"),
              AccountFolder = Column("AccountFolder"), SiteSHid = Column("SiteSHid"),
              Status = Column("SF_Status"), ParentId = Column("SF_ParentId"),
              UpdateHash = Column("SF_UpdateHash");
};

class TSTaskTable : public TSQLTable {
 public:
  explicit TSTaskTable(TSQLiteDB* ADB);
  // SF_id must stay spelt as in TSFolderTable, since the schema creates the column under that
  // table's name while the check asks for this one. The DT_id column of the schema has no field
  // here; its name comes from TDTaskTable.
  std::string Id = Column("ST_id"), SFolderId = Column("SF_id"), DateLocal = Column("DateLocal"),
              Status = Column("ST_Status"), Action = Column("ST_Action"),
              DoNotSync = Column("DoNotSync"), InProccess = Column("InProccess"),
              Retry = Column("Retry"), ErrorText = Column("ST_ErrorText"),
              Directory = Column("ST_Directory"), Name = Column("ST_Name"),
              IsFile = Column("ST_isFile"), DownloadLink = Column("ST_DownloadLink"),
              DirectLink = Column("ST_DirectLink"), PreviewLink = Column("PreviewLink"),
              Size = Column("ST_Size"), ParentId = Column("ST_ParentId"), Date = Column("Date"),
              md5 = Column("md5"), shared = Column("shared"), stopType = Column("StopType"),
              shortcutTarget = Column("ShortcutTarget"), ErrorType = Column("ErrorType"),
              Reanalyze = Column("Reanalyze");
};

class TDTaskTable : public TSQLTable {
 public:
  explicit TDTaskTable(TSQLiteDB* ADB);
  // STask and SegmentOk refer to this table through a column also called DT_id, so a new name here
  // has to reach TSegmentOkTable too.
  std::string Id = Column("DT_id"), Name = Column("DT_Name"), IsFile = Column("IsFile"),
              URL = Column("URL"), FileSize = Column("FileSize"), LoadSize = Column("LoadSize"),
              Directory = Column("DT_Directory"), Status = Column("DT_Status"),
              SegmentsCount = Column("SegmentsCount"), SubLevel = Column("SubLevel"),
              Elapsed = Column("Elapsed"), TempFile = Column("TempFile"),
              Action = Column("DT_Action"), ParentId = Column("DT_ParentId"),
              FileDataCenter = Column("FileDataCenter"), UploadUrl = Column("UploadUrl"),
              UpdateFileId = Column("UpdateFileId"), UpdateFileName = Column("UpdateFileName"),
              ErrorText = Column("DT_ErrorText"), Modified = Column("DT_Modified"),
              Md5 = Column("DT_md5"), UploadId = Column("DT_UploadId"),
              ListPos = Column("DT_ListPos"), URLType = Column("DT_URLType"),
              FromCorvane = Column("DT_FromCorvane"), User = Column("DT_User");
};

class TSegmentOkTable : public TSQLTable {
 public:
  explicit TSegmentOkTable(TSQLiteDB* ADB);
  // Must equal TDTaskTable::Id, since ForeignKey writes one name on both sides.
  std::string Id = Column("DT_id"), Start = Column("SStart"), Finish = Column("SFinish"),
              FileName = Column("SFileName");
};

class TSHistoryTable : public TSQLTable {
 public:
  explicit TSHistoryTable(TSQLiteDB* ADB);
  // There are 11 names here for a table of 12 columns: ST_id, which ties a row to STask, is named
  // through TSTaskTable and doesn't appear in GetFieldList.
  std::string Name = Column("HT_Name"), IsFile = Column("HT_IsFile"),
              DownloadLink = Column("HT_DownloadLink"), DirectLink = Column("HT_DirectLink"),
              Directory = Column("HT_Directory"), Action = Column("HT_Action"),
              Size = Column("HT_Size"), Elapsed = Column("HT_Elapsed"),
              TimeFinish = Column("TimeFinish"), OptionalStr = Column("OptionalStr"),
              ComputerName = Column("ComputerName");
};

class TLocalItemTable : public TSQLTable {
 public:
  explicit TLocalItemTable(TSQLiteDB* ADB);
  ~TLocalItemTable() override;
  // Finds the row of a local item by name, folder (both without regard to
  // case) and kind, and hands it to `readRow`; false when there is none.
  bool FindLocalItem(const std::string& Name, const std::string& Directory, bool IsFile,
                     const std::function<void(TLumoSqlTable&)>& readRow);
  std::string id = Column("LI_Id"), name = Column("LI_Name"), directory = Column("LI_Directory"),
              isFile = Column("LI_IsFile"), size = Column("LI_Size"), date = Column("LI_Date"),
              md5 = Column("LI_Md5");

 private:
  std::shared_ptr<TLumoSqlView> PrepareLocalItemView();
  // Null until the first search, then reused for as long as GetConnection returns the connection
  // it was made on. PrepareLocalItemView reads and replaces it under FLock.
  std::shared_ptr<TLumoSqlView> FGetLocalItemView;
};

class TSyncQueueTable : public TSQLTable {
 public:
  explicit TSyncQueueTable(TSQLiteDB* ADB);
  // This table is made on the connection of "sync_queue.db", so the transaction in CreateDB that
  // makes the other tables doesn't cover it.
  std::string id = Column("SQ_Id"), Name = Column("SQ_Name"), Directory = Column("SQ_Directory"),
              isFile = Column("SQ_isFile"), Action = Column("SQ_Action"), Time = Column("SQ_Time"),
              NewValue = Column("SQ_NewValue"), Source = Column("SQ_Source"),
              STask_Id = Column("SQ_STask_Id"), isTempFile = Column("SQ_isTempFile"),
              Unknown = Column("SQ_Unknown"), SFolderID = Column("SQ_SFolderID"),
              isHidden = Column("SQ_isHidden"), FirstAction = Column("SQ_FirstAction");
};

class TSiteTaskTable : public TSQLTable {
 public:
  explicit TSiteTaskTable(TSQLiteDB* ADB);
  std::string Date = Column("SiteTask_Date"), FileId = Column("SiteTask_FileId"),
              IsFile = Column("SiteTask_IsFile"), ID = Column("SiteTask_ID"),
              Operation = Column("SiteTask_Operation"),
              ParentDirId = Column("SiteTask_ParentDirId"),
              SourceDirId = Column("SiteTask_SourceDirId"),
              SourceFileId = Column("SiteTask_SourceFileId"),
              ComputerName = Column("SiteTask_ComputerName"), Checked = Column("SiteTask_Checked");
};

class THistoryItemTable : public TSQLTable {
 public:
  explicit THistoryItemTable(TSQLiteDB* ADB);
  // HI_ID is the rowid of its table, so it must be an integer and can occur only once.
  std::string ID = Column("HI_ID"), IsFile = Column("HI_IsFile"), Name = Column("HI_Name"),
              DownloadLink = Column("HI_DownloadLink"), DirectLink = Column("HI_DirectLink"),
              PreviewLink = Column("HI_PreviewLink"), Size = Column("HI_Size"),
              ParentId = Column("HI_ParentId"), Date = Column("HI_Date"),
              Shared = Column("HI_Shared"), MD5 = Column("HI_MD5"),
              DownloadCount = Column("HI_DownloadCount"), Removed = Column("HI_Removed"),
              NeedUpdate = Column("HI_NeedUpdate"), FileType = Column("HI_FileType"),
              HasMembers = Column("HI_HasMembers"), Access = Column("HI_Access");
};

class TFileUploadInfoTable : public TSQLTable {
 public:
  explicit TFileUploadInfoTable(TSQLiteDB* ADB);
  // No column here is a key. The rows last only until CreateFileUploadInfoTable runs again, since
  // it drops the table first.
  std::string ParentID = Column("FUI_ParentID"), UpdateFileName = Column("FUI_UpdateFileName"),
              FullSize = Column("FUI_FullSize"), FileId = Column("FUI_FileId"),
              FreeSpace = Column("FUI_FreeSpace"), MaxFileSize = Column("FUI_MaxFileSize"),
              Mess = Column("FUI_Mess"), UploadUrl = Column("FUI_UploadUrl"),
              DTaskID = Column("FUI_DTaskID");
};

class TFolderPermissionTable : public TSQLTable {
 public:
  explicit TFolderPermissionTable(TSQLiteDB* ADB);
  // FP_FolderID is the primary key, so a second plain insert for the same id fails; the existing
  // row has to be updated or replaced.
  std::string FolderID = Column("FP_FolderID"), ShareMode = Column("FP_ShareMode"),
              Access = Column("FP_Access"), Password = Column("FP_Password"),
              Subdomain = Column("FP_Subdomain"), SharedWithMe = Column("FP_SharedWithMe"),
              HasInvites = Column("FP_HasInvites");
};

// Holds the columns shared by the two queues. The kind stays tlUnknown at this level, so only the
// derived classes name a real table.
class TQueueTable : public TSQLTable {
 public:
  explicit TQueueTable(TSQLiteDB* ADB) : TSQLTable(ADB) {}
  std::string FileID = Column("Q_FileID"), IsFile = Column("Q_IsFile"),
              ParentDirID = Column("Q_ParentDirID");
};
class TDeleteQueueTable : public TQueueTable {
 public:
  explicit TDeleteQueueTable(TSQLiteDB* ADB);
};
class TMoveQueueTable : public TQueueTable {
 public:
  explicit TMoveQueueTable(TSQLiteDB* ADB);
};

class TCancelQueueTable : public TSQLTable {
 public:
  explicit TCancelQueueTable(TSQLiteDB* ADB);
  // There's no file flag here, unlike in TQueueTable, so the schema's index covers CQ_FileID
  // alone.
  std::string FileID = Column("CQ_FileID"), Name = Column("CQ_Name");
};

// The one layout of the cached account listings.
class TMyItemsTable : public TSQLTable {
 public:
  explicit TMyItemsTable(TSQLiteDB* ADB) : TSQLTable(ADB) {}
  // The schema puts ID first and IsFile second, this list the reverse, so read by name. Fields
  // ending in _SRCH stand for columns that begin with SRCH_: Description_SRCH is SRCH_Description.
  std::string IsFile = Column("IsFile"), ID = Column("ID"), Name = Column("Name"),
              DownloadLink = Column("DownloadLink"), DirectLink = Column("DirectLink"),
              PreviewLink = Column("PreviewLink"), Size = Column("Size"),
              ParentID = Column("ParentID"), Date = Column("Date"), Shared = Column("Shared"),
              MD5 = Column("MD5"), DownloadCount = Column("DownloadCount"),
              Removed = Column("Removed"), NeedUpdate = Column("NeedUpdate"),
              FileData = Column("FileData"), FileDataSize = Column("FileDataSize"),
              FileType = Column("FileType"), Highlighted = Column("Highlighted"),
              Description_SRCH = Column("SRCH_Description"),
              DownloadsCount_SRCH = Column("SRCH_DownloadsCount"),
              UploadDateFormat_SRCH = Column("SRCH_UploadDateFormat"),
              UploadDate_SRCH = Column("SRCH_UploadDate"),
              FlashPreviewUrl_SRCH = Column("SRCH_FlashPreviewUrl"),
              User_SRCH = Column("SRCH_User"), SizeStr_SRCH = Column("SRCH_SizeStr"),
              PageNum_SRCH = Column("SRCH_PageNum"), ProfileURL_SRCH = Column("SRCH_ProfileURL");
};

// A listing table of one kind.
class TMyItemsKindTable : public TMyItemsTable {
 public:
  // FTableType belongs to a base further up, so it can't be named in the initialiser list and is
  // assigned in the body. The columns are already listed by then.
  TMyItemsKindTable(TSQLiteDB* ADB, TTableList kind) : TMyItemsTable(ADB) { FTableType = kind; }
};
// This class and the four after it add no columns. Each gives one listing a type of its own and
// fixes its kind, which decides the table name and the connection.
class TFilesTable : public TMyItemsKindTable {
 public:
  explicit TFilesTable(TSQLiteDB* ADB) : TMyItemsKindTable(ADB, TTableList::tlFiles) {}
};
class TFavouritesTable : public TMyItemsKindTable {
 public:
  explicit TFavouritesTable(TSQLiteDB* ADB) : TMyItemsKindTable(ADB, TTableList::tlFavourites) {}
};
class TRecycledTable : public TMyItemsKindTable {
 public:
  explicit TRecycledTable(TSQLiteDB* ADB) : TMyItemsKindTable(ADB, TTableList::tlRecycled) {}
};
class TSearchedTable : public TMyItemsKindTable {
 public:
  explicit TSearchedTable(TSQLiteDB* ADB) : TMyItemsKindTable(ADB, TTableList::tlSearched) {}
};
class TGetDirItemsTable : public TMyItemsKindTable {
 public:
  explicit TGetDirItemsTable(TSQLiteDB* ADB) : TMyItemsKindTable(ADB, TTableList::tlGetDirItems) {}
};

}  // namespace vexil
