#pragma once

#include <bitset>
#include <initializer_list>
#include <string>

namespace vexil {

// The tables of the per-user databases; every table but the sync queue
// lies in "sync.db".
enum class TTableList : int {
  tlUnknown,
  tlConfig,
  tlSFolder,
  tlSTask,
  tlDTask,
  tlSegmentOk,
  tlSHistory,
  tlLocalItem,
  tlSyncQueue,
  tlSiteTask,
  tlHistoryItem,
  tlFileUploadInfo,
  tlFolderPermission,
  tlDeleteQueue,
  tlMoveQueue,
  tlCancelQueue,
  tlFiles,
  tlFavourites,
  tlRecycled,
  tlSearched,
  tlGetDirItems
};
inline constexpr int kTableKindCount = static_cast<int>(TTableList::tlGetDirItems) + 1;

// A set of table kinds.
class TTableSet {
 public:
  TTableSet() = default;
  TTableSet(std::initializer_list<TTableList> kinds) {
    for (const TTableList kind : kinds) FBits.set(static_cast<size_t>(kind));
  }
  bool Contains(TTableList kind) const { return FBits.test(static_cast<size_t>(kind)); }

 private:
  std::bitset<kTableKindCount> FBits;
};

// The kinds from tlConfig to tlGetDirItems, in order.
std::initializer_list<TTableList> AllTableKinds();

// The table's name (empty for tlUnknown) and the name of its file.
std::string TableName(TTableList kind);
std::string TableFileName(TTableList kind);

inline constexpr const char* kSyncDbName = "sync.db";
inline constexpr const char* kSyncQueueDbName = "sync_queue.db";

}  // namespace vexil
