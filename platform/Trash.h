#pragma once

#include <string>

namespace vexil {

// The user's freedesktop Trash ($XDG_DATA_HOME/Trash): an item moved there
// lies in files/ under a free name, with info/<name>.trashinfo holding its
// URL-encoded original path and the deletion time.
std::string TrashFolder();

// Moves the file or folder at the absolute `path` to the Trash; false with
// `error` set when it could not. The time comes from the program's clock.
bool MoveToTrash(const std::string& path, std::string& error);

// Percent-encodes everything but unreserved characters and "/" (the Path= form).
std::string TrashPathEncode(const std::string& path);

}  // namespace vexil
