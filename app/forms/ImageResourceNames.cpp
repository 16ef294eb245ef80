/*
 * Builds the upper-case keys of the picture library's entries and drives the walk that fills an
 * image list, leaving the lookup to the caller's function.
 */
#include "app/forms/ImageResourceNames.h"

namespace vexil {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    // Changes ASCII letters alone, so other bytes, such as those of UTF-8 characters, pass
    // unchanged under any locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string ComponentResourceName(const std::string& FormName, const std::string& ClassName,
                                  const std::string& Part, const std::string& Format) {
  return Upper("_" + FormName + "_" + ClassName + "_" + Part + "_" + Format);
}

std::string ImageListResourceName(const std::string& FormName, const std::string& ClassName,
                                  const std::string& ListName, int Index,
                                  const std::string& Format) {
  // The index joins the part before upper-casing: "fMain", "TImageList", "ilLoad", 3 and "PNG"
  // give "_FMAIN_TIMAGELIST_ILLOAD_3_PNG".
  return ComponentResourceName(FormName, ClassName, ListName + "_" + std::to_string(Index), Format);
}

std::string TextResourceName(const std::string& FormName, const std::string& Key) {
  return Upper("_" + FormName + "_" + Key);
}

std::string TrayIconResourceName(int IconNumber) {
  return std::to_string(IconNumber);
}

void WalkImageList(int Count, bool Grow, const std::function<bool(int Index)>& Take) {
  const int end = Grow ? kMaxGrowEntries : Count;
  for (int index = 0; index < end; ++index) {
    if (!Take(index) && Grow) return;
  }
}

}  // namespace vexil
