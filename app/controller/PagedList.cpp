/*
 * Computes page counts and button states from plain numbers, keeping no state.
 */
#include "app/controller/PagedList.h"

namespace vexil {

int PageCountOf(long long rows) {
  if (rows <= kPageRows) return 1;
  // Rounds up: 51 rows give (51 + 49) / 50 = 2 pages.
  return static_cast<int>((rows + kPageRows - 1) / kPageRows);
}

TPageButtons PageButtonsOf(int current, int count) {
  return {current > 1, current < count, std::to_string(current) + "/" + std::to_string(count)};
}

}  // namespace vexil
