#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vexil {

// The user's freedesktop Trash ($XDG_DATA_HOME/Trash): an item moved there
// lies in files/ under a free name, with info/<name>.trashinfo holding its
// URL-encoded original path and the deletion time.
std::string TrashFolder();

// Moves the file or folder at the absolute `path` to the Trash; false with
// `error` set when it could not. The time comes from the program's clock.
bool MoveToTrash(const std::string& path, std::string& error);
// The same for the item `name` of the open folder `dir` (TreeAt.h), which
// had the absolute `path`: the item moved is the one in that folder, even
// when a component of `path` has been replaced since the folder was opened.
bool MoveToTrashAt(int dir, const std::string& name, const std::string& path, std::string& error);

// One deleted item: its name in files/, the path it had, when it was deleted
// (local time, "YYYY-MM-DDThh:mm:ss").
struct TrashEntry {
  std::string name;
  std::string originalPath;
  std::string deletionDate;
};
// The items of the Trash whose info file is well formed (an absolute path
// without NUL and without "." or ".." parts, a deletion date) and whose item
// is there; other info files are passed over.
std::vector<TrashEntry> TrashEntries();
// Puts the item back at its original path (its folder made when missing),
// never over an item that is there now, and drops its info file.
bool RestoreFromTrash(const TrashEntry& entry, std::string& error);

// Percent-encodes everything but unreserved characters and "/" (the Path= form).
std::string TrashPathEncode(const std::string& path);
// Its reverse, for any percent-encoded text; none when a "%" is not followed
// by two hexadecimal digits.
std::optional<std::string> PercentDecode(const std::string& text);

}  // namespace vexil
