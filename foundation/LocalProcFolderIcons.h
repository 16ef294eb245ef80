#pragma once

#include <string>
#include <vector>

namespace vexil {

// A custom icon found below a folder: Folder is the path relative to the
// folder examined, or "*ROOT*" for that folder itself.
struct TFolderIconInfo {
  std::string Folder;
  std::string IconFile;
  int IconIndex = -1;
  bool WarnFlag = false;
};
using TFolderIconInfoArr = std::vector<TFolderIconInfo>;

inline constexpr const char* kRootFolderIconEntry = "*ROOT*";

namespace TLocalProc {

// Gives the folder a custom icon from the program's icon library (or
// CustomIconFile when that file exists): through desktop.ini on the old
// desktops, through the shell's folder setting on the newer ones. With
// AMakeWarnFlag the folder's desktop.ini also gets [DirWarn] FavDir=1.
// Nothing for a missing folder. The requests go to the folder-settings layer.
void SetFolderIcon(const std::string& Folder, int IconIndexXP, int IconIndexW7, bool AMakeWarnFlag,
                   const std::string& CustomIconFile = "");
// The folder's custom icon; true when it has one. WarnFlag changes only when
// the folder's desktop.ini holds [DirWarn] FavDir.
bool GetFolderIcon(const std::string& Folder, std::string& IconFile, int& iconIndex,
                   bool& WarnFlag);
// The custom icons of every folder below Folder (hidden and temp folders
// too, in listing order), then of Folder itself as "*ROOT*".
bool GetFolderIconInfo(const std::string& Folder, TFolderIconInfoArr& AFolderIconInfo);
// Removes the folder's desktop.ini.
void DeleteFolderIcon(const std::string& AFolder);

// The program's icon library: "Sync.dll" in the program's folder.
std::string DefaultIconLibrary();

}  // namespace TLocalProc
}  // namespace vexil
