/*
 * Builds the paths of the program's folders from environment variables and, for the temp and
 * runtime folders, creates and checks them on disk. XdgFolder applies the XDG base rule for the
 * data, config and cache paths, and ConfigFolder lets a process-wide override win over it.
 * KnownFolderPath goes through ConfigFolder to find user-dirs.dirs, so the override moves that
 * lookup too. TempFolder and RuntimeFolder hand out a path only after EnsurePrivateFolder accepts
 * it, so their callers must handle an empty result.
 */
#include "platform/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/PlatformLog.h"

namespace vexil {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // Unset and empty variables look the same to callers; a null pointer must not reach the
  // std::string constructor.
  return value ? std::string(value) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
  const std::string value = Env(variable);
  if (!value.empty() && value.front() == '/') {
    return value;
  }
  return HomeFolder() + "/" + fallback;
}

std::string UserSuffix() {
  return "vexil-" + std::to_string(getuid());
}

std::string TmpBase() {
  const std::string tmp = Env("TMPDIR");
  return (!tmp.empty() && tmp.front() == '/') ? tmp : std::string("/tmp");
}

struct KnownFolderName {
  KnownFolder folder;
  const char* key;
  const char* fallback;
};

constexpr KnownFolderName kKnownFolders[] = {
    {KnownFolder::Desktop, "XDG_DESKTOP_DIR", "Desktop"},
    {KnownFolder::Documents, "XDG_DOCUMENTS_DIR", "Documents"},
    {KnownFolder::Downloads, "XDG_DOWNLOAD_DIR", "Downloads"},
    {KnownFolder::Music, "XDG_MUSIC_DIR", "Music"},
    {KnownFolder::Pictures, "XDG_PICTURES_DIR", "Pictures"},
    {KnownFolder::Videos, "XDG_VIDEOS_DIR", "Videos"},
    {KnownFolder::Templates, "XDG_TEMPLATES_DIR", "Templates"},
    {KnownFolder::Public, "XDG_PUBLICSHARE_DIR", "Public"},
};

// The value of `key` in user-dirs.dirs: a quoted path that is absolute or starts with "$HOME".
std::string UserDirsEntry(const std::string& key) {
  std::ifstream in(ConfigFolder() + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = key + "=\"";
  while (std::getline(in, line)) {
    // The size test rejects a line whose only quote is the opening one, for which the length below
    // would wrap around.
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') {
      continue;
    }
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.rfind("$HOME", 0) == 0) {
      return HomeFolder() + value.substr(5);
    }
    if (!value.empty() && value.front() == '/') {
      return value;
    }
  }
  return {};
}

}  // namespace

std::string HomeFolder() {
  return Env("HOME");
}

std::string AppDataFolder() {
  return XdgFolder("XDG_DATA_HOME", ".local/share");
}

// Read and written without a lock, so setting it must not overlap with readers.
static std::string& ConfigFolderOverride() {
  static std::string folder;
  return folder;
}

std::string ConfigFolder() {
  const std::string& set = ConfigFolderOverride();
  return set.empty() ? XdgFolder("XDG_CONFIG_HOME", ".config") : set;
}

void SetConfigFolderOverride(const std::string& folder) {
  ConfigFolderOverride() = folder;
}

bool EnsurePrivateFolder(const std::string& path, const char* method) {
  std::error_code error;
  std::filesystem::path dir(path);
  if (dir.has_parent_path()) {
    // The error is ignored here because a missing parent makes the mkdir below fail, which is
    // logged.
    std::filesystem::create_directories(dir.parent_path(), error);
  }
  // An existing path is no failure yet; the checks below decide whether it may be used.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    PlatformLog(method, "Cannot create " + path + ": " + std::strerror(errno));
    return false;
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link in the folder's place is refused even if it
  // leads to a folder.
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    PlatformLog(method, "Refused " + path + ": not a folder");
    return false;
  }
  if (info.st_uid != getuid()) {
    PlatformLog(method, "Refused " + path + ": owned by another user");
    return false;
  }
  // Any group or other bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0. The
  // mode is not corrected.
  if ((info.st_mode & 077) != 0) {
    PlatformLog(method, "Refused " + path + ": open to other users");
    return false;
  }
  return true;
}

std::string TempFolder() {
  const std::string folder = TmpBase() + "/" + UserSuffix();
  return EnsurePrivateFolder(folder, "TempFolder") ? folder : std::string();
}

std::string RuntimeFolder() {
  std::string base = Env("XDG_RUNTIME_DIR");
  if (base.empty() || base.front() != '/') {
    base = XdgFolder("XDG_CACHE_HOME", ".cache") + "/vexil-runtime";
  }
  // The base must pass as well; a refused XDG_RUNTIME_DIR gives an empty result, with no second
  // try under the cache folder.
  if (!EnsurePrivateFolder(base, "RuntimeFolder")) {
    return {};
  }
  const std::string folder = base + "/Vexil";
  return EnsurePrivateFolder(folder, "RuntimeFolder") ? folder : std::string();
}

std::string RuntimeFolderFor(const std::function<std::string(const char*)>& variable) {
  std::string base = variable("XDG_RUNTIME_DIR");
  if (base.empty() || base.front() != '/') {
    base = variable("XDG_CACHE_HOME");
    if (base.empty() || base.front() != '/') {
      // Repeats XdgFolder's rule on the given environment, so a change to RuntimeFolder's path
      // must be made here too.
      base = variable("HOME") + "/.cache";
    }
    base += "/vexil-runtime";
  }
  return base + "/Vexil";
}

std::string KnownFolderPath(KnownFolder folder) {
  for (const auto& known : kKnownFolders) {
    if (known.folder == folder) {
      const std::string configured = UserDirsEntry(known.key);
      return configured.empty() ? HomeFolder() + "/" + known.fallback : configured;
    }
  }
  return {};
}

}  // namespace vexil
