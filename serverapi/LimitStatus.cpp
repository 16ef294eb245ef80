/*
 * Remembers which account limits the server has reported, so that later work can be refused
 * without asking it again. RaiseRefusal turns a refusal text into a flag or a folder entry and
 * throws; the two CheckStatus overloads read that state, one for the account and one for a single
 * folder. The account flags are atomics, while the folder list is guarded by FLock.
 */
#include "serverapi/LimitStatus.h"

#include <algorithm>

#include "foundation/Exceptions.h"

namespace vexil {
namespace {

bool Asks(TLimitStatusTypeSet Status, TLimitStatusType type) {
  return Status.Empty() || Status.Contains(type);
}

}  // namespace

// The flags are cleared one at a time and outside the lock, so a check running meanwhile can see
// some cleared and others still set.
void TLimitStatus::Reset() {
  OverSizeLimit = false;
  OverFileCountLimit = false;
  OverFolderCountLimit = false;
  NoPermissionsLimit = false;
  std::lock_guard guard(FLock);
  FOverInFolderLimit.clear();
}

bool TLimitStatus::CheckStatus(TLimitStatusTypeSet Status, bool RaiseExcept, int /*ExceptCode*/) {
  // Each test runs on the result so far, so an earlier failure fails the
  // later tests too.
  bool result = true;
  if (Asks(Status, TLimitStatusType::lstFreeSpace)) {
    result = !OverSizeLimit;
    if (!result && RaiseExcept) throw TAccountFreeSpaceException();
  }
  if (Asks(Status, TLimitStatusType::lstFileAdd)) {
    result = result && !OverFileCountLimit;
    if (!result && RaiseExcept) throw TFilesLimitException();
  }
  if (Asks(Status, TLimitStatusType::lstFolderAdd)) {
    result = result && !OverFolderCountLimit;
    if (!result && RaiseExcept) throw TFoldersLimitException();
  }
  return result;
}

bool TLimitStatus::CheckStatus(std::int64_t FolderID, TLimitStatusTypeSet Status,
                               bool RaiseExcept) {
  if (!Asks(Status, TLimitStatusType::lstFileAdd)) return true;
  bool over = false;
  {
    std::lock_guard guard(FLock);
    over = IndexOf(FolderID) >= 0;
  }
  // The lock is already released here; only the lookup needs it.
  if (over && RaiseExcept) throw TFilesLimitException();
  return !over;
}

void TLimitStatus::AddOverInFolderLimit(std::int64_t FolderID) {
  std::lock_guard guard(FLock);
  // A folder is held at most once, so a single removal clears it.
  if (IndexOf(FolderID) >= 0) return;
  // Freed slots are reused before the list grows: adding 7 to 5, -1, 9 gives 5, 7, 9. This
  // reserves -1, which cannot be stored as a folder id.
  const auto freed = std::find(FOverInFolderLimit.begin(), FOverInFolderLimit.end(), -1);
  if (freed != FOverInFolderLimit.end()) {
    *freed = FolderID;
  } else {
    FOverInFolderLimit.push_back(FolderID);
  }
}

void TLimitStatus::RemoveOverInFolderLimit(std::int64_t FolderID) {
  std::lock_guard guard(FLock);
  const int index = IndexOf(FolderID);
  if (index >= 0) FOverInFolderLimit[static_cast<std::size_t>(index)] = -1;
}

// Takes no lock itself, because its callers already hold FLock and a std::mutex must not be locked
// twice by one thread.
int TLimitStatus::IndexOf(std::int64_t FolderID) const {
  const auto found = std::find(FOverInFolderLimit.begin(), FOverInFolderLimit.end(), FolderID);
  return found == FOverInFolderLimit.end() ? -1
                                           : static_cast<int>(found - FOverInFolderLimit.begin());
}

void TLimitStatus::RaiseRefusal(const std::string& text, std::int64_t FolderID) {
  if (text.find("User maximum files count exceeded") != std::string::npos) {
    // The flag is set before the throw, so later checks refuse at once. The texts are matched as
    // case-sensitive parts of the message.
    OverFileCountLimit = true;
    throw TFilesLimitException();
  }
  if (text.find("Number of files in folder limit exceeded") != std::string::npos) {
    // This call takes FLock, so RaiseRefusal must not be entered with the lock held.
    AddOverInFolderLimit(FolderID);
    throw TFilesLimitException();
  }
  if (text.find("Specified folder doesn't have enough free space") != std::string::npos) {
    OverSizeLimit = true;
    throw TAccountFreeSpaceException();
  }
}

}  // namespace vexil
