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

}  // namespace vexil
