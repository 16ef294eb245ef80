#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/LocalItem.h"

namespace vexil::TLocalProc {

// Listings of local folder trees. A folder's sub-folders come first, in the
// order the system gives them, each followed at once by its whole subtree,
// then the folder's files: every folder stands before its contents.
// Symbolic links are neither followed nor listed, and a name that is not
// UTF-8 is skipped with one log line.

// The tree below tdirName as items (subLevel counted from `subLevel`):
// hidden and temp-named folders are left out with their contents, hidden
// files always, temp files unless getTempFiles. Files must match AMask
// ("*.*" for all). With OnlyZeroLevel the sub-folders are not entered. With
// saveToDB each item is saved as a local-item row as soon as it is found and
// the returned list stays empty. A missing folder gives an empty list; a
// failure nil (logged). A sub-folder that cannot be read is listed without
// its contents (logged).
std::unique_ptr<TLocalItemList> GetAllFiles(const std::string& tdirName, bool getTempFiles,
                                            bool saveToDB, int subLevel, const std::string& AMask,
                                            bool OnlyZeroLevel);

// Adds the full paths of the sub-folders of tdirName (all levels with
// IncludeAll) to subDirList; unless getTempFiles, hidden and temp-named
// folders are skipped (with IncludeAll their own sub-folders are still
// judged one by one). Nothing happens for a nil list or a missing folder.
void GetSubDirs(const std::string& tdirName, std::vector<std::string>* subDirList,
                bool getTempFiles, bool IncludeAll);

enum class TSearchOption { soTopDirectoryOnly, soAllDirectories };
// The folder paths below Path whose names match SearchPattern.
std::vector<std::string> GetDirectoriesEx(const std::string& Path, const std::string& SearchPattern,
                                          TSearchOption SearchOption);

}  // namespace vexil::TLocalProc
