#pragma once

#include <cstdint>

#include "foundation/MyList.h"

namespace vexil {

class TSyncTask;

namespace TMyProc {

// The first synced item of the list with that id and kind that is not
// deleted; nullptr when there is none. The list keeps the item.
TSyncTask* GetSTaskByID2(std::int64_t id, bool isFile, TMyList<TSyncTask>& STasks);

}  // namespace TMyProc
}  // namespace vexil
