#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Single items out of the installer's payload archive ("Data.dat" in the
// working folder) through the extraction plug-in that the program carries
// as a resource. The plug-in is written from that resource into the
// private working folder every time (never loaded as found there), opened
// without following a link, and loaded only when its SHA-256 equals the
// digest the program carries beside it (the resource of the same name with
// "_SHA256" appended, made when the program was built). Called by the
// install thread; keeps no state between calls.
namespace vexil::setup {

inline constexpr const char* kPluginFileName = "7zxa.so";
inline constexpr const char* kPluginResource = "LZMALIB";

enum TPayloadResult : std::uint8_t {
  kPayloadExtracted = 0,     // the item is there, whole
  kPayloadNoPlugin = 4,      // the plug-in cannot be written from its resource
  kPayloadNotExtracted = 6,  // the archive or the item could not be extracted whole
  kPayloadItemMissing = 7,   // the archive holds no item of that name
  kPayloadException = 8,     // the plug-in cannot be loaded (or is not the built one)
};

// Extracts `itemName` (compared whole, without regard to case) from
// `archive` into `targetDir` under `newFileName` (relative, may hold
// folders; empty or equal to the item name: the stored name), over an
// existing file. An empty `itemName` extracts the whole archive.
std::uint8_t ExtractPayloadItem(
    const std::string& archive, const std::string& libDir, const std::string& targetDir,
    const std::string& itemName, std::string newFileName,
    const std::string& libResName = kPluginResource,
    std::function<void(const std::string&, std::int64_t, std::int64_t)> onProgress = {},
    std::function<void(std::int64_t)> onPreProgress = {});

// Whether `archive` opens through the plug-in (written and checked as above)
// and lists at least one item.
bool PayloadReadable(const std::string& archive, const std::string& libDir,
                     const std::string& libResName = kPluginResource);

// The lower-case hex SHA-256 of an open file's content; empty when it
// cannot be read.
std::string FileSha256Hex(int fd);

}  // namespace vexil::setup
