/*
 * Works out the setup's folders, expands macros in script text from them, and carries the per-user
 * folders between runs in a small key=value file. InitPaths fills the shared folder globals;
 * ExpandMacros and the file's reader and writer then work on those same globals, so it has to run
 * first.
 */
#include "setup/SetupPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "foundation/LocalProcShell.h"
#include "platform/Folders.h"
#include "setup/SetupRegistry.h"

namespace vexil::setup {
namespace fs = std::filesystem;

namespace {

// A variable set to an empty text counts as unset and gives the fallback.
std::string FromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return WithDelimiter(value && *value ? value : fallback);
}

// Changes ASCII letters only, byte for byte, so the length stays the same and positions in the
// lowered copy fit the original text.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

void ReplaceAllNoCase(std::string& text, const std::string& macro, const std::string& value) {
  const std::string name = Lower(macro);
  std::string lowered = Lower(text);
  std::size_t from = 0;
  while ((from = lowered.find(name, from)) != std::string::npos) {
    text.replace(from, macro.size(), value);
    // Both copies get the same edit to keep their positions aligned. For "a$TEMP$b" and the value
    // "/t/", the match at 1 is replaced and `from` becomes 4, at "b". Stepping over the value also
    // keeps a value that contains its own macro from looping forever.
    lowered.replace(from, macro.size(), Lower(value));
    from += value.size();
  }
}

// Made with mkdtemp, so no other user can have made or linked it first.
std::string MakeWorkingFolder() {
  // A repeated InitPaths comes through here again; keeping the existing folder avoids leaving a
  // stray one behind on each call.
  const std::string& current = Folders().temp;
  std::error_code failed;
  if (!current.empty() && fs::is_directory(current, failed) && !fs::is_symlink(current, failed)) {
    return current;
  }
  const std::string tempDir = TempFolder();
  if (tempDir.empty()) {
    return {};
  }
  // mkdtemp overwrites the six X characters in place, so `pattern` holds the real folder name
  // afterwards.
  std::string pattern = tempDir + "/TempInst-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    return {};
  }
  // The script's Windows and system folders: empty, so nothing matches there.
  fs::create_directories(pattern + "/windows/system", failed);
  return WithDelimiter(pattern);
}

// Member pointers let the writer and the reader share one table: a folder added here is both
// written and read back.
constexpr TUserVar kUserVars[] = {
    {"APPDATA_DIR", &TSetupFolders::appData}, {"SMPROGRAMS_DIR", &TSetupFolders::smPrograms},
    {"DESKTOP_DIR", &TSetupFolders::desktop}, {"FAVORITES_DIR", &TSetupFolders::favorites},
    {"PROFILE_DIR", &TSetupFolders::profile}, {"CONFIG_DIR", &TSetupFolders::config},
};

std::string& AppVersion() {
  static std::string version = kAppVersion;
  return version;
}

}  // namespace

std::span<const TUserVar> UserVars() {
  return kUserVars;
}

void SetAppVersion(const std::string& version) {
  AppVersion() = version;
}

TSetupFolders& Folders() {
  static TSetupFolders folders;
  return folders;
}

std::string WithDelimiter(const std::string& path) {
  return path.empty() || path.back() == '/' ? path : path + "/";
}

std::string InstallRoot() {
  return FromEnvironment("VEXIL_INSTALL_ROOT", "/");
}

std::string MachineDir() {
  return FromEnvironment("VEXIL_MACHINE_DIR", "/var/lib/vexil");
}

bool InitPaths(TPathsMode mode, const std::string& userVarFile) {
  try {
    TSetupFolders& f = Folders();
    const std::string root = InstallRoot();
    f.progFiles = root + "opt/";
    f.smProgramsAll = root + "usr/local/share/applications/";
    f.icons = root + "usr/local/share/icons/hicolor/";
    // `root` already ends in "/", so the first character of the configured folder is dropped
    // before joining.
    f.fileManagerExt =
        WithDelimiter(root + std::string(VEXIL_FILE_MANAGER_EXTENSION_DIR).substr(1));
    f.appDataAll = MachineDir();
    f.appData = WithDelimiter(AppDataFolder());
    f.smPrograms = f.appData.empty() ? std::string() : f.appData + "applications/";
    f.desktop = WithDelimiter(KnownFolderPath(KnownFolder::Desktop));
    f.desktopAll = f.desktop;
    f.favorites = WithDelimiter(TLocalProc::GetSystemDir(TMySpecialFolder::mcfFavorites));
    f.profile = WithDelimiter(HomeFolder());
    f.config = WithDelimiter(ConfigFolder());
    // Must come before `winDir` and `system`, which are built from it.
    f.temp = MakeWorkingFolder();
    f.winDir = f.temp.empty() ? std::string() : f.temp + "windows/";
    f.system = f.temp.empty() ? std::string() : f.temp + "windows/system/";
    // Needs `progFiles` set above: with root "/" this gives "/opt/Vexil/".
    f.installDir = ExpandMacros("$PROGFILES$$PROGNAME$/");
    std::string previous;
    f.prevInstallDir = ReadInstallDir(previous) ? WithDelimiter(previous) : std::string();
    // Folders filled so far keep their values when this answers false.
    if (f.progFiles.empty() || f.appData.empty() || f.temp.empty()) {
      return false;
    }
    if (mode == TPathsMode::WriteUserVars) {
      WriteUserVarFile(f.temp + "var.dat");
    } else if (mode == TPathsMode::ReadUserVars) {
      // Read last, so the values handed over replace the folders worked out above for this
      // process's own user.
      ReadUserVarFile(userVarFile);
    }
    return true;
  } catch (...) {
    return false;
  }
}

std::string GetTempInstDir() {
  const std::string& temp = Folders().temp;
  return temp.empty() ? temp : temp.substr(0, temp.size() - 1);
}

// `dir` is overwritten even when the answer is false.
bool ReadInstallDir(std::string& dir) {
  dir = RegReadString(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir");
  return !dir.empty();
}

std::string ExpandMacros(const std::string& text) {
  const TSetupFolders& f = Folders();
  // The closing "$" is part of each name, so "$APPDATA$" does not match the start of
  // "$APPDATAALL$". The pointers read the current globals, so a changed install folder shows in
  // the next expansion.
  const std::pair<const char*, const std::string*> macros[] = {
      {"$PROGFILES$", &f.progFiles},
      {"$INSTALLDIR$", &f.installDir},
      {"$PREVINSTALLDIR$", &f.prevInstallDir},
      {"$APPDATA$", &f.appData},
      {"$APPDATAALL$", &f.appDataAll},
      {"$SMPROGRAMS$", &f.smPrograms},
      {"$SMPROGRAMSALL$", &f.smProgramsAll},
      {"$DESKTOP$", &f.desktop},
      {"$DESKTOPALL$", &f.desktopAll},
      {"$FAVORITES$", &f.favorites},
      {"$WINDIR$", &f.winDir},
      {"$SYSTEM$", &f.system},
      {"$PROFILE$", &f.profile},
      {"$TEMP$", &f.temp},
  };
  std::string result = text;
  if (result.find('$') == std::string::npos) {
    return result;
  }
  ReplaceAllNoCase(result, "$PROGNAME$", kProgName);
  for (const auto& [macro, value] : macros) {
    ReplaceAllNoCase(result, macro, *value);
  }
  ReplaceAllNoCase(result, "$PUBLISHER$", kPublisher);
  ReplaceAllNoCase(result, "$APPVERSION$", AppVersion());
  ReplaceAllNoCase(result, "$ICONTHEME$", f.icons);
  ReplaceAllNoCase(result, "$FILEMANAGEREXT$", f.fileManagerExt);
  return result;
}

bool WriteUserVarFile(const std::string& path) {
  try {
    std::error_code failed;
    // Removing first takes away a link itself rather than its target.
    fs::remove(path, failed);
    // symlink_status does not follow links, so even a dangling one counts as still there and is
    // not written through.
    if (fs::exists(fs::symlink_status(path, failed))) {
      return false;
    }
    fs::create_directories(fs::path(path).parent_path(), failed);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& [key, field] : kUserVars) {
      // An empty folder is written as "KEY=", which the reader skips, leaving its own value in
      // place.
      out << key << '=' << WithDelimiter(Folders().*field) << '\n';
    }
    // Closing flushes the buffer, so a late write error, such as a full disk, shows in the
    // stream's state tested next.
    out.close();
    return static_cast<bool>(out);
  } catch (...) {
    return false;
  }
}

bool ReadUserVarFile(const std::string& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      return false;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      // Only the first "=" separates, so a folder name may contain others. In
      // "DESKTOP_DIR=/home/u/Desktop" it is at 11 and the value starts at 12.
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos || equals + 1 == line.size()) {
        continue;
      }
      for (const auto& [key, field] : kUserVars) {
        // The whole key must match, with regard to case; unknown keys are passed over, and of
        // repeated keys the last one wins.
        if (line.compare(0, equals, key) == 0 && equals == std::string(key).size()) {
          Folders().*field = WithDelimiter(line.substr(equals + 1));
        }
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vexil::setup
