/*
 * Checks, builds and numbers file names, and finds or creates the folders for temporary, preview
 * and download files. A conflicted copy gets its suffix first and then goes through the full-path
 * RenameIfDuplicate, which tries numbered names until one is free. That name is not reserved, so
 * the caller must still cope with it being taken in the meantime. Folder roots come from the
 * active sync folder, the desktop's paths or the user options. The only state kept here is the
 * cached new-folder name, guarded by gStateLock.
 */
#include "model/LocalProcNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/CaseFold.h"
#include "foundation/Constants.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/LocalProcFiles.h"
#include "model/SyncController.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "platform/Utf8.h"

namespace vexil::TLocalProc {
namespace {

namespace fs = std::filesystem;

// Guards gNewFolderName. The mutex is not recursive, so it must be released before InitLocalProc
// is called.
std::mutex gStateLock;
std::optional<std::string> gNewFolderName;  // read once, at start-up or first use
// What the rules read of the user options; before the options exist, their
// defaults: the computer's name and the documents folder.
struct TNamingOptions {
  std::string ComputerName;
  std::string DefaultDirectory;
};

// Falls back step by step: the user options, then the interface controller's computer name, then a
// fixed name, so a conflicted copy can be named even early in start-up.
TNamingOptions Options() {
  if (const TUserOptions* options = gUserOptions.Get()) {
    return {options->ComputerName(), options->Download.DefaultDirectory};
  }
  const auto controller = gInterfaceController.Get();
  const std::string computer = controller ? controller->GetComputerName() : "SyncUser1";
  return {computer, KnownFolderPath(KnownFolder::Documents) + "/"};
}

// Uses lstat, so a dangling symbolic link still occupies its name and is not offered as free. A
// failed lstat of whatever cause counts as absent.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Throws rather than returning a result, so that callers can use it as a guard at the top of their
// try block.
void CheckPlainName(const std::string& name) {
  if (!IsLocalFileName(name)) throw TLocalException("Not a file name: '" + name + "'");
}

// Room kept for a later " (N)" when a conflicted-copy name had to be shortened.
constexpr std::size_t kNumberRoom = 8;

// `stem` + `tail`, the stem shortened (between two characters) so that the
// name fits `limit` bytes; the tail alone too long for it is refused.
std::string FitName(const std::string& stem, const std::string& tail,
                    std::size_t limit = kMaxFileNameBytes) {
  // With a limit of 10, "report" and " (2).txt" need 14 bytes; the tail takes 8, so two bytes of
  // the stem stay and the result is "re (2).txt".
  if (stem.size() + tail.size() <= limit) return stem + tail;
  if (tail.size() >= limit) throw TLocalException("No room for a name ending in '" + tail + "'");
  return std::string(Utf8Prefix(stem, limit - tail.size())) + tail;
}

// Name and extension (from the last "."; a folder has none).
std::pair<std::string, std::string> SplitExt(const std::string& name, bool isFile) {
  // "notes.tar.gz" splits into "notes.tar" and ".gz", so a number lands before the last extension;
  // a folder "v1.2" stays whole and is numbered at its end.
  const size_t dot = name.rfind('.');
  if (!isFile || dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// Decimal with an optional sign, as a whole text.
bool ParseInteger(const std::string& text, std::int64_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be consumed, so "2a" and "" are refused. The 32-bit range leaves the
  // callers' 64-bit arithmetic room: adding one to the result cannot overflow.
  return error == std::errc() && end == last && first != last && value >= INT32_MIN &&
         value <= INT32_MAX;
}

std::string ActiveRoot() {
  TSync* sync = gSync.Get();
  if (sync == nullptr) return {};
  // The counted reference keeps the folder alive while its path is copied out.
  const TSyncFolderRef active = sync->GetActiveSFolderRef();
  return active.get() ? active.get()->PCFolder : std::string();
}

std::string ScreenshotsFolder(const std::string& root) {
  return root + "/" + kAdvDirectoryNames[adScreenshots];
}

void LogFailure(const char* context, const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddException(context, TLocalException(text));
}

size_t CodePoints(const std::string& s) {
  size_t count = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is two bytes, 0xC3
  // 0xA9, and counts once.
  for (const char c : s) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Returns the path to use, or an empty string when the file cannot be made. Without
// CreateUniqueFile an existing file is returned as it is; with DontCreateFile the path is returned
// without creating anything.
std::string TempFileIn(const std::string& folder, const std::string& FileName,
                       bool CreateUniqueFile, bool DontCreateFile) {
  std::string path = folder + "/" + FileName;
  // Bounded: a folder that keeps filling up is no place for the file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (CreateUniqueFile) {
      while (Exists(path)) path += "_";
    }
    if (DontCreateFile || Exists(path)) return path;
    int error = 0;
    const int fd = LocalDisk::CreateNew(path, error);
    if (fd >= 0) {
      // The file is left behind empty to hold the name; the caller gets a path, not an open
      // handle.
      close(fd);
      return path;
    }
    // EEXIST means that someone took the name between the check and the creation. A unique name is
    // then searched for again; any other error ends the attempt.
    if (error != EEXIST || !CreateUniqueFile) return {};
  }
  return {};
}

}  // namespace

void InitLocalProc() {
  // Worked out before the lock is taken, so other threads do not wait for the system query.
  const std::string name = GetNewFolderName();
  const std::lock_guard lock(gStateLock);
  gNewFolderName = name;
}

std::string NewFolderName() {
  {
    const std::lock_guard lock(gStateLock);
    if (gNewFolderName) return *gNewFolderName;
  }
  // Two threads may both get here; each stores its own result and the later one stays.
  InitLocalProc();
  const std::lock_guard lock(gStateLock);
  return *gNewFolderName;
}

// Gives a name for versions 5.1, 5.2 and 6.0 to 6.2 of the NT platform, and an empty string for
// the rest, such as 10.0. An empty name makes IsNewFolderName answer false for everything.
std::string GetNewFolderName() {
  try {
    const auto version = SystemInfo().OsVersion();
    if (!version || !version->ntPlatform) return {};
    const bool named = (version->major == 5 && (version->minor == 1 || version->minor == 2)) ||
                       (version->major == 6 && version->minor >= 0 && version->minor <= 2);
    return named ? "New folder" : "";
  } catch (...) {
    LogCaught("TLocalProc.GetNewFolderName");
    return {};
  }
}

bool IsNewFolderName(const std::string& S) {
  const std::string name = NewFolderName();
  if (name.empty()) return false;
  // The bare name matches without regard to case, but the numbered form below is compared exactly:
  // "new folder" and "New folder (2)" match, "new folder (2)" does not.
  if (CodePoints(S) == CodePoints(name) && SameText(S, name)) return true;
  const std::string prefix = name + " (";
  if (!S.starts_with(prefix) || !S.ends_with(")") || S.size() <= prefix.size()) return false;
  std::int64_t number = 0;
  // Numbering starts at 2, as in RenameIfDuplicate, so "New folder (1)" counts as a name the user
  // chose.
  return ParseInteger(S.substr(prefix.size(), S.size() - prefix.size() - 1), number) && number > 1;
}

bool IsLocalFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= kMaxFileNameBytes &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
         IsValidUtf8(name);
}

std::string LocalPathIn(const std::string& folder, const std::string& name) {
  try {
    if (folder.empty()) throw TLocalException("No folder for '" + name + "'");
    CheckPlainName(name);
    fs::path base = fs::path(folder).lexically_normal();
    if (!base.has_filename()) base = base.parent_path();  // "a/b/" -> "a/b"
    // Compares paths as text, without resolving symbolic links: the joined path must have exactly
    // `base` as its parent. That is why the trailing slash is taken off first.
    if ((base / name).lexically_normal().parent_path() != base) {
      throw TLocalException("'" + name + "' leaves " + folder);
    }
    return TMyProc::ToPath(folder, name);
  } catch (...) {
    LogCaught("TLocalProc.LocalPathIn");
    return {};
  }
}

std::string RenameToConflictedCopy(const std::string& dir, const std::string& name, bool isFile) {
  try {
    CheckPlainName(name);
    std::string computer = Options().ComputerName;
    // The name a user typed must not add a folder level.
    for (char& c : computer) {
      if (c == '/' || c == '\0') c = '_';
    }
    const TDesktop* desktop = gDesktop.Get();
    const std::string format = desktop ? desktop->FormatSettings.ShortDateFormat : "dd.MM.yyyy";
    const char separator = desktop ? desktop->FormatSettings.DateSeparator : '.';
    const std::string suffix =
        " (conflicted by " + computer + " " + FormatDateTime(format, Now(), separator) + ")";
    const auto [base, ext] = SplitExt(name, isFile);
    std::string candidate = name;
    // A name that already carries today's suffix for this computer is not given it again. The
    // candidate then equals the name, and the forced rename below adds a number instead: "a
    // (conflicted by PC 01.02.2024).txt" becomes "a (conflicted by PC 01.02.2024) (2).txt".
    if (base.find(suffix) == std::string::npos) {
      const std::string tail = suffix + ext;
      // A shortened copy keeps room for its number, so the suffix survives it.
      const bool fits = base.size() + tail.size() <= kMaxFileNameBytes;
      candidate = FitName(base, tail, fits ? kMaxFileNameBytes : kMaxFileNameBytes - kNumberRoom);
    }
    return RenameIfDuplicate(TMyProc::ToPath(dir, candidate), isFile, candidate == name);
  } catch (...) {
    LogCaught("TLocalProc.RenameToConflictedCopy");
    return {};
  }
}

// Returns the path unchanged when it is free and no rename is forced; otherwise the first free
// numbered one, or an empty string on failure.
std::string RenameIfDuplicate(const std::string& oldName, bool isFile, bool forceRename) {
  std::string path = TMyProc::ExtFileName(oldName);
  try {
    const std::string folder = TMyProc::MyExtractFileDir(path);
    // The root already ends in a slash, so adding another would shift the start of the name taken
    // by substr.
    const std::string prefix = folder == "/" ? folder : folder + "/";
    CheckPlainName(path.substr(prefix.size()));
    if (!forceRename && !Exists(path)) return path;
    // Named variables, not a structured binding: the lambda below takes them.
    const auto parts = SplitExt(path.substr(prefix.size()), isFile);
    std::string base = parts.first;
    const std::string& ext = parts.second;
    std::int64_t counter = 2;
    const size_t open = base.rfind('(');
    std::int64_t number = 0;
    // A number already at the end is continued, not nested: "Docs (3)" becomes base "Docs" and
    // counter 4. Any integer in brackets counts, so "Photos (2023)" goes on to "Photos (2024)".
    if (base.ends_with(")") && open != std::string::npos &&
        ParseInteger(base.substr(open + 1, base.size() - open - 2), number)) {
      counter = number + 1;
      base.erase(open);
      if (base.ends_with(" ")) base.pop_back();
    }
    // Each call uses up one number, so the loop below moves on to a new candidate every time.
    // FitName may shorten the base, but never the number or the extension.
    auto numbered = [&] {
      return prefix + FitName(base, " (" + std::to_string(counter++) + ")" + ext);
    };
    // When forced, the search starts with a numbered name even if the given path is free.
    std::string candidate = forceRename ? numbered() : path;
    while (Exists(candidate)) candidate = numbered();
    return candidate;
  } catch (...) {
    LogCaught("TLocalProc.RenameIfDuplicate");
    return {};
  }
}

std::string RenameIfDuplicate(const std::string& Dir, const std::string& oldName, bool isFile,
                              bool forceRename) {
  try {
    CheckPlainName(oldName);
    const std::string free = RenameIfDuplicate(TMyProc::ToPath(Dir, oldName), isFile, forceRename);
    // Cuts the folder off again, so this overload returns a bare name; an empty result stays empty
    // to signal failure.
    return free.empty() ? free : free.substr(free.rfind('/') + 1);
  } catch (...) {
    LogCaught("TLocalProc.RenameIfDuplicate");
    return {};
  }
}

bool RenameIfDuplicate(const std::string& Dir, const std::string& oldName, std::string& newName,
                       bool isFile, bool forceRename) {
  newName = RenameIfDuplicate(Dir, oldName, isFile, forceRename);
  // True means that the two names differ, which also holds when the search failed and left newName
  // empty; check newName before using it.
  return newName != oldName;
}

// Returns true when something was replaced, not when the name was valid: "a:b?.txt" becomes
// "a_b_.txt" with true. The slash is replaced too, so pass a bare name, not a path.
bool ValidateShortFileName(std::string& ShortFileName) {
  bool replaced = false;
  for (char& c : ShortFileName) {
    if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) {
      c = '_';
      replaced = true;
    }
  }
  return replaced;
}

bool ValidateShortFileName(const std::string& ShortFileName, std::string& NewFileName) {
  NewFileName = ShortFileName;
  return ValidateShortFileName(NewFileName);
}

// Tries TmpDir below the active sync folder first, then below the desktop's temporary folder.
// Returns the folder itself when FileName is empty, else the file's path. Dir does not steer the
// search; it appears only in the error text.
std::string ToVexilTemp(const std::string& Dir, const std::string& FileName,
                        const std::string& TmpDir, bool CreateUniqueFile, bool DontCreateFile) {
  try {
    CheckPlainName(TmpDir);
    if (!FileName.empty()) CheckPlainName(FileName);
    const TDesktop* desktop = gDesktop.Get();
    const std::string root = ActiveRoot();
    std::vector<std::string> places;
    if (!root.empty()) places.push_back(root);
    if (desktop && !desktop->Path.tempDir.empty()) places.push_back(desktop->Path.tempDir);
    // Each place is tried once: for the folder and, when asked, the file in it.
    for (const std::string& place : places) {
      const std::string folder = TMyProc::ToPath(place, TmpDir);
      // MyCreateDir returns an error message, so a non-empty result means that this place failed
      // and the next one is tried.
      if (!MyCreateDir(folder, nullptr).empty()) continue;
      if (FileName.empty()) return folder;
      std::string file = TempFileIn(folder, FileName, CreateUniqueFile, DontCreateFile);
      if (!file.empty()) return file;
    }
    throw TLocalException(TranslatedText("Errors", "cantCreateTempDir") + " '" + Dir + "'");
  } catch (...) {
    LogCaught("TLocalProc.ToVexilTemp");
    return {};
  }
}

// Walks the tree below `directory` and permanently deletes each folder named kTempExt, without
// descending into it first. A folder that cannot be opened is skipped silently, and each level
// catches its own errors, so one bad branch does not stop its siblings.
void RemoveTempCacheDirs(const std::string& directory) {
  try {
    if (directory.empty()) throw TLocalException("Directory path is empty");
    std::string path = TMyProc::ExtFileName(directory);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> folders;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat info {};
      // lstat does not follow symbolic links, so a link to a folder is not entered and the walk
      // stays within the tree and free of cycles.
      if (name == "." || name == ".." || lstat((path + "/" + name).c_str(), &info) != 0 ||
          !S_ISDIR(info.st_mode)) {
        continue;
      }
      folders.push_back(name);
    }
    // Closed before the recursion, so one directory handle is open at a time however deep the tree
    // is, and nothing is deleted while its folder is being read.
    closedir(dir);
    for (const std::string& name : folders) {
      const std::string sub = path + "/" + name;
      // A name starting with "." is hidden, so every ".crvx" folder is.
      if (name != kTempExt) {
        RemoveTempCacheDirs(sub);
        continue;
      }
      const std::string failed = MyDeleteDir(sub, nullptr, false);
      if (!failed.empty()) LogFailure("TLocalProc.RemoveTempCacheDirs(first)", failed);
    }
  } catch (...) {
    LogCaught("TLocalProc.RemoveTempCacheDirs(second)");
  }
}

// Names the preview after the MD5 of the file name text, so the same text leads to the same
// preview path. The folder is created, the image is not. It lies in a kTempExt folder, which
// RemoveTempCacheDirs deletes when it walks over it.
std::string GetPreviewImageFileName(const std::string& ImageFileName) {
  try {
    const std::string root = ActiveRoot();
    if (root.empty()) throw TLocalException("No active sync folder");
    const std::string folder = ScreenshotsFolder(root) + "/" + kTempExt;
    if (const int failed = LocalDisk::MakeDirs(folder)) {
      throw TLocalException(LocalDisk::ErrorText(failed));
    }
    return folder + "/" + GetStringMD5(ImageFileName) + ".png";
  } catch (...) {
    LogCaught("TLocalProc.GetPreviewImageFileName");
    return {};
  }
}

// Judges by path and extension alone, without checking that the file exists. Files in subfolders
// of the screenshots folder count as well; errors give false without being logged.
bool IsScreenshotByPathAndExt(const std::string& FileName) {
  try {
    const std::string root = ActiveRoot();
    if (root.empty()) return false;
    // Both folders end in a slash before the comparison, so a sibling whose name merely begins
    // with the same text does not match.
    const std::string folder = TMyProc::MyExtractFileDir(TMyProc::ExtFileName(FileName)) + "/";
    const std::string screenshots = ScreenshotsFolder(root) + "/";
    if (folder.size() < screenshots.size() ||
        !SameText(folder.substr(0, screenshots.size()), screenshots)) {
      return false;
    }
    const size_t dot = FileName.rfind('.');
    // A dot followed by a slash belongs to a folder name: "a.b/c" has no extension.
    const std::string ext = dot == std::string::npos || FileName.find('/', dot) != std::string::npos
                                ? ""
                                : CaseFold(FileName.substr(dot));
    return ext == ".PNG" || ext == ".JPG" || ext == ".BMP" || ext == ".GIF";
  } catch (...) {
    return false;
  }
}

bool IsScreenshot(const std::string& AFileName) {
  return IsScreenshotByPathAndExt(AFileName);
}

// Tries the given folder, then the default download folder, then "Downloads" beside the program,
// creating each as needed. dirName receives the normalised path of the first one that works and is
// left unchanged when all fail.
bool CreateDestinationDir(std::string& dirName) {
  const auto usable = [&dirName](const std::string& folder, const char* context) {
    try {
      const std::string path = TMyProc::ExtFileName(folder);
      if (path.empty()) throw TLocalException("No folder");
      if (const int failed = LocalDisk::MakeDirs(path)) {
        throw TLocalException(LocalDisk::ErrorText(failed) + " " + path);
      }
      dirName = path;
      return true;
    } catch (...) {
      LogCaught(context);
      return false;
    }
  };
  const std::string given = dirName;
  if (usable(given, "TLocalProc.CreateDestinationDir_1")) return true;
  const std::string programDir = TMyProc::MyExtractFileDir(ExecutablePath());
  const std::string option = Options().DefaultDirectory;
  // The default is skipped when it is the very text that has just failed.
  if (given != option) {
    const std::string folder =
        option.empty() || option.front() == '/' ? option : TMyProc::ToPath(programDir, option);
    if (usable(folder, "TLocalProc.CreateDestinationDir_2")) return true;
  }
  return usable(TMyProc::ToPath(programDir, "Downloads"), "TLocalProc.CreateDestinationDir_3");
}

}  // namespace vexil::TLocalProc
