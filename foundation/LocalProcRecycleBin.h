#pragma once

#include <string>

namespace vexil::TLocalProc {

// Deleted items in the desktop's Trash, found by the path they had. Paths
// compare without regard to case; IsDir, PathToFind and md5 change nothing.

// True when the Trash holds an item that was deleted from `path`.
bool IsFSObjInOSRecycleBin(const std::string& path, bool IsDir, const std::string& PathToFind);
// Puts back the item deleted last from `path`; the others stay in the Trash.
bool RestoreFSObjFromRecycleBin(const std::string& path, bool IsDir, const std::string& md5);
// Answers an empty text.
std::string FindFSObjInOSRecycleBin(const std::string& path, bool IsDir,
                                    const std::string& PathToFind);

}  // namespace vexil::TLocalProc
