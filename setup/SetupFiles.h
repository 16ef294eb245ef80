#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>

// Files and folders of the setup: moving a file in use aside, deleting
// trees with their guards, collecting what an uninstall removes, digests,
// drive tests and free space.
namespace vexil::setup {

// Moves `path` to path + ".bak", or path + ".(n).bak" for the first free n
// from 2 (never over an existing file). With `schedule` the moved file is
// also to be deleted at reboot, which this system cannot do (an open file
// can simply be unlinked): the result is then false though the file moved.
bool RenameToBak(const std::string& path, bool schedule, std::string& newPath);
// No delayed deletion here: always false, nothing written.
bool DeleteAtReboot(const std::string& path, bool isFile);
// For a file in use: moved to its ".bak" name and scheduled; false, since
// the scheduling cannot be done (the file is moved aside either way).
bool RenameAndDeleteAtReboot(const std::string& path);

// Whether `dir` may be emptied: an absolute path that is not "/" and not
// the root of a mounted file system (".." and "." segments refused too).
bool IsDeletableDir(const std::string& dir);
// Deletes everything below `dir` (links themselves, never what they point
// to; read-only entries made writable first); with `removeDir`, and when all
// went, the folder too. False for a refused or missing folder and whenever
// something stayed; an entry that vanished meanwhile counts as deleted.
bool DeleteDirTree(const std::string& dir, bool removeDir);
// As DeleteDirTree; a file that cannot be deleted is moved aside instead
// (RenameAndDeleteAtReboot), which still counts as a failure.
bool DeleteDirTreeOrDelay(const std::string& dir, bool removeDir);
// Removes the folder when it is empty (errors ignored); nothing for a
// refused path. Callers check afterwards whether it still exists.
void RemoveDirOrDelay(const std::string& dir);

// Every file below `dir`, all levels, each inserted at the head of `list`:
// the list ends in the reverse of the listing order (names sorted per
// folder, folders before their contents).
void CollectFilesRecursive(std::list<std::string>& list, const std::string& dir);
// Every folder below `dir`, deeper folders before their parents (the
// reverse of the listing), then `dir` itself when asked; nothing when `dir`
// is missing.
void CollectDirTree(const std::string& dir, std::list<std::string>& list, bool includeRoot);
void CollectDirTreeAndRoot(const std::string& dir, std::list<std::string>& list);

// The setup's own MD5: the digest of a whole file (raises
// std::runtime_error when it cannot be read) and its hex text, two upper-case
// digits per byte.
using TMD5Bytes = std::array<std::uint8_t, 16>;
TMD5Bytes MD5OfFile(const std::string& path);
std::string MD5DigestToHex(const TMD5Bytes& digest);
// MD5DigestToHex of MD5OfFile; empty when the file is missing or unreadable.
std::string GetFileMD5Hex(const std::string& path);

// The extension, without regard to case, is ".dll", ".ocx" or ".so".
bool IsDllOrOcx(const std::string& path);
// The nearest existing ancestor lies on a local, non-removable file system.
bool IsFixedDrive(const std::string& path);
// Bytes free for the caller where `path` is (its nearest existing
// ancestor); -1 when that cannot be measured.
std::int64_t GetFreeSpace(const std::string& path);
// More than 50 MiB free.
bool HasEnoughSpace(const std::string& path);
// The system-wide installation is the caller's to make: the effective user
// is root, or may write where the program files ($PROGFILES$) and the machine
// folder go (each one's nearest existing ancestor, since the install makes
// them). False before InitPaths.
bool IsUserAdmin();

}  // namespace vexil::setup
