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

// Writes `content` to `file` through a temporary file in the same folder that
// is flushed and then renamed over it; the result has mode 0600. The folder
// must exist. On failure the old file stays as it was and the temporary one
// is removed; raises std::system_error.
void WritePrivateFile(const std::filesystem::path& file, std::string_view content);

// As WritePrivateFile, but never replaces an existing file: false (and
// nothing changed) when `file` exists already, also when another process
// made it at the same moment.
bool CreatePrivateFile(const std::filesystem::path& file, std::string_view content);

// The whole content of `file`; raises std::system_error when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);

}  // namespace vexil
