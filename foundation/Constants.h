#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vexil {

// The product's name, as the notices and captions format it.
inline constexpr const char* kProductName = "Vexil";

// The special folders the service keeps in an account, which the client also
// recognises inside a sync folder. Ordinals are fixed.
enum TAdvDirectory {
  adOthers,
  adAudio,
  adVideo,
  adPhoto,
  adBooks,
  adDocs,
  adGmail,
  adGoogle,
  adOrcut,
  adPicasa,
  adDropbox,
  adScreenshots,
};
inline constexpr int kAdvDirectoryCount = adScreenshots + 1;

// Folder names in TAdvDirectory order.
inline constexpr std::array<const char*, kAdvDirectoryCount> kAdvDirectoryNames = {
    "My Media",    "My Music",    "My Video",    "My Photo",     "My Books",      "My Documents",
    "Gmail files", "Google docs", "Orcut files", "Picasa files", "Dropbox files", "My Screenshots",
};

// Their folder icons in the program's icon library, in the same order.
inline constexpr std::array<int, kAdvDirectoryCount> kAdvDirectoryIcons = {
    -4008, -4004, -4002, -4003, -4005, -4006, -4010, -4011, -4012, -4013, -4009, -4003,
};

// The same names in the upper-case form that folder comparisons use.
const std::array<std::string, kAdvDirectoryCount>& AdvDirectoryNamesUpper();

// The mobile clients: four entries 0..3, each a tool name and a link. An
// empty link is asked from the server when first needed and stored here, so
// the table is written at run time (from any thread).
inline constexpr int kToolLinkCount = 4;
inline constexpr std::array<const char*, kToolLinkCount> kToolNames = {"IPHONE", "ANDROID",
                                                                       "SIMBIAN", "BLACKBERRY"};
// Stored in an entry while its link is being asked for.
inline constexpr const char* kGetLinkMark = "#GET_LINK#";
std::string GetToolLink(int index);
void SetToolLink(int index, const std::string& link);

// Start-up of the unit, before the main window exists: registers the message,
// makes the upper-case names and puts the start links into the link table.
void InitConstants();
// Program end: empties the link table.
void FreeConstants();

}  // namespace vexil
