#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/EnumSet.h"

namespace vexil {

// The ordinals are stored in the server-history rows.
enum class TSiteHistoryTaskOperation : int {
  shtoDelete,
  shtoRename,
  shtoUpdate,
  shtoNew,
  shtoMoveIn,
  shtoMoveOut,
  shtoCopy,
  shtoTerminate,
  shtoRestore,
  shtoInvite,
  shtoAcceptedInvite,
  shtoUnInvite,
  shtoPermissionUpdate,
  shtoChangingFileProperties,
  shtoInvitePermissionUpdate,
  shtoReanalyseAccount,
  shtoRepeatUpload
};
using TSiteHistoryTaskOperationSet = TEnumSet<TSiteHistoryTaskOperation>;

// One event of the server's history of changes of a folder.
class TSiteHistoryTask {
 public:
  TDateTime Date = 0;       // when the server saw the change
  std::int64_t fileID = 0;  // the item concerned
  bool IsFile = false;
  std::int64_t sourceFileId = 0;  // source item of a copy or move
  std::int64_t sourceDirId = 0;   // source folder of a copy or move
  std::int64_t parentDirId = 0;   // folder of the item
  std::int64_t ID = 0;            // the event's id; ids grow
  TSiteHistoryTaskOperation Operation = TSiteHistoryTaskOperation::shtoDelete;
  std::string computerName;  // the computer that made the change; empty for the web site

  std::unique_ptr<TSiteHistoryTask> CopyTo() const {
    return std::make_unique<TSiteHistoryTask>(*this);
  }
};

}  // namespace vexil
