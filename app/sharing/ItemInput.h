#pragma once

#include <string>
#include <vector>

namespace vexil {

// What the user types about an item in the sharing and properties windows,
// checked before it reaches the service or the disk.

// The items of an address text: blanks and commas count as separators as
// ";" does, and so does every other character up to the blank (line breaks);
// an item in double quotes is taken whole (a doubled quote inside stands for
// one). Items come in order and may be empty; nothing is checked here.
std::vector<std::string> SplitInviteItems(const std::string& AText);

// A single name inside a folder: not empty, no "/" or NUL, not "." or "..".
bool IsLeafName(const std::string& AName);

// Renames ADirectory/AOldName to ADirectory/ANewName on disk, never
// replacing what is there; a new name that is no leaf name is refused. The
// same name succeeds without touching the disk. False on a refusal or a
// failure (logged under `context` with the system's reason).
bool RenameLeaf(const std::string& ADirectory, const std::string& AOldName,
                const std::string& ANewName, const char* context);

}  // namespace vexil
