#pragma once

#include <cstdint>

namespace vexil {

// A server item waiting in one of the background queues (delete, move).
struct TFileID {
  TFileID() = default;
  TFileID(std::int64_t AFileID, bool AIsFile, std::int64_t AParentDirID)
      : FileID(AFileID), ParentDirID(AParentDirID), IsFile(AIsFile) {}

  std::int64_t FileID = 0;
  std::int64_t ParentDirID = 0;
  bool IsFile = false;
};

}  // namespace vexil
