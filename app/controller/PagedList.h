#pragma once

#include <string>

namespace vexil {

// The paged lists of the windows (recycle bin, sync history): 50 rows a
// page, the "<<" and ">>" buttons and the page label. Plain values.
inline constexpr int kPageRows = 50;

// The pages `rows` rows need; at least 1.
int PageCountOf(long long rows);

// What the page buttons and the label show on page `current` of `count`:
// ">>" while a later page exists, "<<" while an earlier one does, each
// highlighted exactly when enabled; the label "current/count".
struct TPageButtons {
  bool left = false;
  bool right = false;
  std::string label;
  bool operator==(const TPageButtons&) const = default;
};
TPageButtons PageButtonsOf(int current, int count);

}  // namespace vexil
