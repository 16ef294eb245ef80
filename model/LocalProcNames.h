#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexil::TLocalProc {

// The naming rules of the local file layer: conflicted copies, free names,
// the file manager's new-folder names, names cleaned of characters other
// systems refuse, and the program's hidden ".crvx" temp folders.

// The temp extension of the program: its temp folders' name.
inline constexpr const char* kTempExt = ".crvx";

// The most bytes of one name on the local file systems.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The one check of a name that comes from outside (a server item's name,
// the name at the end of a link address, a name in a history event) before
// it becomes a local file name: not empty, not "." or "..", no "/" and no
// NUL, valid UTF-8, at most kMaxFileNameBytes bytes.
bool IsLocalFileName(std::string_view name);
// The local path of `name` in `folder`, checked to lie directly inside it;
// "" (logged) when the name fails IsLocalFileName. Every outside name goes
// through here on its way to a local path.
std::string LocalPathIn(const std::string& folder, const std::string& name);

// Reads the file manager's new-folder name; called once at start-up (or
// done on the first use of the name).
void InitLocalProc();
// The new-folder name read at start-up (empty when the system has none).
std::string NewFolderName();
// The name the system gives new folders: "New folder" on the desktop
// generations that have one, empty on the others.
std::string GetNewFolderName();
// True for the new-folder name (without regard to case) and its numbered
// forms "New folder (2)", "New folder (3)"...
bool IsNewFolderName(const std::string& S);

// The full path of a free conflicted-copy name for `name` in `dir`:
// "name (conflicted by <computer> dd.MM.yyyy).ext", numbered like
// RenameIfDuplicate when that is taken or the name is one already. A name
// that would pass kMaxFileNameBytes has its stem shortened (never inside a
// character), suffix and extension kept. A name that fails IsLocalFileName
// answers "" (logged).
std::string RenameToConflictedCopy(const std::string& dir, const std::string& name, bool isFile);

// The first free name for the full path oldName: the path itself when free
// (unless forceRename), else "base (N).ext" counting on from a number the
// name already ends with ("a(7).txt" -> "a (8).txt"), the base shortened
// as above when the name would get too long. "" (logged) when the last part
// of the path fails IsLocalFileName.
std::string RenameIfDuplicate(const std::string& oldName, bool isFile, bool forceRename);
// The same for the name oldName in Dir; the result is the free name alone.
// A name that fails IsLocalFileName is refused: "" (logged).
std::string RenameIfDuplicate(const std::string& Dir, const std::string& oldName, bool isFile,
                              bool forceRename);
// Puts the free name into newName; true when it differs from oldName.
bool RenameIfDuplicate(const std::string& Dir, const std::string& oldName, std::string& newName,
                       bool isFile, bool forceRename);

// Replaces each of  " * / : < > ? \ |  by "_"; true when one was replaced.
bool ValidateShortFileName(std::string& ShortFileName);
bool ValidateShortFileName(const std::string& ShortFileName, std::string& NewFileName);

// A hidden temp folder named TmpDir in the active sync folder's root, else
// in the program's temp folder, or (FileName not empty) a file in it:
// with CreateUniqueFile "_" is appended while that path exists; unless
// DontCreateFile an empty file is made there. Empty when neither place
// works (logged with the text naming Dir).
std::string ToVexilTemp(const std::string& Dir, const std::string& FileName,
                        const std::string& TmpDir, bool CreateUniqueFile, bool DontCreateFile);

// Deletes every hidden ".crvx" folder below `directory` with its contents;
// the temp folders are not searched inside and files are never touched.
void RemoveTempCacheDirs(const std::string& directory);

// The cache path of an image's preview in the active sync folder's
// "My Screenshots/.crvx" (made when missing).
std::string GetPreviewImageFileName(const std::string& ImageFileName);
// True for a ".png", ".jpg", ".bmp" or ".gif" file anywhere in the active
// sync folder's "My Screenshots".
bool IsScreenshotByPathAndExt(const std::string& FileName);
bool IsScreenshot(const std::string& AFileName);

// Makes sure a download folder exists: the given one, else the default
// download folder option, else "Downloads" in the program's folder; dirName
// gets the folder used. False when none can be made.
bool CreateDestinationDir(std::string& dirName);

}  // namespace vexil::TLocalProc
