/*
 * Writes, reads, lists and removes the custom icons of folders through the FolderSettings layer.
 * Setting and reading both ask IconWay which mechanism the desktop version uses, so an icon is
 * looked up in the place where it would have been written. The warning flag is separate from that
 * choice and lives in desktop.ini on every version. GetFolderIconInfo builds on GetFolderIcon,
 * calling it for each real folder of a tree.
 */
#include "foundation/LocalProcFolderIcons.h"

#include <filesystem>

#include "foundation/CatchAndLog.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcPaths.h"
#include "platform/FolderSettings.h"
#include "platform/System.h"

namespace vexil::TLocalProc {
namespace fs = std::filesystem;
namespace {

constexpr const char* kShellClassInfo = ".ShellClassInfo";
constexpr const char* kDirWarn = "DirWarn";

// The folder as the settings layer names it: absolute, no trailing "/".
std::string FolderKey(const std::string& folder) {
  // The loop below stops at one character, so that the root "/" stays a valid path.
  std::string path = TMyProc::ExtFileName(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsDir(const std::string& path) {
  std::error_code failed;
  return !path.empty() && fs::is_directory(path, failed);
}

enum class TIconWay { DesktopIni, FolderSetting, None };

// Versions not named here get None: no icon is written or read for them, though the warning flag
// still is.
TIconWay IconWay() {
  switch (TInterfaceController::GetOSVersion()) {
    case TOSVersion::vwW2K:
    case TOSVersion::vwXP:
    case TOSVersion::vw2003:
      return TIconWay::DesktopIni;
    case TOSVersion::vwVista:
    case TOSVersion::vwWin7:
    case TOSVersion::vwWin8:
      return TIconWay::FolderSetting;
    default:
      return TIconWay::None;
  }
}

// Accepts a number only when it uses up the whole text: "12" gives 12, while "12x" gives nothing.
// Empty text and values outside int make stoi throw, which ends as nothing too.
std::optional<int> ToInt(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    return used == text.size() ? std::optional(value) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  // Text of blanks alone has no first position and gives ""; the substr is not evaluated then.
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The values are written before the attributes are set, because the attributes apply to the
// desktop.ini that the writes fill.
void SetIconByIni(const std::string& folder, const std::string& iconFile, int index) {
  CatchAndLog("SetFolderIconXP", 0, [&] {
    FolderSettings::WriteIniValue(folder, kShellClassInfo, "IconFile", iconFile);
    FolderSettings::WriteIniValue(folder, kShellClassInfo, "IconIndex", std::to_string(index));
    FolderSettings::WriteIniValue(folder, kShellClassInfo, "InfoTip", "");
    // The attributes that make the file manager read the file.
    FolderSettings::SetAttributes(folder + "/desktop.ini", FolderSettings::kAttributeSystem |
                                                               FolderSettings::kAttributeHidden);
    FolderSettings::SetAttributes(folder, FolderSettings::kAttributeSystem);
    return 0;
  });
}

// desktop.ini's icon: IconFile and IconIndex (old desktops) or IconResource
// "file,index" (newer ones).
void IconFromIni(const std::string& folder, bool resourceForm, std::string& iconFile, int& index) {
  if (!resourceForm) {
    iconFile = FolderSettings::ReadIniValue(folder, kShellClassInfo, "IconFile").value_or("");
    // A missing or malformed number becomes -1, the same value TFolderIconInfo starts with.
    index = ToInt(FolderSettings::ReadIniValue(folder, kShellClassInfo, "IconIndex").value_or(""))
                .value_or(-1);
    return;
  }
  const std::string resource =
      FolderSettings::ReadIniValue(folder, kShellClassInfo, "IconResource").value_or("");
  // The last comma separates the index, so a comma in the file name survives: "a,b.dll, 5" gives
  // the file "a,b.dll" and, once trimmed, the index 5. Without a comma both outputs stay as they
  // were.
  const auto comma = resource.rfind(',');
  if (comma == std::string::npos) return;
  iconFile = resource.substr(0, comma);
  index = ToInt(Trim(resource.substr(comma + 1))).value_or(-1);
}

}  // namespace

std::string DefaultIconLibrary() {
  return fs::path(ExecutablePath()).parent_path().string() + "/Sync.dll";
}

void SetFolderIcon(const std::string& Folder, int IconIndexXP, int IconIndexW7, bool AMakeWarnFlag,
                   const std::string& CustomIconFile) {
  CatchAndLog("TLocalProc.SetFolderIcon", 0, [&] {
    const std::string folder = FolderKey(Folder);
    if (!IsDir(folder)) return 0;
    const std::string custom = TMyProc::ExtFileName(CustomIconFile);
    std::error_code failed;
    // The error_code form of exists reports a failed check as false rather than throwing, so an
    // unreachable custom file falls back to the library.
    const std::string iconFile =
        !custom.empty() && fs::exists(custom, failed) ? custom : DefaultIconLibrary();
    switch (IconWay()) {
      case TIconWay::DesktopIni:
        SetIconByIni(folder, iconFile, IconIndexXP);
        break;
      case TIconWay::FolderSetting:
        CatchAndLog("SetFolderIconWin7", 0, [&] {
          FolderSettings::SetCustomIcon(folder, {iconFile, IconIndexW7});
          return 0;
        });
        break;
      case TIconWay::None:
        break;
    }
    // Stands outside the switch, so the flag is written whichever way the icon went.
    if (AMakeWarnFlag) {
      FolderSettings::WriteIniValue(folder, kDirWarn, "FavDir", "1");
    }
    return 0;
  });
}

bool GetFolderIcon(const std::string& Folder, std::string& IconFile, int& iconIndex,
                   bool& WarnFlag) {
  // Cleared before anything can fail, so an early exit cannot leave an old name behind. The index
  // and the flag keep the caller's values unless something is read for them.
  IconFile.clear();
  return CatchAndLog("TLocalProc.GetFolderIcon", false, [&] {
    const std::string folder = FolderKey(Folder);
    if (!IsDir(folder)) return false;
    const bool hasIni = FolderSettings::IniExists(folder);
    switch (IconWay()) {
      case TIconWay::DesktopIni:
        if (hasIni) IconFromIni(folder, false, IconFile, iconIndex);
        break;
      case TIconWay::FolderSetting:
        if (const auto icon = FolderSettings::GetCustomIcon(folder)) {
          IconFile = icon->iconFile;
          iconIndex = icon->iconIndex;
        }
        // desktop.ini is consulted only when the folder setting named no file; the setting wins
        // when both exist.
        if (IconFile.empty() && hasIni) IconFromIni(folder, true, IconFile, iconIndex);
        break;
      case TIconWay::None:
        break;
    }
    // Read even when no icon was found. Any whole number but 0 sets the flag; 0 or text that is no
    // number clears it.
    if (const auto warn = FolderSettings::ReadIniValue(folder, kDirWarn, "FavDir")) {
      WarnFlag = ToInt(*warn).value_or(0) != 0;
    }
    return !IconFile.empty();
  });
}

bool GetFolderIconInfo(const std::string& Folder, TFolderIconInfoArr& AFolderIconInfo) {
  AFolderIconInfo.clear();
  return CatchAndLog("TLocalProc.GetFolderIconInfo", false, [&] {
    const std::string root = FolderKey(Folder);
    if (!IsDir(root)) return false;
    // Collected aside and handed over only after the complete walk, so an exception on the way
    // leaves the caller's array empty, not half filled.
    TFolderIconInfoArr found;
    const auto add = [&](const std::string& path, const std::string& name) {
      TFolderIconInfo info;
      // A folder that has the warning flag but no icon is left out, since GetFolderIcon answers by
      // the icon alone.
      if (GetFolderIcon(path, info.IconFile, info.IconIndex, info.WarnFlag)) {
        info.Folder = name;
        found.push_back(std::move(info));
      }
    };
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
      // is_directory looks through a link, hence the second test; the iterator does not descend
      // into linked folders by default either.
      if (it->is_directory() && !it->is_symlink()) {
        add(it->path().string(), fs::relative(it->path(), root).string());
      }
    }
    add(root, kRootFolderIconEntry);
    AFolderIconInfo = std::move(found);
    return true;
  });
}

void DeleteFolderIcon(const std::string& AFolder) {
  CatchAndLog("TLocalProc.DeleteFolderIcon", 0, [&] {
    FolderSettings::DeleteIni(FolderKey(AFolder));
    return 0;
  });
}

}  // namespace vexil::TLocalProc
