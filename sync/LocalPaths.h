#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace vexil {

// What stands at a local path; a path that cannot be read holds nothing.
inline bool IsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

inline bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Anything at all, a dangling link too.
inline bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Whether a folder may not be placed at `path`: a file or a folder with
// content holds the name; an empty folder is removed for good and holds it
// only when that fails.
inline bool NameTaken(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return false;
  if (!fs::is_directory(status) || !fs::is_empty(path, error) || error) return true;
  return !fs::remove(path, error);
}

}  // namespace vexil
