// The cached account listings of the database facade.
#include <array>
#include <vector>

#include "database/DB.h"
#include "database/RowSql.h"
#include "foundation/CaseFold.h"
#include "foundation/FileTypes.h"

namespace vexil {
namespace {

using namespace RowSql;
using enum TTableList;
using enum TSQLBeginTransactionType;

// The tables that the multi-table operations change, in their order.
constexpr std::array<TTableList, 4> kListingTables = {tlFiles, tlFavourites, tlRecycled,
                                                      tlGetDirItems};

// The listing tables whose rows DeleteItemById finds by item id; the others
// keep none to delete that way.
bool DeletesItemsById(TTableList kind) {
  // DeleteMyItemFinal uses this to decide which tables' answers count towards its result.
  return kind == tlFiles || kind == tlRecycled;
}

// Search results also hold pictures, but under a different row key, so callers name tlSearched
// separately. tlGetDirItems is refused by both picture methods.
bool HasPictureRows(TTableList kind) {
  return kind == tlFiles || kind == tlFavourites || kind == tlRecycled;
}

// Runs `body`; a failure is logged under `context`, `onError` runs and the
// answer is false.
template <class F, class E>
bool Guarded(const char* context, F&& body, E&& onError) {
  // Logging comes first, while the exception is still current; then `onError` can undo partly
  // filled outputs. A plain false from `body` passes straight through: it is neither logged nor
  // followed by `onError`, so a body that can answer false must leave its outputs fit for that
  // itself.
  try {
    return std::forward<F>(body)();
  } catch (...) {
    LogCurrentException(context);
    onError();
    return false;
  }
}

template <class F>
bool Guarded(const char* context, F&& body) {
  return Guarded(context, std::forward<F>(body), [] {});
}

// Gives the files of a listing the file-type table's entries.
void SetListingFileTypes(const TMyList<TMyItem>& items) {
  // The vector only borrows the pointers; the list keeps the items, and the types are set on those
  // same objects.
  std::vector<TMyItem*> pointers;
  for (int i = 0; i < items.Count(); ++i) pointers.push_back(items.GetItems(i));
  SetFileTypes(&pointers);
}

// " AND parent = ?" for a folder's rows (none for 0 or less).
TBoundSql InFolder(const TMyItemsTable& t, std::int64_t folderId) {
  if (folderId <= 0) return {};
  return TBoundSql(" AND " + t.ParentID + " = ") << Arg::Bare(folderId);
}

// The item's row by id and kind ("ID = 1 AND IsFile = -1"; `equals` is the
// id's "=" as each statement writes it).
TBoundSql IdAndKind(const TMyItemsTable& t, const TMyItem& item, const char* equals = " = ") {
  return TBoundSql(t.ID + equals) << Arg::Bare(item.id) << " AND " + t.IsFile + " = "
                                  << Arg::Bool(item.isFile);
}

// The row of an item's picture: by its preview link in the search results,
// else by id (and kind with `withKind`).
TBoundSql ItemKey(const TMyItemsTable& t, TTableList table, const TMyItem& item, bool withKind) {
  // Callers must have a preview link on the item for this table, as the id plays no part in the
  // match.
  if (table == tlSearched) return TBoundSql(t.PreviewLink + " = ") << Arg::Quoted(item.previewLink);
  if (withKind) return IdAndKind(t, item);
  return TBoundSql(t.ID + " = ") << Arg::Bare(item.id);
}

}  // namespace

bool TSQLiteDB::AddSiteDirItems(std::int64_t ADirID, const TMyList<TMyItem>* AItems) {
  (void)ADirID;  // the items carry their parent
  // A null list gives false, as AddMyItems answers for it.
  return AddMyItems(tlGetDirItems, AItems);
}

bool TSQLiteDB::ClearSiteDirItems() {
  return ClearTable(tlGetDirItems, 0);
}

bool TSQLiteDB::ResetHistoryNeedUpdate() {
  return Guarded("TSQLiteDB.ResetHistoryNeedUpdate", [&] {
    const auto& t = HistoryItemTable();
    // Marks every cached description as stale, in the form GetHistoryItem searches for, so that
    // method will hand the items out one at a time for refreshing.
    return Exec(tlHistoryItem, "UPDATE " + t.GetTableName() + " SET " + t.NeedUpdate + " = -1");
  });
}

bool TSQLiteDB::GetMyItems(TTableList ATable, std::int64_t AFolderID,
                           std::unique_ptr<TMyItemList>& AItems, bool ASubDirsOnly) {
  // Search results are read by page through GetSearchItems. This refusal comes before the reset,
  // so the caller's list is left as it was, while a failure further down leaves it empty.
  if (ATable == tlSearched) return false;
  AItems.reset();
  return Guarded(
      "TSQLiteDB.GetMyItems",
      [&] {
        const auto& t = MyItemsTable(ATable);
        TBoundSql where;
        // Favourites and the recycled list are flat: the folder id and ASubDirsOnly have no effect
        // on them. Only the other tables are narrowed to one parent and, on request, to its
        // folders.
        if (ATable == tlFavourites) {
          where = t.Removed + " = 0";
        } else if (ATable == tlRecycled) {
          where = t.Removed + " <> 0";
        } else {
          where = TBoundSql("(" + t.ParentID + " = ")
                  << Arg::Bare(AFolderID)
                  << " AND " + t.Removed + " = 0" +
                         (ASubDirsOnly ? " AND " + t.IsFile + " = 0" : "") + ")";
        }
        // Rows come in ascending id order. An empty folder is a success with an empty list, so
        // false is left to mean a failure or a refused table.
        AItems = ReadRows<TMyItem>(*GetConnection(ATable),
                                   TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE ")
                                       << where << " ORDER BY " + t.ID + " ASC;",
                                   [&](TLumoSqlTable& row) { return CreateMyItem(row, false); });
        return true;
      },
      [&] { AItems.reset(); });
}

bool TSQLiteDB::GetDirItems(std::int64_t ADirID, bool ADirSynced,
                            std::unique_ptr<TMyItemList>& AItems) {
  AItems.reset();
  return Guarded(
      "TSQLiteDB.GetDirItems",
      [&] {
        // A synced folder is listed from its sync tasks instead of the cached rows, and skips the
        // file type and highlighting steps below.
        if (ADirSynced) return GetSyncedDirItems(ADirID, AItems);
        const TTableList table = GetDirTable(ADirID);
        if (!GetMyItems(table, ADirID, AItems, false)) return false;
        SetListingFileTypes(*AItems);
        // Clears the highlight in the database while the items just read keep their own flag. The
        // caller can thus show the highlight this time, and the next read finds it gone. The order
        // matters: clearing before the read would lose it. The answer is not used, so a failed
        // clear does not spoil the listing.
        ClearMyItemsHighlighting(table, AItems.get());
        return true;
      },
      [&] { AItems.reset(); });
}

bool TSQLiteDB::GetSyncedDirItems(std::int64_t ADirID, std::unique_ptr<TMyItemList>& AItems) {
  // The folder itself must have a sync task; otherwise the answer is false and no list is made.
  // Children marked as deleted are filtered out by the query below.
  if (!GetSTaskById(0, ADirID, false)) return false;
  const auto& t = STaskTable();
  auto children = GetSTasks(TBoundSql(t.ParentId + " = ")
                            << Arg::Bare(ADirID)
                            << " AND " + t.Status + " <> " + Ordinal(TSyncTaskStatus::stsDeleted));
  if (!children) return false;
  AItems = std::make_unique<TMyItemList>();
  // Has to be set before the loop, since it governs how Add treats an item that it takes for a
  // duplicate, and here all the children are to be kept.
  AItems->SetDuplicates(TDuplicates::dupAccept);
  for (int i = 0; i < children->Count(); ++i) AItems->Add(children->GetItems(i));
  // This must happen before `children` is destroyed on return, or two lists would lay claim to the
  // same items.
  children->Clear();  // the items now belong to AItems
  return true;
}

bool TSQLiteDB::GetSearchItems(int ASearchPage, std::unique_ptr<TMyItemList>& AItems) {
  AItems.reset();
  return Guarded(
      "TSQLiteDB.GetSearchItems",
      [&] {
        const auto& t = MyItemsTable(tlSearched);
        // The page number is passed in the quoted form, the same as in SearchPageExists, so both
        // methods match the same rows. With `true`, CreateMyItem builds TSearchResultItem objects,
        // which the list holds as plain TMyItem.
        AItems = ReadRows<TMyItem>(
            *GetConnection(tlSearched),
            TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.PageNum_SRCH + " = ")
                << Arg::Quoted(ASearchPage),
            [&](TLumoSqlTable& row) { return CreateMyItem(row, true); });
        SetListingFileTypes(*AItems);
        ClearMyItemsHighlighting(tlSearched, AItems.get());
        return true;
      },
      [&] { AItems.reset(); });
}

// A page exists when at least one row carries its number, so a search page that gave no results
// looks the same as one that was never stored.
bool TSQLiteDB::SearchPageExists(int APage) {
  return Guarded("TSQLiteDB.SearchPageExists", [&] {
    const auto& t = MyItemsTable(tlSearched);
    return GetConnection(tlSearched)
               ->ExecInt64("SELECT Count(*) FROM " + t.GetTableName() + " WHERE " + t.PageNum_SRCH +
                               " = ?;",
                           {Arg::Quoted(APage).value}) > 0;
  });
}

bool TSQLiteDB::GetMyItemByID(TTableList ATable, std::int64_t AID, bool AIsFile,
                              TOwnedRef<TMyItem>& AItem, std::int64_t AFolderID) {
  return Guarded(
      "TSQLiteDB.GetMyItemByID",
      [&] {
        const auto& t = MyItemsTable(ATable);
        // When no row matches, ReadFirst's empty result replaces whatever AItem held, so AItem is
        // empty after either kind of false. A folder id of 0 or less looks for the item in any
        // folder.
        AItem = ReadFirst(*GetConnection(ATable),
                          TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE " + t.ID + " = ")
                              << Arg::Bare(AID) << " AND " + t.IsFile + " = " << Arg::Bool(AIsFile)
                              << InFolder(t, AFolderID) << ";",
                          [&](TLumoSqlTable& row) { return CreateMyItem(row, false); });
        return AItem != nullptr;
      },
      [&] { AItem.reset(); });
}

bool TSQLiteDB::GetMyItemByName(TTableList ATable, const std::string& AName, bool AIsFile,
                                TOwnedRef<TMyItem>& AItem, std::int64_t AFolderID) {
  return Guarded(
      "TSQLiteDB.GetMyItemByName",
      [&] {
        const auto& t = MyItemsTable(ATable);
        // The SQL "upper" is the program's one case fold.
        AItem = ReadFirst(
            *GetConnection(ATable),
            TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE UPPER( " + t.Name + " ) = ")
                << Arg::Quoted(CaseFold(AName)) << " AND " + t.IsFile + " = " << Arg::Bool(AIsFile)
                << InFolder(t, AFolderID) << ";",
            [&](TLumoSqlTable& row) { return CreateMyItem(row, false); });
        return AItem != nullptr;
      },
      [&] { AItem.reset(); });
}

bool TSQLiteDB::FileDataExists(const TMyItem* AItem, TTableList& ATable) {
  // The first table with a complete picture wins, so the order of kListingTables sets the
  // preference. ATable is written only on success. The picture is loaded in full just to be tested
  // and then dropped, so a caller that needs the bytes has to fetch them with GetFileData.
  for (const TTableList table : kListingTables) {
    std::string data;
    std::uint8_t type = 0;
    if (GetFileData(table, AItem, data, type)) {
      ATable = table;
      return true;
    }
  }
  return false;
}

bool TSQLiteDB::GetFileData(TTableList ATable, const TMyItem* AItem, std::string& AFileData,
                            std::uint8_t& AFileType) {
  return Guarded("TSQLiteDB.GetFileData", [&] {
    if (AItem == nullptr || !(HasPictureRows(ATable) || ATable == tlSearched)) return false;
    const auto& t = MyItemsTable(ATable);
    const TBoundSql sql = TBoundSql("SELECT * FROM " + t.GetTableName() + " WHERE ")
                          << ItemKey(t, ATable, *AItem, true) << ";";
    std::unique_ptr<TLumoSqlTable> row;
    if (!GetConnection(ATable)->ExecSQL(sql.text, sql.params, row)) {
      return false;
    }
    AFileData.clear();
    const int read = row->ReadBlob(t.FileData, &AFileData);
    // The stored size is the check that the picture is whole: with 2048 on record, reading 2000
    // bytes gives false. By then AFileData has already been overwritten, so its content and
    // AFileType count only when the answer is true.
    if (read != row->ReadInt(t.FileDataSize)) return false;
    AFileType = static_cast<std::uint8_t>(row->ReadInt(t.FileType));
    return true;
  });
}

bool TSQLiteDB::AddMyItems(TTableList ATable, const TMyList<TMyItem>* AItems) {
  if (AItems == nullptr || ATable == tlSearched) return false;
  return Guarded("TSQLiteDB.AddMyItems", [&] {
    // One transaction around the loop spares a commit for each row. AddItem's answer is not looked
    // at, so true means that the loop ran to its end, not that every item was stored.
    WithTransaction(ATable, btDeferred, [&] {
      for (int i = 0; i < AItems->Count(); ++i) AddItem(ATable, AItems->GetItems(i));
    });
    return true;
  });
}

bool TSQLiteDB::UpdateMyItemInfo(const TMyItem* AItem) {
  return Guarded("TSQLiteDB.UpdateMyItemInfo", [&] {
    WithTransaction(tlFiles, btDeferred, [&] {
      // The item may be cached in several listings at once, so its details are brought up to date
      // in each of these three. The folder rows in tlGetDirItems are not touched here.
      for (const TTableList table : {tlFiles, tlFavourites, tlRecycled}) {
        UpdateItem(table, AItem, 0);
      }
    });
    return true;
  });
}

bool TSQLiteDB::AddMyItemStrField(const TMyItem* AItem, const std::string& AFieldName,
                                  const std::string& AValue) {
  if (AItem == nullptr) return false;
  return Guarded("TSQLiteDB.AddMyItemStrField", [&] {
    WithTransaction(tlFiles, btDeferred, [&] {
      for (const TTableList table : kListingTables) {
        const auto& t = MyItemsTable(table);
        // The field name becomes part of the SQL text, so it must be a column name from the table
        // description; the value is bound. The callers below take the name from tlFiles, which
        // requires the column to have that name in all four tables. A table without the item
        // simply has no row to change.
        Exec(table, TBoundSql("UPDATE " + t.GetTableName() + " SET " + AFieldName + " = ")
                        << Arg::Quoted(AValue) << " WHERE " << IdAndKind(t, *AItem) << ";");
      }
    });
    return true;
  });
}

bool TSQLiteDB::AddMyItemDirectLink(const TMyItem* AItem, const std::string& AValue) {
  return AddMyItemStrField(AItem, MyItemsTable(tlFiles).DirectLink, AValue);
}

bool TSQLiteDB::AddMyItemPreviewLink(const TMyItem* AItem, const std::string& AValue) {
  return AddMyItemStrField(AItem, MyItemsTable(tlFiles).PreviewLink, AValue);
}

bool TSQLiteDB::AddMyItemDownloadLink(const TMyItem* AItem, const std::string& AValue) {
  return AddMyItemStrField(AItem, MyItemsTable(tlFiles).DownloadLink, AValue);
}

bool TSQLiteDB::RenameMyItem(const TMyItem* AItem, const std::string& ANewName) {
  // Changes the cached name and nothing else, in each of the listing tables, so the item is found
  // under its new name by GetMyItemByName.
  return AddMyItemStrField(AItem, MyItemsTable(tlFiles).Name, ANewName);
}

bool TSQLiteDB::SetFileShared(const TMyItem* AItem, bool AShared) {
  if (AItem == nullptr) return false;
  return Guarded("TSQLiteDB.SetFileShared", [&] {
    const auto& t = MyItemsTable(tlFiles);
    // Unlike the text fields above, the shared flag is changed in tlFiles alone.
    return Exec(tlFiles, TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.Shared + "=")
                             << Arg::Bool(AShared) << " WHERE " << IdAndKind(t, *AItem, "="));
  });
}

bool TSQLiteDB::SetFileData(TTableList ATable, const TMyItem* AItem, const std::string* AFileData,
                            std::uint8_t AFileType) {
  if (AItem == nullptr || AFileData == nullptr) return false;
  if (!HasPictureRows(ATable) && ATable != tlSearched) return false;
  return Guarded("TSQLiteDB.SetFileData", [&] {
    const auto& t = MyItemsTable(ATable);
    // The first mark in the text belongs to the picture, which is handed to ExecInsertBlob apart
    // from the other parameters; sql.params holds the rest in the order of the text. The byte
    // count is written in the same statement because GetFileData compares the blob it reads with
    // it.
    const TBoundSql sql = TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.FileData + "=?, " +
                                    t.FileDataSize + " = ")
                          << Arg::Bare(static_cast<std::int64_t>(AFileData->size()))
                          << ", " + t.FileType + " = " << Arg::Bare(AFileType) << " WHERE "
                          << ItemKey(t, ATable, *AItem, false);
    return GetConnection(ATable)->ExecInsertBlob(sql.text, *AFileData, sql.params);
  });
}

bool TSQLiteDB::ClearMyItemsHighlighting(TTableList ATable, const TMyList<TMyItem>* AItems) {
  if (AItems == nullptr) return false;
  return Guarded("TSQLiteDB.ClearMyItemsHighlighting", [&] {
    const auto& t = MyItemsTable(ATable);
    bool ok = true;
    BeginTransaction("TSQLiteDB.ClearMyItemsHighlighting", tlConfig, btImmediate);
    try {
      // The first update that fails ends the loop, and its false becomes the answer. The items
      // themselves are not changed.
      for (int i = 0; ok && i < AItems->Count(); ++i) {
        const TMyItem* item = AItems->GetItems(i);
        // Costs a statement only for highlighted items, so reading an ordinary listing writes no
        // rows.
        if (!item->Highlighted) continue;
        ok = Exec(ATable,
                  TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.Highlighted + "=0 WHERE ")
                      << IdAndKind(t, *item, "="));
      }
    } catch (...) {
      // The transaction has to be closed on this path too, before the exception goes on to
      // Guarded, which logs it and answers false.
      EndTransaction("TSQLiteDB.ClearMyItemsHighlighting", tlConfig);
      throw;
    }
    EndTransaction("TSQLiteDB.ClearMyItemsHighlighting", tlConfig);
    return ok;
  });
}

bool TSQLiteDB::DeleteMyItemFinal(TTableList ATable, std::int64_t AID, bool AIsFile) {
  return Guarded("TSQLiteDB.DeleteMyItemFinal",
                 [&] { return DeleteItemById(ATable, AID, AIsFile, 0); });
}

bool TSQLiteDB::DeleteMyItemFinal(std::int64_t AID, bool AIsFile) {
  return Guarded("TSQLiteDB.DeleteMyItemFinal2", [&] {
    bool deleted = true;
    WithTransaction(tlFiles, btDeferred, [&] {
      for (const TTableList table : kListingTables) {
        // The call is made before the result is combined, so every table is tried even after an
        // earlier one failed. It is guarded itself: an exception in one table is logged there and
        // comes back as false. Only tlFiles and tlRecycled affect the outcome, so false from
        // tlFavourites alone still gives true.
        const bool done = DeleteMyItemFinal(table, AID, AIsFile);
        if (DeletesItemsById(table)) deleted = done && deleted;
      }
    });
    return deleted;
  });
}

bool TSQLiteDB::DeleteMyItemsFinal(TTableList ATable, const TMyList<TMyItem>* AItems) {
  Guarded("TSQLiteDB.DeleteMyItemsFinal", [&] {
    if (AItems == nullptr) return false;
    WithTransaction(ATable, btDeferred, [&] {
      for (int i = 0; i < AItems->Count(); ++i) {
        const TMyItem* item = AItems->GetItems(i);
        // Each delete is guarded on its own, so an item that fails is logged and the loop goes on
        // to the next.
        DeleteMyItemFinal(ATable, item->id, item->isFile);
      }
    });
    return true;
  });
  return false;
}

bool TSQLiteDB::DeleteMyItemsFinal(TTableList ATable, std::int64_t AFolderID) {
  return Guarded("TSQLiteDB.DeleteMyItemsFinal2", [&] {
    const auto& t = MyItemsTable(ATable);
    TBoundSql sql("DELETE FROM " + t.GetTableName());
    // A folder id of 0 leaves out the WHERE clause and empties the whole table. Only 0 does this:
    // a negative id is compared as a parent, unlike InFolder, where it means no folder condition.
    if (AFolderID != 0) sql << " WHERE " + t.ParentID + " = " << Arg::Bare(AFolderID);
    return Exec(ATable, sql);
  });
}

bool TSQLiteDB::DeleteMyItemToRecycled(TTableList ATable, TMyItem* AItem) {
  if (ATable != tlFiles || AItem == nullptr) return false;
  return Guarded("TSQLiteDB.DeleteMyItemToRecycled", [&] {
    const auto& t = MyItemsTable(tlFiles);
    // The row leaves tlFiles first. If that fails, the method stops before the item is marked, and
    // the object still matches its row.
    if (!Exec(tlFiles, TBoundSql("DELETE FROM " + t.GetTableName() + " WHERE ")
                           << IdAndKind(t, *AItem))) {
      return false;
    }
    // The mark must be set before AddItem, because GetMyItems lists a row of tlRecycled only when
    // its removed flag is not 0. The caller's object is changed, not a copy.
    AItem->SetRemoved(true);
    return AddItem(tlRecycled, AItem);
  });
}

bool TSQLiteDB::DeleteMyItemsToRecycled(TTableList ATable, const TMyList<TMyItem>* AItems) {
  Guarded("TSQLiteDB.DeleteMyItemsToRecycled", [&] {
    if (AItems == nullptr) return false;
    WithTransaction(ATable, btDeferred, [&] {
      // The shared transaction covers both halves of each move, the delete from one table and the
      // insert into the other. For a table other than tlFiles each call declines and nothing is
      // moved.
      for (int i = 0; i < AItems->Count(); ++i) DeleteMyItemToRecycled(ATable, AItems->GetItems(i));
    });
    return true;
  });
  return false;
}

}  // namespace vexil
