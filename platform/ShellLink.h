#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexil {

// A shortcut (".lnk") in the published Shell Link binary format, so that the
// files stay what the other clients of an account read and write. The target
// is kept as a local path in the link information; a target id list, network
// locations and extra data blocks are read past, not kept.
struct ShellLink {
  std::string target;  // local path of the item the link points to
  std::string description;
  std::string relativePath;
  std::string workingDir;
  std::string arguments;
  std::string iconLocation;
  std::int32_t iconIndex = 0;
  std::uint32_t fileAttributes = 0;  // FILE_ATTRIBUTE_* of the target
  std::uint64_t creationTime = 0;    // FILETIME: 100 ns since 1601-01-01 UTC
  std::uint64_t accessTime = 0;
  std::uint64_t writeTime = 0;
  std::uint32_t fileSize = 0;
  std::uint32_t showCommand = 1;  // SW_SHOWNORMAL
  std::uint16_t hotKey = 0;
  std::uint32_t volumeSerial = 0;
};

inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;

// The bytes of a link; strings are written in UTF-16.
std::string EncodeShellLink(const ShellLink& link);
// The link in `bytes`; nothing when they are no Shell Link or are cut short.
std::optional<ShellLink> DecodeShellLink(std::string_view bytes);

// The disk steps of a link's write, which a layer above gives to confine
// where the file may lie: `open` opens as open(2) does (a descriptor, or -1
// with errno set), `replace` renames a file over another (0 or the error
// number). Without them the steps take the paths as they stand.
struct TLinkFileSteps {
  int (*open)(const std::string& path, int flags, unsigned rights) = nullptr;
  int (*replace)(const std::string& from, const std::string& to) = nullptr;
};

// File forms: a write replaces the file whole, written beside it as
// "<path>.tmp~" and renamed over it. The temporary file is opened without
// following a link in its place (such a link is replaced, what it points to
// gets nothing). False (nothing) with `error` set on failure.
bool WriteShellLink(const std::string& path, const ShellLink& link, std::string& error,
                    const TLinkFileSteps& steps = {});
std::optional<ShellLink> ReadShellLink(const std::string& path, std::string& error);

// The link of a target on this computer: attributes, size and times of the
// target as they are now, the machine's volume serial number.
ShellLink ShellLinkTo(const std::string& target);

}  // namespace vexil
