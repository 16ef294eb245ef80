// The folder list's lookups of synced items.
#include <filesystem>
#include <system_error>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Sync.h"

namespace vexil {

TOwnedRef<TSyncTask> TSyncList::GetSTask(std::int64_t ID, bool isFile) {
  return CatchAndLog("TSyncList.GetSTask", TOwnedRef<TSyncTask>(),
                     [&] { return GlobalDB()->GetSTaskById(0, ID, isFile); });
}

TOwnedRef<TSyncTask> TSyncList::GetSharedWithMeSTask() {
  return CatchAndLog("TSyncList.GetSharedWithMeSTask", TOwnedRef<TSyncTask>(), [&] {
    TOwnedRef<TSyncTask> stored = GetSTask(kSharedWithMeId, false);
    std::error_code error;
    if (!stored || !std::filesystem::is_directory(stored->Path(), error))
      return TOwnedRef<TSyncTask>();
    return stored;
  });
}

}  // namespace vexil
