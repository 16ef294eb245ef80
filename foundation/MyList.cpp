#include "foundation/MyList.h"

namespace vexil::detail {

void ThrowDuplicateItem() {
  throw EMyListException("Add duplicate item to list");
}

}  // namespace vexil::detail
