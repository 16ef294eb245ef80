/*
 * Maps each table kind to its name and to the database file it lies in. The enumerator's number is
 * the index into the name table, so the enumeration and the table must change together.
 */
#include "database/TableList.h"

namespace vexil {
namespace {

// The order is that of TTableList: tlSyncQueue is 8 and finds "SyncQueue" at index 8. A kind added
// without a name would leave a null pointer at the end, from which TableName cannot build a
// string.
const char* const kTableNames[kTableKindCount] = {"",
                                                  "Config",
                                                  "SFolder",
                                                  "STask",
                                                  "DTask",
                                                  "SegmentOk",
                                                  "SHistoryTask",
                                                  "LocalItem",
                                                  "SyncQueue",
                                                  "SiteTask",
                                                  "HistoryItem",
                                                  "FileUploadInfo",
                                                  "FolderPermission",
                                                  "DeleteQueue",
                                                  "MoveQueue",
                                                  "CancelQueue",
                                                  "Files",
                                                  "Favourites",
                                                  "Recycled",
                                                  "Searched",
                                                  "GetDirItems"};

}  // namespace

std::initializer_list<TTableList> AllTableKinds() {
  using enum TTableList;
  // Must stay static: an initializer_list does not own its elements, and the array behind a local
  // one would be gone once the function returns.
  static const std::initializer_list<TTableList> kinds = {
      tlConfig,         tlSFolder,          tlSTask,       tlDTask,     tlSegmentOk,
      tlSHistory,       tlLocalItem,        tlSyncQueue,   tlSiteTask,  tlHistoryItem,
      tlFileUploadInfo, tlFolderPermission, tlDeleteQueue, tlMoveQueue, tlCancelQueue,
      tlFiles,          tlFavourites,       tlRecycled,    tlSearched,  tlGetDirItems};
  return kinds;
}

std::string TableName(TTableList kind) {
  const int index = static_cast<int>(kind);
  // A number outside the enumeration, such as -1 or 21, gives an empty name, like tlUnknown.
  return index >= 0 && index < kTableKindCount ? kTableNames[index] : "";
}

std::string TableFileName(TTableList kind) {
  return kind == TTableList::tlSyncQueue ? kSyncQueueDbName : kSyncDbName;
}

}  // namespace vexil
