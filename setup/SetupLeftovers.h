#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a removal leaves once the product's own items are gone: the folders
// that only held them, and the keys that only led to its values. Called by
// the uninstall thread after its walk, outside an update.
namespace vexil::setup {

// The folders that stay even when empty: the machine's and the user's own
// (the install root's program and shared-data folders, the file manager's
// extension folder, the home and its standard folders, the temporary one).
std::vector<std::string> StandingFolders();
// Removes each folder above a removed item (`removed`: files and folders,
// gone or not) that is empty now, going up until a standing folder or one
// that still holds something; only inside the install root's "opt" and
// "usr/local/share" and the user's home, never a mount's root.
void RemoveEmptiedFolders(const std::vector<std::string>& removed);
// Deletes this run's working folder (GetTempInstDir) with all it holds; the
// user's temporary folder above it, which the client shares, stays.
void RemoveWorkingFolder();
// Removes every key of the hive (a root number) that holds neither values
// nor keys, deepest first: the hives are the product's own files, so an
// empty key is one its removal emptied.
void RemoveEmptyKeys(std::uint32_t root);

}  // namespace vexil::setup
