#pragma once

#include <string>

namespace vexil {

// Copies and removals of an item named relative to an open folder (a
// descriptor such as TPathBeneath::Fd(), or AT_FDCWD with a path), which
// never follow a symbolic link: the item is looked at as it is, and each
// folder of a tree is opened from its parent with O_NOFOLLOW, so that an
// item replaced by a link while the step runs is taken as that link (copied
// as a link, removed as a link), never as what it points to. Each answers 0
// or the system's error number of the first failure. Any thread.

// Copies the regular file `fromName` to `toName` with its permission bits
// and last-write time. `fromFlags` and `toFlags` are or-ed into the opens of
// the source and the target (O_NOFOLLOW, O_EXCL for a new target; without
// O_EXCL an existing target is replaced). EINVAL for anything but a regular
// file, EEXIST for a target that is the source itself. The time is set
// through the open file before its close: a time set after the close is one
// more change of the file, which a folder monitor reports as a write.
int CopyFileAt(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
               int fromFlags, int toFlags);

// Copies the item `fromName` (a file, a link, or a folder with everything
// below it) to the new item `toName`: EEXIST when something is there
// already. Folders get their permission bits, files as CopyFileAt; a failed
// copy removes what it made.
int CopyTreeAt(int fromDir, const std::string& fromName, int toDir, const std::string& toName);

// Removes the item `name` and, for a folder, everything below it; 0 when
// there is nothing to remove.
int RemoveTreeAt(int dir, const std::string& name);

}  // namespace vexil
