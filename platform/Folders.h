#pragma once

#include <functional>
#include <string>

namespace vexil {

// The folders the program keeps its files in. All of them follow HOME and the
// XDG variables, read on every call, so tests can relocate them.

// The user's application-data folder ($XDG_DATA_HOME, ~/.local/share).
std::string AppDataFolder();
// The user's configuration folder ($XDG_CONFIG_HOME, ~/.config), or the
// folder set below.
std::string ConfigFolder();
// A root program acting for another user (the setup's elevated run) points
// the configuration folder, and with it the user's hive and autostart
// entries, at that user's; empty goes back to the XDG rule. Set on the main
// thread before any other thread reads the folders.
void SetConfigFolderOverride(const std::string& folder);
// The user's home folder.
std::string HomeFolder();
// The per-user temp folder ($TMPDIR or /tmp, then "vexil-<uid>"), mode 0700;
// created when missing; empty when it cannot be made safe.
std::string TempFolder();
// The per-user runtime folder of the program ($XDG_RUNTIME_DIR/Vexil, or
// $XDG_CACHE_HOME/vexil-runtime/Vexil when unset: under the user's own home,
// where no other user can create it first), mode 0700, created when missing. A
// folder owned by another user or open to others is refused: the result is
// empty and the refusal is logged.
std::string RuntimeFolder();
// Where a process whose environment `variable` answers keeps its runtime
// folder, by the rule of RuntimeFolder (a root installer's look at another
// user's client); nothing is made or checked.
std::string RuntimeFolderFor(const std::function<std::string(const char*)>& variable);

// The known folders of the XDG user dirs (user-dirs.dirs).
enum class KnownFolder {
  Desktop,
  Documents,
  Downloads,
  Music,
  Pictures,
  Videos,
  Templates,
  Public
};
// The folder's path; the XDG default below HOME when user-dirs.dirs names none.
std::string KnownFolderPath(KnownFolder folder);

// Makes `path` a private folder of the calling user: created with mode 0700
// when missing (parents too); an existing one must belong to the user and be
// closed to others. False (logged under `method`) otherwise.
bool EnsurePrivateFolder(const std::string& path, const char* method);

}  // namespace vexil
