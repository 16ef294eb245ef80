#include "platform/Trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/Folders.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

std::string DeletionDate() {
  const std::time_t now = std::chrono::system_clock::to_time_t(Clock().WallNow());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Claims a free name by creating its info file exclusively, so two deletions
// of equal names never share an entry. Returns the name, empty on failure.
std::string ClaimName(const fs::path& trash, const std::string& base, const std::string& body,
                      std::string& error) {
  const fs::path info = trash / "info";
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(trash / "files" / name, ignored))) {
      continue;  // an entry whose info file went missing keeps its name
    }
    const std::string file = (info / (name + ".trashinfo")).string();
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      error = "Cannot write " + file + ": " + std::strerror(errno);
      return {};
    }
    const bool written = write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    close(fd);
    if (!written) {
      unlink(file.c_str());
      error = "Cannot write " + file;
      return {};
    }
    return name;
  }
  error = "No free name in the Trash for " + base;
  return {};
}

bool MoveItem(const fs::path& from, const fs::path& to, std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) {
    return true;
  }
  if (errno != EXDEV) {
    error = std::strerror(errno);
    return false;
  }
  // Another file system: copy into the home Trash, then remove the original.
  std::error_code failed;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, failed);
  if (!failed) {
    fs::remove_all(from, failed);
  }
  if (failed) {
    error = failed.message();
    return false;
  }
  return true;
}

}  // namespace

std::string TrashFolder() {
  return AppDataFolder() + "/Trash";
}

std::string TrashPathEncode(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

bool MoveToTrash(const std::string& path, std::string& error) {
  const fs::path item = fs::path(path).lexically_normal();
  std::string base = item.filename().string();
  if (!item.is_absolute() || base.empty()) {
    error = "Not an absolute path of an item: " + path;
    return false;
  }
  const fs::path trash = TrashFolder();
  std::error_code failed;
  fs::create_directories(trash / "files", failed);
  fs::create_directories(trash / "info", failed);
  const std::string body = "[Trash Info]\nPath=" + TrashPathEncode(item.string()) +
                           "\nDeletionDate=" + DeletionDate() + "\n";
  const std::string name = ClaimName(trash, base, body, error);
  if (name.empty()) {
    return false;
  }
  if (!MoveItem(item, trash / "files" / name, error)) {
    fs::remove(trash / "info" / (name + ".trashinfo"), failed);
    return false;
  }
  return true;
}

}  // namespace vexil
