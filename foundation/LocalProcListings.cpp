#include "foundation/LocalProcListings.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "foundation/Exceptions.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/Log.h"
#include "foundation/MyProcFiles.h"
#include "foundation/MyProcPaths.h"

namespace vexil::TLocalProc {
namespace {

struct TEntry {
  std::string name;
  struct stat info {};
};

// What one folder holds, in the order the system lists it.
struct TFolderContent {
  std::vector<TEntry> dirs;
  std::vector<TEntry> files;
};

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t length = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

void LogText(const std::string& text, const char* method) {
  if (TLog* log = gLog.Get()) log->AddText(text, method);
}

// The entries of a folder without following links; false when it cannot be
// opened (errno set). Entries that vanish while read are left out.
bool ReadFolder(const std::string& path, TFolderContent& content) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!IsUtf8(name)) {
      LogText("Name is not UTF-8, skipped: " + path + "/" + std::string(name),
              "TLocalProc.GetAllFiles");
      continue;
    }
    TEntry item{std::string(name), {}};
    if (fstatat(fd, entry->d_name, &item.info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(item.info.st_mode)) {
      content.dirs.push_back(std::move(item));
    } else if (S_ISREG(item.info.st_mode)) {
      content.files.push_back(std::move(item));
    }
  }
  closedir(dir);
  return true;
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string NoTrailingDelim(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool Skipped(const TEntry& dir, const std::string& parent) {
  return dir.name.starts_with('.') || TMyProc::CheckIfTempFile(dir.name, parent);
}

bool MaskMatches(const std::string& name, const std::string& mask) {
  return mask == "*.*" || mask == "*" || fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

TDateTime LocalDateTime(const struct timespec& time) {
  std::tm local{};
  localtime_r(&time.tv_sec, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>(time.tv_nsec / 1000000));
}

struct TListing {
  bool getTempFiles;
  bool saveToDB;
  std::string mask;
  bool onlyZeroLevel;
  TLocalItemList& out;

  void Emit(std::unique_ptr<TLocalItem> item) {
    if (!saveToDB) {
      out.Add(item.release());
    } else if (!item->Save(true)) {
      throw TDBException("Unable to save local item " + item->directory + "/" + item->name);
    }
  }

  void List(const std::string& path, int level, bool top) {
    TFolderContent content;
    if (!ReadFolder(path, content)) {
      if (errno == ENOENT && top) return;
      if (top) throw TLocalException(LocalDisk::ErrorText(errno));
      LogText(path + ": " + std::strerror(errno), "TLocalProc.GetAllFiles");
      return;
    }
    for (const TEntry& dir : content.dirs) {
      if (Skipped(dir, path)) continue;
      auto item = std::make_unique<TLocalItem>();
      item->directory = path;
      item->name = dir.name;
      item->subLevel = level;
      Emit(std::move(item));
      if (!onlyZeroLevel) List(path + "/" + dir.name, level + 1, false);
    }
    for (const TEntry& file : content.files) {
      if (file.name.starts_with('.') || !MaskMatches(file.name, mask)) continue;
      if (!getTempFiles && TMyProc::CheckIfTempFile(file.name, "")) continue;
      auto item = std::make_unique<TLocalItem>();
      item->directory = path;
      item->name = file.name;
      item->isFile = true;
      item->subLevel = level;
      item->size = file.info.st_size;
      item->date = LocalDateTime(file.info.st_mtim);
      Emit(std::move(item));
    }
  }
};

void CollectDirs(const std::string& path, const std::string& pattern, bool allLevels,
                 const std::function<bool(const std::string&, const std::string&)>& take,
                 std::vector<std::string>& out) {
  TFolderContent content;
  if (!ReadFolder(path, content)) return;
  for (const TEntry& dir : content.dirs) {
    const std::string full = path + "/" + dir.name;
    if (fnmatch(pattern.c_str(), dir.name.c_str(), 0) == 0 && (!take || take(dir.name, path))) {
      out.push_back(full);
    }
    if (allLevels) CollectDirs(full, pattern, true, take, out);
  }
}

}  // namespace

std::unique_ptr<TLocalItemList> GetAllFiles(const std::string& tdirName, bool getTempFiles,
                                            bool saveToDB, int subLevel, const std::string& AMask,
                                            bool OnlyZeroLevel) {
  auto list = std::make_unique<TLocalItemList>();
  try {
    const std::string path = NoTrailingDelim(TMyProc::ExtFileName(tdirName));
    TListing{getTempFiles, saveToDB, AMask, OnlyZeroLevel, *list}.List(path, subLevel, true);
    return list;
  } catch (...) {
    LogCaught("TLocalProc.GetAllFiles");
    return nullptr;
  }
}

void GetSubDirs(const std::string& tdirName, std::vector<std::string>* subDirList,
                bool getTempFiles, bool IncludeAll) {
  try {
    const std::string path = NoTrailingDelim(TMyProc::ExtFileName(tdirName));
    if (subDirList == nullptr || !FolderExists(path)) return;
    std::function<bool(const std::string&, const std::string&)> take;
    if (!getTempFiles) {
      take = [](const std::string& name, const std::string& parent) {
        return !Skipped(TEntry{name, {}}, parent);
      };
    }
    CollectDirs(path, "*", IncludeAll, take, *subDirList);
  } catch (...) {
    LogCaught("TLocalProc.GetSubDirs");
  }
}

std::vector<std::string> GetDirectoriesEx(const std::string& Path, const std::string& SearchPattern,
                                          TSearchOption SearchOption) {
  std::vector<std::string> dirs;
  CollectDirs(NoTrailingDelim(TMyProc::ExtFileName(Path)), SearchPattern,
              SearchOption == TSearchOption::soAllDirectories, nullptr, dirs);
  return dirs;
}

}  // namespace vexil::TLocalProc
