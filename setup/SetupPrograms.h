#pragma once

#include <string>
#include <vector>

// Starting programs and registering modules. Every start passes an argument
// vector to the program itself, never a shell; a text of parameters is split
// at blanks, double quotes grouping.
namespace vexil::setup {

// The parameters of a command-line text: blanks separate, a double-quoted
// part keeps its blanks ("" inside quotes is one quote).
std::vector<std::string> SplitParams(const std::string& params);

// Starts `argv` (argv[0] a path, or a name looked up on PATH) in `workDir`
// (empty: the current folder) and does not wait: the program runs on
// detached, and nothing is left to reap. True when it was started.
bool StartDetached(const std::vector<std::string>& argv, const std::string& workDir = {});
// Starts `argv` and waits for its end in 100 ms steps on the program's
// clock; true when it exited with 0.
bool RunAndWait(const std::vector<std::string>& argv);

// An executable file is started with the parameters in its own folder;
// anything else is handed to the desktop's opener (xdg-open). True when
// started.
bool ShellOpen(const std::string& file, const std::string& params);
// The program started on its own with its parameters (in place of the
// batch file that outlives an elevated installer).
bool RunViaBatch(const std::string& program, const std::string& params);

// The module registrar: $INSTALLDIR$regsvr32 when present, else "regsvr32"
// on PATH.
std::string Regsvr32Program();
// Starts "regsvr32 /s <path>" without waiting; true when started.
bool RegisterDll(const std::string& path);
// "regsvr32 /s <path>" to its end; true on exit code 0.
bool RegisterDllAndWait(const std::string& path);
// "regsvr32 /s /u <path>": with `wait` true on exit code 0, else true when
// started.
bool UnregisterDll(const std::string& path, bool wait);

// Writes a freedesktop menu entry for the shortcut `linkPath` (".lnk"
// becomes ".desktop"): Type=Application, the target and its arguments
// quoted on the Exec line (a target that is no program through xdg-open),
// Path, Comment, Icon, the product's Categories and, for a program,
// StartupWMClass: its file name, the class Qt gives its windows by the
// application name, which the setup programs leave at it and the client
// sets to it. Refused (false) when a path or an argument holds a line break
// or another control character; the entry is replaced whole.
bool CreateShortcutFile(const std::string& linkPath, const std::string& target,
                        const std::string& arguments, const std::string& workDir,
                        const std::string& description, const std::string& iconFile, int iconIndex,
                        int showCmd);
// The file CreateShortcutFile writes for `linkPath`.
std::string ShortcutFilePath(const std::string& linkPath);

// Makes the desktop entry `file` on the desktop one the desktop starts:
// executable and, where GIO is present and the run has the owner's rights,
// marked metadata::trusted. False when the file is no regular file or
// keeps its mode.
bool TrustDesktopEntry(const std::string& file);

// Brings the desktop's caches up to date after entries and icons came or
// went: update-desktop-database on the machine's menu folder and
// gtk-update-icon-cache on the icon theme, each only where that cache
// exists (a cache made where there was none would outlive the product) and
// its tool is on PATH; quietly nothing otherwise. Waits for the tools.
void RefreshDesktopCaches();

}  // namespace vexil::setup
