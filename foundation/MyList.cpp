/*
 * Keeps the throw and the logged destruction used by the list templates out of line.
 */
#include "foundation/MyList.h"

#include "foundation/Globals.h"

namespace vexil::detail {

void ThrowDuplicateItem() {
  throw EMyListException("Add duplicate item to list");
}

void DestroyListItem(void* item, ListItemDestroyer destroy) noexcept {
  SafeDestroy(item, destroy, "SafeFreeAndNil [%s]");
}

}  // namespace vexil::detail
