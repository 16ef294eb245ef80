// The tables of sync.db that have no row class of their own elsewhere: the
// local items of the last scans, the sharing facts of server folders, the
// background queues of server operations and the cached folder listing.
#include <algorithm>
#include <cstdint>

#include "database/DB.h"
#include "database/RowSql.h"
#include "foundation/DataProtector.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"

namespace vexil {
namespace {

using enum TTableList;
using namespace RowSql;

// The local item of a LocalItem row; nil when the row cannot be read.
std::unique_ptr<TLocalItem> CreateLocalItem(const TLocalItemTable& t, TLumoSqlTable& row) {
  // An exception from any of the column reads ends in the catch below, so callers get a null
  // pointer for a bad row and never see the exception itself.
  try {
    auto item = std::make_unique<TLocalItem>();
    const TRowRead hold(row);
    item->id = row.ReadInt64(t.id);
    item->name = row.ReadStr(t.name);
    item->directory = row.ReadStr(t.directory);
    item->isFile = ReadBool(row, t.isFile);
    item->size = row.ReadInt64(t.size);
    item->date = row.ReadDateTime(t.date);
    item->md5 = row.ReadStr(t.md5);
    return item;
  } catch (...) {
    return nullptr;
  }
}

// Works like CreateLocalItem: an exception while reading the three columns becomes a null pointer,
// so a damaged queue row does not throw out of the row callback in GetQItems.
std::unique_ptr<TFileID> CreateFileID(const TQueueTable& t, TLumoSqlTable& row) {
  try {
    return std::make_unique<TFileID>(row.ReadInt64(t.FileID), ReadBool(row, t.IsFile),
                                     row.ReadInt64(t.ParentDirID));
  } catch (...) {
    return nullptr;
  }
}

// The name with its extension (if any) replaced by ".lnk".
std::string ShortcutName(const std::string& name) {
  // The last dot decides: "report.final.doc" gives "report.final.lnk", and "notes", which has no
  // dot, gives "notes.lnk".
  const auto dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".lnk";
}

// The cast at the end is unchecked, so the test before it is what makes it valid. A new queue
// table must be added to that test as well, or its callers get the exception. GetQItems and
// DeleteQItems call this inside their CatchAndLog block, so the throw starts there.
const TQueueTable* QueueTable(TSQLiteDB& db, TTableList kind) {
  if (kind != tlDeleteQueue && kind != tlMoveQueue) {
    throw TDBException("Not a queue table: " + TableName(kind));
  }
  return static_cast<const TQueueTable*>(db.GetTable(kind));
}

// Share mode and access are stored as signed bytes: "not known" (255) is -1.
TArg SignedByte(std::uint8_t value) {
  // The cast wraps modulo 256: 255 becomes -1, while values up to 127 keep their number.
  // ReadSignedByte must stay the exact reverse of this.
  return Arg::Quoted(static_cast<std::int8_t>(value));
}
// Undoes SignedByte in two casts: a stored -1 stays -1 as a signed byte and then becomes 255
// again.
std::uint8_t ReadSignedByte(TLumoSqlTable& row, const std::string& column) {
  return static_cast<std::uint8_t>(static_cast<std::int8_t>(row.ReadInt(column)));
}

}  // namespace

// findLNK chooses the names to try: 0 tries the name itself and then its shortcut, 1 the name
// alone, 2 the shortcut alone. With any other value no search runs and the result is null. The
// shortcut is looked up as a file even when IsFile is false, because the ".lnk" that stands for a
// folder is itself a file.
std::unique_ptr<TLocalItem> TSQLiteDB::GetLocalItem(const std::string& Name,
                                                    const std::string& Directory, bool IsFile,
                                                    std::uint8_t findLNK) {
  return CatchAndLog("TSQLiteDB.GetLocalItem", std::unique_ptr<TLocalItem>{}, [&] {
    auto& t = LocalItemTable();
    std::unique_ptr<TLocalItem> found;
    // The row callback leaves its result in found, and the return value only tells whether that is
    // set. A matching row that CreateLocalItem cannot read therefore counts as not found, and in
    // mode 0 the search goes on to the shortcut.
    const auto find = [&](const std::string& name, bool isFile) {
      t.FindLocalItem(name, Directory, isFile,
                      [&](TLumoSqlTable& row) { found = CreateLocalItem(t, row); });
      return found != nullptr;
    };
    switch (findLNK) {
      case 0:
        // For "plan.doc" this asks for "plan.doc" first and for "plan.lnk" only if the first
        // search gave nothing.
        if (!find(Name, IsFile)) find(ShortcutName(Name), true);
        break;
      case 1:
        find(Name, IsFile);
        break;
      case 2:
        find(ShortcutName(Name), true);
        break;
      default:
        break;
    }
    return found;
  });
}

std::unique_ptr<TMyOwnedList<TLocalItem>> TSQLiteDB::GetLocalItems() {
  using TList = std::unique_ptr<TMyOwnedList<TLocalItem>>;
  return CatchAndLog("TSQLiteDB.GetLocalItems", TList{}, [&] {
    const auto& t = LocalItemTable();
    return ReadRows<TLocalItem>(*GetConnection(tlLocalItem), "SELECT * FROM " + t.GetTableName(),
                                [&](TLumoSqlTable& row) { return CreateLocalItem(t, row); });
  });
}

template <>
std::unique_ptr<TMyOwnedList<TLocalItem>> TSQLiteDB::GetItems<TLocalItem>(
    TTableList ATable, std::int64_t /*Id*/, int /*Start*/, int /*Stop*/,
    const std::string& /*OrderByColumn*/, bool /*IsDescSort*/) {
  // Another table gives a null pointer, not an empty list. The id, range and sort arguments have
  // no effect here: the whole table is read.
  if (ATable != tlLocalItem) return nullptr;
  return GetLocalItems();
}

// With AIgnoreIsFiles set, the condition on the kind is left out, so AIsFile has no effect and
// files and folders come back together.
std::unique_ptr<TMyOwnedList<TFileID>> TSQLiteDB::GetQItems(TTableList ATable, bool AIsFile,
                                                            bool AIgnoreIsFiles) {
  using TList = std::unique_ptr<TMyOwnedList<TFileID>>;
  return CatchAndLog("TSQLiteDB.GetQItems", TList{}, [&] {
    const TQueueTable& t = *QueueTable(*this, ATable);
    TBoundSql sql("SELECT * FROM " + t.GetTableName());
    if (!AIgnoreIsFiles) sql << " WHERE " + t.IsFile + " = " << Arg::Bool(AIsFile);
    return ReadRows<TFileID>(*GetConnection(ATable), sql,
                             [&](TLumoSqlTable& row) { return CreateFileID(t, row); });
  });
}

// An empty AIDs runs no statement and returns true. AParentDirID narrows the delete only when it
// is above 0. With 90,000 ids there are three statements, for 40,000, 40,000 and 10,000 ids.
bool TSQLiteDB::DeleteQItems(TTableList ATable, bool AIsFile, bool AIgnoreIsFiles,
                             std::span<const std::int64_t> AIDs, std::int64_t AParentDirID) {
  // The ids go as bound values, a bounded number per statement, so that no
  // one statement holds an unbounded list in memory.
  constexpr std::size_t kIdsPerStatement = 40'000;
  return CatchAndLog("TSQLiteDB.DeleteQItems", false, [&] {
    const TQueueTable& t = *QueueTable(*this, ATable);
    // The prefix ends in "WHERE " or "AND ", so it is complete only once the id condition follows.
    // The loop appends to a copy of it each time; appending to the prefix itself would carry the
    // ids of one batch into the next.
    TBoundSql prefix("DELETE FROM " + t.GetTableName() + " WHERE ");
    if (!AIgnoreIsFiles) prefix << t.IsFile + " = " << Arg::Bool(AIsFile) << " AND ";
    if (AParentDirID > 0) prefix << t.ParentDirID + " = " << Arg::Bare(AParentDirID) << " AND ";
    bool allRan = true;
    for (std::size_t from = 0; from < AIDs.size(); from += kIdsPerStatement) {
      // subspan must not reach past the end, so the last batch is cut to the ids that are left.
      const auto ids = AIDs.subspan(from, std::min(kIdsPerStatement, AIDs.size() - from));
      // Every statement counts: ids left behind must not be reported as deleted.
      allRan = Exec(ATable, TBoundSql(prefix) << IdIn(t.FileID, ids) << ";") && allRan;
    }
    return allRan;
  });
}

// Turns the stored column value into the password to use. Text that cannot be decrypted yields an
// empty result instead of an error, so GetFolderProperties can still return the other facts of the
// folder.
std::string TSQLiteDB::UnprotectFolderPassword(std::int64_t FolderID, const std::string& stored) {
  const auto result = UnprotectForUser(stored);
  switch (result.status) {
    case TDataProtector::TUnprotectStatus::Unprotected:
      return result.text;
    case TDataProtector::TUnprotectStatus::Plain:
      return stored;  // kept in clear by an earlier version
    case TDataProtector::TUnprotectStatus::Undecryptable:
      break;
  }
  bool firstReport = false;
  {
    // insert reports true only when the folder was not yet in the set, which limits the message to
    // one per folder however often its properties are read. The lock covers the set alone and is
    // released before the log is written.
    const std::lock_guard lock(FPasswordReportLock);
    firstReport = FReportedPasswords.insert(FolderID).second;
  }
  if (firstReport) {
    if (TLog* log = gLog.Get()) {
      log->AddText("The stored share password of folder " + std::to_string(FolderID) +
                       " cannot be read; it is taken as none",
                   "TSQLiteDB.GetFolderProperties");
    }
  }
  return {};
}

// Both the folder and the shared-with-me flag must match. A row of the folder with the other flag
// is not returned, and the result is then null.
std::unique_ptr<TFolderProperties> TSQLiteDB::GetFolderProperties(std::int64_t FolderID,
                                                                  bool ACheckAsSharedWithMe) {
  using TResult = std::unique_ptr<TFolderProperties>;
  return CatchAndLog("TSQLiteDB.GetFolderProperties", TResult{}, [&] {
    const auto& t = FolderPermissionTable();
    std::unique_ptr<TLumoSqlTable> row;
    if (!GetConnection(tlFolderPermission)
             ->ExecSQL("SELECT * FROM " + t.GetTableName() + " WHERE " + t.FolderID + " = ? AND " +
                           t.SharedWithMe + " = ?",
                       {Arg::Quoted(FolderID).value, Arg::QuotedBool(ACheckAsSharedWithMe).value},
                       row)) {
      return TResult{};
    }
    auto properties = std::make_unique<TFolderProperties>();
    properties->ShareMode = ReadSignedByte(*row, t.ShareMode);
    properties->Access = ReadSignedByte(*row, t.Access);
    properties->Password = UnprotectFolderPassword(FolderID, row->ReadStr(t.Password));
    properties->SubDomain = row->ReadStr(t.Subdomain);
    properties->SharedWithMe = ReadBool(*row, t.SharedWithMe);
    properties->HasInvites = ReadBool(*row, t.HasInvites);
    properties->FolderID = FolderID;
    return properties;
  });
}

// Inserts or updates depending on whether the folder has a row already. The count looks at the
// folder id alone, so a changed SharedWithMe rewrites the existing row and adds no second one. The
// key is the FolderID argument; the FolderID inside the properties is not used.
bool TSQLiteDB::SetFolderProperties(std::int64_t FolderID,
                                    const TFolderProperties& FolderProperties) {
  return CatchAndLog("TSQLiteDB.SetFolderProperties", false, [&] {
    const auto& t = FolderPermissionTable();
    const TFolderProperties& p = FolderProperties;
    const std::string table = t.GetTableName();
    // Only a password that is not empty goes through ProtectForUser. This happens before the
    // branch, so insert and update store the same value.
    const std::string password = p.Password.empty() ? "" : ProtectForUser(p.Password);
    if (GetConnection(tlFolderPermission)
            ->ExecInt("SELECT count(*) FROM " + table + " WHERE " + t.FolderID + "=?", {FolderID}) <
        1) {
      // No column names are given, so the values must stand in the order in which the table
      // declares its columns. A column added to or moved in the table needs the same change here;
      // the update below names its columns and does not depend on the order.
      return Exec(tlFolderPermission,
                  TBoundSql("INSERT INTO " + table + " VALUES(")
                      << Arg::Quoted(FolderID) << ", " << SignedByte(p.ShareMode) << ", "
                      << SignedByte(p.Access) << ", " << Arg::Quoted(password) << ", "
                      << Arg::Quoted(p.SubDomain) << ", " << Arg::QuotedBool(p.SharedWithMe) << ", "
                      << Arg::QuotedBool(p.HasInvites) << ");");
    }
    return Exec(tlFolderPermission,
                TBoundSql("Update " + table + " SET ")
                    << AssignSql({{t.ShareMode, SignedByte(p.ShareMode)},
                                  {t.Access, SignedByte(p.Access)},
                                  {t.Password, Arg::Quoted(password)},
                                  {t.Subdomain, Arg::Quoted(p.SubDomain)},
                                  {t.SharedWithMe, Arg::QuotedBool(p.SharedWithMe)},
                                  {t.HasInvites, Arg::QuotedBool(p.HasInvites)}})
                    << " WHERE " + t.FolderID + "=" << Arg::Bare(FolderID) << ";");
  });
}

bool TSQLiteDB::GetSiteDirItems(std::int64_t ADirID,
                                std::unique_ptr<TMyOwnedList<TMyItem>>& AItems) {
  // Cleared first, so the caller never keeps an old list when the lookup fails or finds nothing.
  AItems.reset();
  return CatchAndLog("TSQLiteDB.GetSiteDirItems", false, [&] {
    const auto& t = MyItemsTable(tlGetDirItems);
    auto list = ReadRows<TMyItem>(
        *GetConnection(tlGetDirItems),
        TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.ParentID + " = ")
            << Arg::Quoted(ADirID),
        [&](TLumoSqlTable& row) { return CreateMyItem(row, false); });
    // A folder without cached rows returns false and leaves AItems null, so on true the list holds
    // at least one entry.
    if (list->Count() == 0) return false;
    AItems = std::move(list);
    return true;
  });
}

}  // namespace vexil
