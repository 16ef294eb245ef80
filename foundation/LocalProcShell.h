#pragma once

#include <string>
#include <vector>

#include "platform/MessageBus.h"

namespace vexil {

// The known folders the program asks for.
enum class TMySpecialFolder {
  mcfPersonal,
  mcfAppData,
  mcfLinks,
  mcfFavorites,
  mcfExplorer,
  mcfCommand,
  mcfFont,
  mcfSystem
};

namespace TLocalProc {

// The published known-folder id of the folder ("{FDD39AD0-...}").
std::string KnownFolderId(TMySpecialFolder specialFolder);
// The known folder as the desktop names it (XDG user dirs and data folders);
// the file manager and the command interpreter as programs in the system
// folder; empty where the desktop has no such folder (Links, Favorites).
std::string GetSystemDirEx(TMySpecialFolder specialFolder);
// GetSystemDirEx, else the folder made from the documents, data and system
// folders (Links and Favorites beside the documents folder), else the folder
// of the running program.
std::string GetSystemDir(TMySpecialFolder specialFolder);

// Opens the folder in the file manager from a thread of its own; returns at once.
void BrowseFolder(const std::string& path, bool checkOpened, bool minimized);
// Shows the item selected in its folder: through the running file manager
// when one answers, else the folder opens.
void BrowseFolderAndSelectItem(const std::string& Path);
// Opens the file with the desktop's program for it. A missing file, or one
// that cannot be started, shows the program's error box with the path.
void LaunchFile(const std::string& path);

// The file managers' open windows. No Linux file manager tells which folders
// it shows: GetOpenFolder gives the folder windows a file-manager stand-in
// announced (platform/ShellNotify; handles as decimal text), GetOpenFolders
// nothing.
void GetOpenFolder(WindowHandle Handle, WindowHandle AppHandle, std::vector<std::string>& List);
void GetOpenFolders(std::vector<std::string>& FolderList);

}  // namespace TLocalProc
}  // namespace vexil
