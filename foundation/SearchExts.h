#pragma once

#include <array>
#include <string>
#include <vector>

namespace vexil {

// The media search matches file extensions by kind and first letter; the
// file-type table fills these lists (one per media kind, in the order of
// TFileGlobalType) and the search dialogs read them.
using TSearchExt = std::string;
using TSearchExts = std::array<std::vector<TSearchExt>, 4>;

}  // namespace vexil
