// The controller's shortcuts among the user's favourite places and its folder icon.
#include "model/InterfaceControllerLinks.h"

#include <filesystem>

#include "foundation/Exceptions.h"
#include "foundation/LocalProcFolderIcons.h"
#include "foundation/LocalProcShell.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcLinks.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

bool OldDesktop(TOSVersion version) {
  return version == TOSVersion::vwW2K || version == TOSVersion::vwXP ||
         version == TOSVersion::vw2003;
}

bool NewerDesktop(TOSVersion version) {
  return version == TOSVersion::vwVista || version == TOSVersion::vwWin7 ||
         version == TOSVersion::vwWin8;
}

std::string LinksFolder() {
  return TLocalProc::GetSystemDir(TMySpecialFolder::mcfLinks);
}

// The last component of the path, also of one that ends with a delimiter.
std::string LastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

std::string FavouritesFolder(TOSVersion Version) {
  if (OldDesktop(Version)) {
    return TLocalProc::GetSystemDir(TMySpecialFolder::mcfFavorites);
  }
  return NewerDesktop(Version) ? LinksFolder() : std::string();
}

void AddShortcutToFavorites(TInterfaceController& /*controller*/, const std::string& dirPath) {
  try {
    const std::string linkPath = FavouritesFolder(TInterfaceController::GetOSVersion());
    if (linkPath.empty()) {
      throw TLocalException("linkPath is empty");
    }
    // The desktop keeps no such folder of its own: the first shortcut makes it.
    fs::create_directories(linkPath);
    TLocalProc::CreateLink(dirPath, linkPath, "", "", "", 0, true, false);
  } catch (...) {
    LogCaught("TInterfaceController.AddShortcutToFavorites");
  }
}

void DeleteShortcutFromFavorites(TInterfaceController& /*controller*/, const std::string& dirPath) {
  try {
    if (!NewerDesktop(TInterfaceController::GetOSVersion())) {
      return;
    }
    const fs::path link = fs::path(LinksFolder()) / (LastComponent(dirPath) + ".lnk");
    TLocalProc::MyDeleteFile(link.string(), nullptr, false);
  } catch (...) {
    LogCaught("TInterfaceController.DeleteShortcutFromFavorites");
  }
}

void SetFolderIcon(TInterfaceController& /*controller*/, const std::string& Folder) {
  TLocalProc::SetFolderIcon(Folder, -2001, -1001, false);
}

}  // namespace vexil
