#pragma once

#include <cstdint>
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

// True when the item at path itself is a symbolic link. A link stays local
// whatever it points to (a folder outside the sync folder would publish
// private files, one to an ancestor would make every walk endless): the
// first time a path is met as a link, one log line says so. Any thread.
bool IsLinkLeftLocal(const std::string& path);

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

// Whether the folder has a sub-folder (hidden and temp ones count); false
// for a missing folder. getTempFiles and IncludeAll change nothing: a folder
// with sub-folders at any level has one at the top.
bool HasSubDirs(const std::string& tdirName, bool getTempFiles, bool IncludeAll);

// True for a missing folder or one without entries; with AllowEmptySubDirs
// a tree of empty folders counts as empty. Hidden files count.
bool IsDirEmpty(const std::string& path, bool AllowEmptySubDirs);

// The bytes of the files GetAllFiles lists below path (hidden files and
// hidden or temp folders not counted); 0 on failure.
std::int64_t GetDirSize(const std::string& path);

// The size of a file; -1 for a folder, a link or nothing.
std::int64_t GetFileSizeByName(const std::string& FileName);

// The last-write time of a file in local time; 0 when it cannot be read.
TDateTime GetFileDateTime(const std::string& FileName);

// Whether the file can be read now: opened for reading, and with
// ShareReadMode false no other holder at all, with true no holder of an
// exclusive lock (a busy file is one whose lock or lease probe fails); then
// empty or one byte readable.
bool CanAccessFile(const std::string& APath, bool ShareReadMode);

}  // namespace vexil::TLocalProc
