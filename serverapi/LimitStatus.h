#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/EnumSet.h"

namespace vexil {

class TAccount;

enum class TLimitStatusType { lstFileAdd, lstFolderAdd, lstFreeSpace };
// An empty set stands for all three.
using TLimitStatusTypeSet = TEnumSet<TLimitStatusType>;

// The limits of the account that the server has reported as reached: raised
// by upload starts and folder creation, read by the transfer and sync
// engines before they ask the server again.
class TLimitStatus {
 public:
  explicit TLimitStatus(TAccount* Account) : FAccount(Account) {}
  ~TLimitStatus() { Reset(); }
  TLimitStatus(const TLimitStatus&) = delete;
  TLimitStatus& operator=(const TLimitStatus&) = delete;

  // Clears every flag and the folders over their file-count limit.
  void Reset();
  // False when one of the limits asked for is reached; with RaiseExcept the
  // first reached limit raises its exception (free space, files, folders).
  bool CheckStatus(TLimitStatusTypeSet Status, bool RaiseExcept, int ExceptCode = 0);
  // False when the folder is over its file-count limit and Status asks for
  // file additions (or all); TFilesLimitException with RaiseExcept.
  bool CheckStatus(std::int64_t FolderID, TLimitStatusTypeSet Status, bool RaiseExcept);
  void AddOverInFolderLimit(std::int64_t FolderID);
  // A refusal of an upload start that names a reached limit sets its flag
  // (the folder's for a full folder) and raises its exception; any other
  // text returns.
  void RaiseRefusal(const std::string& text, std::int64_t FolderID);
  void RemoveOverInFolderLimit(std::int64_t FolderID);
  // Starts the 60-second free-space check of the run; called once.
  void StartCheckLimitStatusThread();

  TAccount* Account() const { return FAccount; }

  std::atomic<bool> OverSizeLimit{false};
  std::atomic<bool> OverFileCountLimit{false};
  std::atomic<bool> OverFolderCountLimit{false};
  std::atomic<bool> NoPermissionsLimit{false};

 private:
  // Index of the folder in FOverInFolderLimit, -1 when absent; under FLock.
  int IndexOf(std::int64_t FolderID) const;

  TAccount* FAccount;  // not owned
  std::mutex FLock;
  std::vector<std::int64_t> FOverInFolderLimit;  // a freed slot holds -1
};

}  // namespace vexil
