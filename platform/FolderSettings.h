#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexil {

// Custom folder icons as the desktop of the other clients knows them: a
// folder's desktop.ini, the attributes that make the file manager read it, and
// the shell's folder icon setting. No Linux file manager reads any of this, and
// a desktop.ini written into a sync folder would travel to the account, so the
// layer records what was asked, answers later questions from that record, and
// changes nothing on disk. Folders are named by their absolute paths.
namespace FolderSettings {

inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;

// desktop.ini of `folder`: one value, section and key compared without regard
// to ASCII case.
void WriteIniValue(const std::string& folder, const std::string& section, const std::string& key,
                   const std::string& value);
std::optional<std::string> ReadIniValue(const std::string& folder, const std::string& section,
                                        const std::string& key);
bool IniExists(const std::string& folder);
// Removes the file, and with it the shell's icon setting, which lives in it.
void DeleteIni(const std::string& folder);

// The attributes set on a path (the folder, or its desktop.ini); nothing when
// none were set.
void SetAttributes(const std::string& path, std::uint32_t attributes);
std::optional<std::uint32_t> Attributes(const std::string& path);

// The shell's icon setting of a folder.
struct CustomIcon {
  std::string iconFile;
  int iconIndex = 0;
};
void SetCustomIcon(const std::string& folder, const CustomIcon& icon);
std::optional<CustomIcon> GetCustomIcon(const std::string& folder);

// Every change asked for so far, one readable line each, oldest first.
std::vector<std::string> Requests();
// Forgets every record (a new session of the desktop).
void Reset();

}  // namespace FolderSettings
}  // namespace vexil
