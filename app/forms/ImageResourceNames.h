#pragma once

#include <functional>
#include <string>

namespace vexil {

// The names of the pictures and texts in the picture library, in upper
// case: "_" + window + "_" + component class + "_" + part + "_" + format,
// where an image list's part is its name + "_" + the entry's index; texts
// are "_" + window + "_" + key.

inline constexpr char kAppIconResource[] = "_APPICON";
// The windows' names in the library, the names their forms have.
inline constexpr char kMainFormName[] = "fMain";
inline constexpr char kLoginFormName[] = "fLogin";
inline constexpr char kTrayWinFormName[] = "fTrayWin";
inline constexpr char kFileShareFormName[] = "FileShareForm";
inline constexpr char kFolderPropertiesFormName[] = "fFolderProperties";
// The notification window and its content frames.
inline constexpr char kHintFormName[] = "frmHintFormEx";
inline constexpr char kHintInfoFrameName[] = "frHintInfo";
inline constexpr char kHintScrInfoFrameName[] = "frHintScrInfo";
inline constexpr char kThumbImageResource[] = "_THUMB_IMAGE_PNG";

std::string ComponentResourceName(const std::string& FormName, const std::string& ClassName,
                                  const std::string& Part, const std::string& Format);
std::string ImageListResourceName(const std::string& FormName, const std::string& ClassName,
                                  const std::string& ListName, int Index,
                                  const std::string& Format);
std::string TextResourceName(const std::string& FormName, const std::string& Key);
// The tray icons are numbered 101 to 106.
std::string TrayIconResourceName(int IconNumber);

// The most entries a growing image list takes from the library.
inline constexpr int kMaxGrowEntries = 10'000'000;

// The walk over an image list's entries: index 0, 1, ... below Count, or
// with Grow below kMaxGrowEntries. `Take` puts the library's picture of
// the entry into the list and answers whether there was one; with Grow the
// first entry without one ends the walk, without Grow that entry keeps its
// picture and the walk goes on.
void WalkImageList(int Count, bool Grow, const std::function<bool(int Index)>& Take);

}  // namespace vexil
