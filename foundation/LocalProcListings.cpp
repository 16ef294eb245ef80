/*
 * Lists folders and answers questions about files: size, date, emptiness and whether a file can be
 * opened. ReadFolder is the common base of the folder functions; it sorts entries into folders and
 * files without following links and leaves the reason for a failure in errno. TListing walks a
 * tree for GetAllFiles, putting items in a list or saving them as rows, while CollectDirs gathers
 * folder paths alone. CanAccessFile works apart from these and probes locks on an opened file.
 * Most public functions turn exceptions into a log entry and a fallback value.
 */
#include "foundation/LocalProcListings.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string_view>

#include "foundation/Exceptions.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/Log.h"
#include "foundation/MyProcFiles.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"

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

// Reads the sequence length from the lead byte and then requires that many continuation bytes. The
// bytes C3 A9 pass as one two-byte character; a lone A9 has no valid lead pattern, gives length 0
// and fails, as does a sequence cut off by the end.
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

// Logs the link the first time its path is met.
void LinkMet(const std::string& path) {
  // Shared by all callers and kept until the program ends, so repeated listings do not log the
  // same link again. The lock covers only the set and is released before logging.
  static std::mutex lock;
  static std::set<std::string> said;
  {
    const std::lock_guard guard(lock);
    if (!said.insert(path).second) return;
  }
  LogText("Symbolic link left local, not followed: " + path, "TLocalProc.GetAllFiles");
}

// The entries of a folder without following links; false when it cannot be
// opened (errno set). Entries that vanish while read are left out; links and
// other special files only with `everything` (as files).
bool ReadFolder(const std::string& path, TFolderContent& content, bool everything = false) {
  // The injected error is put in errno, so callers handle it exactly like a failed opendir.
  if (const int fault = LocalDisk::Fault("opendir", path)) {
    errno = fault;
    return false;
  }
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  // Belongs to `dir` and is closed by closedir; it must not be closed separately.
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!everything && !IsUtf8(name)) {
      LogText("Name is not UTF-8, skipped: " + path + "/" + std::string(name),
              "TLocalProc.GetAllFiles");
      continue;
    }
    TEntry item{std::string(name), {}};
    // Looked up relative to the open folder, so the entry is found even if the folder's path is
    // renamed meanwhile. Without AT_SYMLINK_NOFOLLOW a link to a folder would be classed as a
    // folder and walked into.
    if (fstatat(fd, entry->d_name, &item.info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(item.info.st_mode) && !everything) LinkMet(path + "/" + item.name);
    if (S_ISDIR(item.info.st_mode)) {
      content.dirs.push_back(std::move(item));
    } else if (S_ISREG(item.info.st_mode) || everything) {
      // Without `everything`, links, sockets, pipes and devices match neither branch and are
      // dropped.
      content.files.push_back(std::move(item));
    }
  }
  closedir(dir);
  return true;
}

// No other holder of the open file `fd` in the way: with `shared`, nobody
// holding it exclusively (flock or a write record lock); otherwise nobody
// holding or having it open at all (a write lease needs the file to itself).
bool Unlocked(int fd, bool shared) {
  // LOCK_NB makes a conflicting lock fail at once instead of waiting. The lock is given back
  // immediately: this is a probe, and its answer describes only the moment of the call.
  if (flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) return false;
  flock(fd, LOCK_UN);
  struct flock probe {};
  probe.l_type = shared ? F_RDLCK : F_WRLCK;
  probe.l_whence = SEEK_SET;
  // F_GETLK takes no lock; it sets l_type to F_UNLCK when nothing conflicts. The zero l_start and
  // l_len cover the whole file. A read probe conflicts with write locks only, a write probe with
  // read locks too.
  if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return false;
  if (!shared) {
    // Only EAGAIN and EBUSY are taken as another opener; any other error means that no lease could
    // be had here, and the file counts as free.
    if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return errno != EAGAIN && errno != EBUSY;
    fcntl(fd, F_SETLEASE, F_UNLCK);
  }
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
  // "*.*" is answered without fnmatch, which would demand a dot and so miss a name like "README".
  return mask == "*.*" || mask == "*" || fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

TDateTime LocalDateTime(const struct timespec& time) {
  std::tm local{};
  localtime_r(&time.tv_sec, &local);
  // tm_year counts from 1900 and tm_mon from 0. Nanoseconds are cut to milliseconds: 123456789
  // becomes 123.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>(time.tv_nsec / 1000000));
}

// The options of one listing, kept together so that the recursion passes on only the path and the
// level. `out` refers to the caller's list, which must outlive this object.
struct TListing {
  bool getTempFiles;
  bool saveToDB;
  std::string mask;
  bool onlyZeroLevel;
  TLocalItemList& out;

  // In list mode ownership passes to the list, which frees its items. In database mode the item is
  // freed on return and the list stays empty; a failed save throws and ends the whole listing.
  void Emit(std::unique_ptr<TLocalItem> item) {
    if (!saveToDB) {
      out.Add(item.release());
    } else if (!item->Save(true)) {
      throw TDBException("Unable to save local item " + item->directory + "/" + item->name);
    }
  }

  // Each folder is emitted before its contents, and a folder's subfolders come before its own
  // files. Starting at level 0, the items in a subfolder get level 1. `top` decides how a failure
  // counts: at the start folder it is thrown unless no folder is there, while further down it is
  // logged and only that branch is left out.
  void List(const std::string& path, int level, bool top) {
    TFolderContent content;
    if (!ReadFolder(path, content)) {
      // No folder there (nothing, or a file): an empty listing.
      if ((errno == ENOENT || errno == ENOTDIR) && top) return;
      if (top) throw TLocalException(LocalDisk::ErrorText(errno));
      LogText(path + ": " + std::strerror(errno), "TLocalProc.GetAllFiles");
      return;
    }
    for (const TEntry& dir : content.dirs) {
      // Hidden and temporary folders are left out with everything below them, whatever
      // getTempFiles says; that option concerns files here.
      if (Skipped(dir, path)) continue;
      auto item = std::make_unique<TLocalItem>();
      item->directory = path;
      item->name = dir.name;
      item->subLevel = level;
      Emit(std::move(item));
      if (!onlyZeroLevel) List(path + "/" + dir.name, level + 1, false);
    }
    for (const TEntry& file : content.files) {
      // The mask applies to files alone, so folders appear in the listing even when their names do
      // not match.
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

// The pattern and `take` decide what is reported, not where the walk goes: with "photo*" the
// folder "a/photos" is found although "a" does not match. An empty `take` accepts every match. A
// folder that cannot be read adds nothing and raises no error.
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

bool IsLinkLeftLocal(const std::string& path) {
  struct stat info {};
  // lstat examines the path itself, where stat would describe the link's target. The answer stays
  // true for a link that was logged before.
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
  LinkMet(path);
  return true;
}

// A missing start folder gives an empty list, a failure gives null, so callers must test the
// pointer. On failure the partial list is freed, but rows already saved are not taken back here.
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
        // Skipped looks only at the name, so an entry with zeroed file information is enough.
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

bool HasSubDirs(const std::string& tdirName, bool getTempFiles, bool IncludeAll) {
  (void)getTempFiles;
  (void)IncludeAll;
  try {
    TFolderContent content;
    // Links are not among the folders ReadFolder returns, so a link to a folder does not count as
    // a subfolder.
    return ReadFolder(NoTrailingDelim(TMyProc::ExtFileName(tdirName)), content) &&
           !content.dirs.empty();
  } catch (...) {
    LogCaught("TLocalProc.HasSubDirs");
    return false;
  }
}

bool IsDirEmpty(const std::string& path, bool AllowEmptySubDirs) {
  bool empty = true;
  try {
    const std::string folder = NoTrailingDelim(TMyProc::ExtFileName(path));
    TFolderContent content;
    // Reads with `everything`, so links, special files and names that are not UTF-8 count as
    // content and the folder is not taken for empty because of what a listing hides.
    if (!ReadFolder(folder, content, true)) {
      if (errno == ENOENT) return true;
      throw TLocalException(folder + ": " + LocalDisk::ErrorText(errno));
    }
    if (!content.files.empty() || (!AllowEmptySubDirs && !content.dirs.empty())) return false;
    // Reached with subfolders only when empty ones are allowed. The whole tree below must then be
    // free of files, and the first one found ends the search.
    for (const TEntry& dir : content.dirs) {
      empty = IsDirEmpty(folder + "/" + dir.name, true);
      if (!empty) return false;
    }
  } catch (...) {
    LogCaught("TLocalProc.IsDirEmpty");
  }
  return empty;
}

std::int64_t GetDirSize(const std::string& path) {
  try {
    // Must list into memory: with saveToDB the list would stay empty and the sum 0. Temporary
    // files are counted, but hidden files and the folders that List skips are not part of the
    // size.
    const auto list = GetAllFiles(path, true, false, 0, "*.*", false);
    if (!list) throw TLocalException(TranslatedText("Errors", "getFolderContent"));
    std::int64_t size = 0;
    for (int i = 0; i < list->Count(); ++i) {
      const TLocalItem* item = list->GetItems(i);
      if (item->isFile) size += item->size;
    }
    return size;
  } catch (...) {
    LogCaught("TLocalProc.GetDirSize");
    return 0;
  }
}

// Answers -1 for anything but a regular file, a link included, so that 0 can mean an existing
// empty file.
std::int64_t GetFileSizeByName(const std::string& FileName) {
  struct stat info {};
  const std::string path = TMyProc::ExtFileName(FileName);
  return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size
                                                                                   : -1;
}

// The last write time, taken from a link itself rather than its target; 0 after a logged failure.
TDateTime GetFileDateTime(const std::string& FileName) {
  try {
    struct stat info {};
    const std::string path = TMyProc::ExtFileName(FileName);
    if (lstat(path.c_str(), &info) != 0) {
      throw TLocalException(path + ": " + LocalDisk::ErrorText(errno));
    }
    return LocalDateTime(info.st_mtim);
  } catch (...) {
    LogCaught("TLocalProc.GetFileDateTime");
    return 0;
  }
}

bool CanAccessFile(const std::string& APath, bool ShareReadMode) {
  // Declared outside the try block so that the handler can close it; -1 tells the handler that
  // nothing was opened.
  int fd = -1;
  try {
    const std::string path = TMyProc::ExtFileName(APath);
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, and O_NOFOLLOW makes it
    // fail on a link.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) throw TLocalException(LocalDisk::ErrorText(errno));
    if (!Unlocked(fd, ShareReadMode)) throw TFileBusyException(path);
    struct stat info {};
    char byte = 0;
    // Reading one byte shows that the content can really be delivered, not just opened. An empty
    // file has no byte to read and is accepted by its size.
    const bool readable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                          (info.st_size == 0 || read(fd, &byte, 1) == 1);
    if (!readable) throw TLocalException(path + ": cannot be read");
    close(fd);
    return true;
  } catch (const std::exception& e) {
    if (fd >= 0) close(fd);
    if (TLog* log = gLog.Get())
      log->AddDbgText(std::string("TLocalProc.CanAccessFile: ") + e.what());
    return false;
  }
}

}  // namespace vexil::TLocalProc
