#pragma once

#include <cstdint>
#include <string>

#include "foundation/WindowMessages.h"
#include "model/SyncFolderRow.h"
#include "platform/MessageBus.h"

namespace vexil::TLocalProc {

// The changes the program itself makes to files and folders. Before an
// operation touches a path inside a sync folder it registers ignore events
// in that folder's list, so that the folder's monitor does not report the
// program's own change as the user's; when the disk step fails they are
// withdrawn again. The operations never raise (MyMoveDir's missing source
// excepted): they log a failure and return its message, empty on success.
//
// A sync folder argument is the folder whose monitor sees the change, or nil
// for none; the id forms look the folder up in the sync controller's list
// (id 0: none). The folder is held by a counted reference for the whole
// operation. Paths are normalised first; an event is registered only for a
// path inside the folder's root, since no other path is reported to it.
//
// What the monitor (inotify over the folder's whole tree) reports, and so
// what each operation registers:
//   created (IN_CREATE; IN_MOVED_TO from outside the tree)     shtaAdded
//   removed (IN_DELETE; IN_MOVED_FROM to outside the tree)     shtaDeleted
//   written file closed (IN_CLOSE_WRITE)                       shtaUpdated
//   renamed within one folder (IN_MOVED_FROM + IN_MOVED_TO)    shtaRenamedOld + shtaRenamedNew
//   moved to another folder of the tree (the same pair)        shtaDeleted + shtaAdded
// Operation                         registers
//   MyRenameFile, MyRenameDir,      old/shtaRenamedOld + new/shtaRenamedNew when both lie in one
//   MyMoveFile, MyMoveDir (whole)   folder of one sync folder; else old/shtaDeleted in the old
//                                   sync folder, new/shtaAdded in the new one; across file systems
//                                   (copy, then delete) a file adds new/shtaUpdated
//   MyMoveFile onto a file          target/shtaDeleted first (it goes to the Trash)
//   MyDeleteFile                    path/shtaDeleted
//   MyDeleteDir                     path/shtaDeleted; every item below it too unless the tree goes
//                                   to a Trash on its own file system (one rename)
//   MyCreateDir                     path/shtaAdded
//   MyCopyFile                      new/shtaAdded (a new target) + new/shtaUpdated
//   MyMoveDir (merge)               each emptied source folder and the source root/shtaDeleted;
//                                   the files moved and folders made carry none
//   LockMyFile / UnLockMyFile       path/shtaAdded / path/shtaUpdated (the close) + shtaDeleted
//   MyCopyDir                       nothing: the copy is new content

std::string MyRenameFile(const std::string& oldName, const std::string& newName,
                         TSyncFolder* SFolder);
std::string MyRenameFile(const std::string& oldName, const std::string& newName,
                         std::int64_t SFolder_Id);
std::string MyRenameDir(const std::string& oldName, const std::string& newName,
                        TSyncFolder* SFolder);
std::string MyRenameDir(const std::string& oldName, const std::string& newName,
                        std::int64_t SFolder_Id);
// Into the Trash with toRecycle, else permanently; a missing file is no error.
std::string MyDeleteFile(const std::string& name, TSyncFolder* SFolder, bool toRecycle);
std::string MyDeleteFile(const std::string& name, std::int64_t SFolder_Id, bool toRecycle);
std::string MyDeleteDir(const std::string& name, TSyncFolder* SFolder, bool toRecycleBin);
std::string MyDeleteDir(const std::string& name, std::int64_t SFolder_Id, bool toRecycleBin);
// An existing target goes to the Trash first; the target's folder must exist.
std::string MyMoveFile(const std::string& oldName, const std::string& newName,
                       TSyncFolder* OldSFolder, TSyncFolder* NewSFolder);
std::string MyMoveFile(const std::string& oldName, const std::string& newName,
                       std::int64_t OldSFolder_Id, std::int64_t NewSFolder_Id);
// Moves a folder, or merges it into an existing one. Raises TLocalException
// when there is no source folder.
std::string MyMoveDir(const std::string& oldName, const std::string& newName,
                      TSyncFolder* OldSFolder, TSyncFolder* NewSFolder);
std::string MyMoveDir(const std::string& oldName, const std::string& newName,
                      std::int64_t OldSFolder_Id, std::int64_t NewSFolder_Id);
// One move of a whole folder, also across file systems; no events.
std::string MyMoveDir2(const std::string& oldPath, const std::string& newPath);
// MyMoveDir2 for the move of a sync folder: a failure is logged as such.
std::string MyMoveDir3(const std::string& oldPath, const std::string& newPath);
// Creates one level; an existing folder is success.
std::string MyCreateDir(const std::string& name, TSyncFolder* SFolder);
std::string MyCreateDir(const std::string& name, std::int64_t SFolder_Id);
// Copies a file, replacing an existing target; false on failure (logged).
bool MyCopyFile(const std::string& sourceName, const std::string& newName, TSyncFolder* SFolder);
bool MyCopyFile(const std::string& sourceName, const std::string& newName, std::int64_t SFolder_Id);

// Copies a folder tree as listed by GetAllFiles (hidden items and temp-named
// folders stay behind); with a window, posts WM_SET_MOVE_PROGRESS before the
// first item and after each.
std::string MyCopyDir(const std::string& sourceName, const std::string& NewName,
                      WindowHandle sourceHandle, bool getTempFiles, bool KeepFolderIcons);

// The invalid handle of LockMyFile.
constexpr int INVALID_HANDLE_VALUE = -1;
// Reserves a name: creates the file new and keeps it open; the invalid
// handle when it exists or cannot be made. Raises what it logs.
int LockMyFile(const std::string& FileName, TSyncFolder* SFolder);
// Closes a handle of LockMyFile and deletes its file; an invalid handle
// does nothing.
void UnLockMyFile(const std::string& FileName, int Handle, TSyncFolder* SFolder);

}  // namespace vexil::TLocalProc
