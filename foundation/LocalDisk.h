#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vexil::LocalDisk {

// The disk steps of the local file layer. Each answers 0 or the system's
// error number of the failure, so the caller can word it (ErrorText) and
// undo what it prepared. Nothing here follows a symbolic link or overwrites
// what it was not told to overwrite.
//
// A path below a sync folder's root (SetRootOf says which) is reached from
// that root without following a link in any of its components: a step
// whose path leads through a link there fails with ELOOP and touches
// nothing, so that no write lands in a folder a link points to. A link in
// the place of the item itself is the user's and stays as it is: Delete
// leaves it and answers 0 (the synced item is gone from there already),
// MakeDirs answers ELOOP for it.

// "[<code>]: <the system's message for it>".
std::string ErrorText(int code);

// Every step takes an absolute path: a relative one (an item whose folder
// was never known) is refused with EINVAL and a log line saying so, and is
// never resolved against the process's working folder. Absolute answers 0
// for an absolute path, else EINVAL after that log line; RefusalText is the
// line's text.
int Absolute(const std::string& path);
std::string RefusalText(const std::string& path);

// Renames without ever replacing an existing target (EEXIST then); EXDEV
// when the two lie on different file systems.
int Rename(const std::string& from, const std::string& to);
// Rename, and across file systems a copy (file with its last-write time, or
// the whole folder tree) followed by the removal of the source. A failed
// copy removes what it made; a source that cannot be removed afterwards is
// reported with its error, the copy staying in place.
int Move(const std::string& from, const std::string& to);
// Renames a file over the one at `to` (a link there is replaced, never
// followed): for a file written whole beside its place and put in it.
int Replace(const std::string& from, const std::string& to);
int MakeDir(const std::string& path);
// MakeDir of every missing level; 0 for an existing folder.
int MakeDirs(const std::string& path);
int RemoveDir(const std::string& path);
// Copies a file with its last-write time; an existing target is replaced.
int CopyFile(const std::string& from, const std::string& to);
// Creates a new file for reading and writing (fails when one exists) and
// returns its descriptor, or -1 with `error` set.
int CreateNew(const std::string& path, int& error);
// Opens a file as open(2) does: a descriptor, or -1 with errno set. Below a
// root the file is reached from the root and is not followed when it is a
// link itself, so a link in the place of its folder or of the file fails
// with ELOOP and opens nothing there. A TFileStream's opener for the files
// the engine writes below a root.
int Open(const std::string& path, int flags, unsigned rights);
// Into the Trash, or permanently; 0 or the error number (EIO when the
// platform gives none).
int Delete(const std::string& path, bool toRecycle);

// Sets (readOnly) or clears the read-only state of a regular file: read-only
// is a file without any write bit; clearing gives the owner the write bit
// back. The bits are written only when the state changes. ENOENT for
// nothing at the path, EISDIR for anything but a regular file (a link is
// not followed).
int SetReadOnly(const std::string& path, bool readOnly);

// True when both paths (or their nearest existing ancestors) lie on one
// file system.
bool SameFileSystem(const std::string& a, const std::string& b);

// A test's fault injector: asked before every step acts (a delete or a copy
// across file systems once it has found its item) with the step's name
// ("rename", "copy", "mkdir", "rmdir", "create", "open", "delete",
// "unlink", "opendir", "chmod") and
// its first path; a non-zero answer makes the step fail with that error
// number without touching the disk. nullptr removes it.
using TDiskFault = std::function<int(std::string_view step, const std::string& path)>;
// Empty at start-up: the program's disk steps fail only as the disk makes them.
void SetDiskFault(TDiskFault fault);
// Answers the root of the sync folder that holds a path, empty for a path in
// none. nullptr removes it.
using TRootOf = std::function<std::string(const std::string& path)>;
// Empty at start-up: the sync controller fills it when it is made.
void SetRootOf(TRootOf rootOf);
// The injected error of a step taken outside this unit ("opendir" of the
// listings); 0 without a fault.
int Fault(std::string_view step, const std::string& path);

}  // namespace vexil::LocalDisk
