#pragma once

#include <span>
#include <string>

#include "foundation/BuildSettings.h"

// The setup framework shared by the installer and the uninstaller: plain
// procedures that keep no log and never raise; a failure answers false, an
// empty text or -1. They run on the user-interface thread and on the one
// worker thread of a run, and hold no locks: the folder globals are filled
// once at start-up (InitPaths) and changed only on the user-interface
// thread while no worker runs.
namespace vexil::setup {

inline constexpr const char* kProgName = "Vexil";
inline constexpr const char* kPublisher = "Vexil";
// The product's version, the one the client reports and the update check
// compares: one source in the build.
inline constexpr const char* kAppVersion = build::kVersionText;

// The folder globals, each with a trailing "/" once filled. One installation
// kind, system-wide: every machine path hangs under the install root
// (VEXIL_INSTALL_ROOT, default "/"), the machine folder is that of the
// registry's machine hive (VEXIL_MACHINE_DIR); the per-user folders are the
// invoking user's, taken from the hand-over file in an elevated run.
struct TSetupFolders {
  std::string progFiles;       // <root>opt/
  std::string installDir;      // $PROGFILES$$PROGNAME$/, later the wizard's choice
  std::string prevInstallDir;  // HKLM Software\Vexil "Install_Dir", else empty
  std::string appData;         // $XDG_DATA_HOME/
  std::string appDataAll;      // the machine folder
  std::string smPrograms;      // $XDG_DATA_HOME/applications/
  std::string smProgramsAll;   // <root>usr/local/share/applications/
  std::string desktop;         // the XDG desktop folder
  std::string desktopAll;      // no all-users desktop on Linux: the user's
  std::string favorites;       // "Favorites" beside the documents folder
  std::string winDir;          // empty folders in the working folder: the
  std::string system;          //   script's entries there match nothing
  std::string profile;         // the home folder
  std::string config;          // $XDG_CONFIG_HOME/ (the user's hive and autostart entries)
  std::string temp;            // the working folder TempInst
  std::string icons;           // <root>usr/local/share/icons/hicolor/ ($ICONTHEME$)
  std::string
      fileManagerExt;  // the file manager's extension folder under the root ($FILEMANAGEREXT$)
};

TSetupFolders& Folders();

// The install root with a trailing "/": VEXIL_INSTALL_ROOT or "/".
std::string InstallRoot();
// The machine folder with a trailing "/": VEXIL_MACHINE_DIR or /var/lib/vexil/.
std::string MachineDir();

// Folder modes of InitPaths: own folders only; then write the hand-over
// file into the working folder; then read `userVarFile` over the five
// per-user folders.
enum class TPathsMode { Own = 0, WriteUserVars = 1, ReadUserVars = 2 };

// Fills every folder global. The working folder is a private folder (mode
// 0700, made with mkdtemp in the user's temp folder); one that this process
// made and that still exists is kept. True when the program-files, the
// application-data and the working folder are known; only then is the
// hand-over file written or read.
bool InitPaths(TPathsMode mode, const std::string& userVarFile = {});
// The working folder without a trailing "/"; empty before InitPaths.
std::string GetTempInstDir();
// The previous installation folder (HKLM Software\Vexil "Install_Dir", read
// only); false when the value is missing or empty.
bool ReadInstallDir(std::string& dir);

// Replaces every occurrence, without regard to case, of each macro in this
// order: $PROGNAME$, $PROGFILES$, $INSTALLDIR$, $PREVINSTALLDIR$, $APPDATA$,
// $APPDATAALL$, $SMPROGRAMS$, $SMPROGRAMSALL$, $DESKTOP$, $DESKTOPALL$,
// $FAVORITES$, $WINDIR$, $SYSTEM$, $PROFILE$, $TEMP$, $PUBLISHER$,
// $APPVERSION$, then this system's own two, $ICONTHEME$ and
// $FILEMANAGEREXT$. Values go in as they are, so a later macro is also replaced
// inside the value of an earlier one.
std::string ExpandMacros(const std::string& text);

// The hand-over file: APPDATA_DIR, SMPROGRAMS_DIR, DESKTOP_DIR,
// FAVORITES_DIR, PROFILE_DIR, CONFIG_DIR, one "key=value" line each. Writing replaces an
// existing file (false when it stays) and makes the file's folder; reading
// keeps the current value of a missing or empty key and is true when the
// file was read.
bool WriteUserVarFile(const std::string& path);
bool ReadUserVarFile(const std::string& path);
// The hand-over file's keys with the folders they stand for.
struct TUserVar {
  const char* key;
  std::string TSetupFolders::*field;
};
std::span<const TUserVar> UserVars();

// The text with a trailing "/" (empty stays empty).
std::string WithDelimiter(const std::string& path);

// The version "$APPVERSION$" expands to: the installer's, or empty in the
// uninstaller.
void SetAppVersion(const std::string& version);

}  // namespace vexil::setup
