#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vexil {

// Files that may hold a credential: readable by their owner only, inside a
// folder only the owner may enter, and replaced whole so that a crash or a
// full disk never leaves half a file behind.

// Creates `folder` (with its parents) when missing and gives it mode 0700.
// Raises std::filesystem::filesystem_error on failure.
void MakePrivateFolder(const std::filesystem::path& folder);

// Where the temporary file of a write is named: beside the target
// ("name.XXXXXX"), or hidden (".name.XXXXXX") for folders that another
// program lists by pattern while files arrive.
enum class TTempName { Beside, Hidden };

// Writes `content` to `file` through a temporary file in the same folder that
// is flushed and then renamed over it; the result has mode 0600. The folder
// must exist. On failure the old file stays as it was and the temporary one
// is removed; raises std::system_error.
void WritePrivateFile(const std::filesystem::path& file, std::string_view content,
                      TTempName tempName = TTempName::Beside);

// As WritePrivateFile, but never replaces an existing file: false (and
// nothing changed) when `file` exists already, also when another process
// made it at the same moment.
bool CreatePrivateFile(const std::filesystem::path& file, std::string_view content);

// The whole content of `file`; raises std::system_error when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);

// Files that another program of the same user hands over through a folder.
// A folder of the calling user that no one else may write to (group and
// others without write permission); a link is not followed.
bool IsOwnClosedFolder(const std::filesystem::path& folder);
// A regular file of the calling user; a link is not followed.
bool IsOwnRegularFile(const std::filesystem::path& file);
// The whole content of such a file, at most `maxSize` bytes; raises
// std::system_error for a link (ELOOP), anything but a regular file of the
// calling user (EPERM), a bigger file (EFBIG) or a failed read.
std::string ReadOwnFile(const std::filesystem::path& file, std::size_t maxSize);

}  // namespace vexil
