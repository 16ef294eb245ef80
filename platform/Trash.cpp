/*
 * Moves items into the home Trash, lists them and puts them back. An entry is a pair sharing one
 * name: the item in files/ and its info file in info/. MoveToTrash normalises the path and hands
 * over to MoveToTrashAt, where ClaimName writes the info file first and MoveItem then brings the
 * item in; a failed move takes the info file back. TrashEntries rebuilds the entries from the info
 * files, and RestoreFromTrash moves the item before it drops the info file.
 */
#include "platform/Trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/TreeAt.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

// Local time without a zone, 19 characters long, in the same format that IsDeletionDate parses;
// change both together or TrashEntries passes over new entries.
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
  // The first try is the bare name, later ones add a number: when "a.txt" is taken, "a.txt.2"
  // follows, up to "a.txt.9999".
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link in files/ still counts as taken.
    if (fs::exists(fs::symlink_status(trash / "files" / name, ignored))) {
      continue;  // an entry whose info file went missing keeps its name
    }
    const std::string file = (info / (name + ".trashinfo")).string();
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a taken name is worth another number; other errors, such as a full disk or a missing
      // folder, end the search.
      if (errno == EEXIST) {
        continue;
      }
      error = "Cannot write " + file + ": " + std::strerror(errno);
      return {};
    }
    // A short write counts as a failure too, and the unlink below then gives the name free again.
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

// Tries a rename first, which moves a whole tree in one step. Only when that fails with EXDEV is
// the item copied, and the original is removed after the copy has succeeded, so a failed copy
// leaves it in place.
bool MoveItem(int dir, const std::string& name, const fs::path& to, std::string& error) {
  if (renameat(dir, name.c_str(), AT_FDCWD, to.c_str()) == 0) {
    return true;
  }
  if (errno != EXDEV) {
    error = std::strerror(errno);
    return false;
  }
  // Another file system: copy into the home Trash, then remove the original.
  int failed = CopyTreeAt(dir, name, AT_FDCWD, to.string());
  if (failed == 0) {
    failed = RemoveTreeAt(dir, name);
  }
  // The tree functions return their error number, so errno is not consulted here.
  if (failed != 0) {
    error = std::strerror(failed);
    return false;
  }
  return true;
}

// strptime returns null on a mismatch, else the first character it did not use; requiring the
// terminator there refuses trailing text such as "2024-01-02T03:04:05Z".
bool IsDeletionDate(const std::string& text) {
  std::tm parsed{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parsed);
  return end && *end == '\0';
}

// An absolute path that names its item directly: no NUL, no "." or ".."
// component (a restore must land where the path says, nowhere else).
bool IsPlainAbsolutePath(const std::string& path) {
  // A "%00" in the info file decodes to a NUL, at which the system calls would cut the path short.
  if (!fs::path(path).is_absolute() || path.find('\0') != std::string::npos) return false;
  // Iterating does not normalise, so "/a/../b" still shows its ".." part here.
  for (const fs::path& part : fs::path(path).relative_path()) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

// The entry an info file describes; nothing for a malformed one.
std::optional<TrashEntry> ReadInfo(const fs::path& info) {
  std::ifstream in(info);
  std::string line;
  if (!std::getline(in, line) || line != "[Trash Info]") return std::nullopt;
  TrashEntry entry;
  std::optional<std::string> path;
  while (std::getline(in, line)) {
    // The last such line wins, and an undecodable one empties `path`, which refuses the entry
    // below.
    if (line.starts_with("Path=")) path = PercentDecode(line.substr(5));
    if (line.starts_with("DeletionDate=")) entry.deletionDate = line.substr(13);
  }
  if (!path || !IsPlainAbsolutePath(*path) || !IsDeletionDate(entry.deletionDate)) {
    return std::nullopt;
  }
  entry.originalPath = *path;
  // stem() drops just the last extension: "a.tar.gz.trashinfo" gives "a.tar.gz", the item's name
  // in files/.
  entry.name = info.stem().string();
  return entry;
}

}  // namespace

std::string TrashFolder() {
  return AppDataFolder() + "/Trash";
}

std::optional<std::string> PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: in "a%4" i is 1 and i + 2 equals the size, so it is
    // refused. Testing the digits first also keeps stoi from throwing or taking a sign or space.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      return std::nullopt;
    }
    out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    // Skips the two digits, and the loop's own step passes the "%".
    i += 2;
  }
  return out;
}

std::string TrashPathEncode(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // Unsigned, so that bytes from 0x80 up index kHex correctly: 0xC3 becomes "%C3". A line break
    // is encoded as well, which keeps Path= on one line.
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
  const std::string item = fs::path(path).lexically_normal().string();
  return MoveToTrashAt(AT_FDCWD, item, item, error);
}

bool MoveToTrashAt(int dir, const std::string& name, const std::string& path, std::string& error) {
  const fs::path item = fs::path(path).lexically_normal();
  std::string base = item.filename().string();
  // A trailing slash survives normalisation and leaves an empty file name, so "/a/b/" is refused
  // like "/".
  if (!item.is_absolute() || base.empty() || name.empty()) {
    error = "Not an absolute path of an item: " + path;
    return false;
  }
  const fs::path trash = TrashFolder();
  std::error_code failed;
  // Errors are not read here; a folder that could not be made shows up when the info file is
  // opened or the item is moved.
  fs::create_directories(trash / "files", failed);
  fs::create_directories(trash / "info", failed);
  const std::string body = "[Trash Info]\nPath=" + TrashPathEncode(item.string()) +
                           "\nDeletionDate=" + DeletionDate() + "\n";
  const std::string claimed = ClaimName(trash, base, body, error);
  if (claimed.empty()) {
    return false;
  }
  if (!MoveItem(dir, name, trash / "files" / claimed, error)) {
    fs::remove(trash / "info" / (claimed + ".trashinfo"), failed);
    return false;
  }
  return true;
}

}  // namespace vexil

namespace vexil {

std::vector<TrashEntry> TrashEntries() {
  std::vector<TrashEntry> entries;
  const fs::path trash = TrashFolder();
  std::error_code failed;
  // A missing info folder sets `failed`, and the list comes back empty.
  for (fs::directory_iterator it(trash / "info", failed), end; !failed && it != end; ++it) {
    if (it->path().extension() != ".trashinfo") continue;
    auto entry = ReadInfo(it->path());
    std::error_code missing;
    if (entry && fs::exists(fs::symlink_status(trash / "files" / entry->name, missing))) {
      entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

bool RestoreFromTrash(const TrashEntry& entry, std::string& error) {
  const fs::path trash = TrashFolder();
  const fs::path item = trash / "files" / entry.name;
  const fs::path target = entry.originalPath;
  std::error_code failed;
  fs::create_directories(target.parent_path(), failed);
  // RENAME_NOREPLACE lets the kernel test and rename in one step, so an item that appears at the
  // target meanwhile is not overwritten.
  if (renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    error = "Cannot restore " + entry.originalPath + ": " + std::strerror(errno);
    return false;
  }
  // Reached only once the item is back; after a failed restore the entry stays complete and can be
  // tried again.
  fs::remove(trash / "info" / (entry.name + ".trashinfo"), failed);
  return true;
}

}  // namespace vexil
