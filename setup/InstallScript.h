#pragma once

#include <string>
#include <vector>

// The install script: the configuration of this product and the lists that
// turn the setup framework into its installer. Built once at start-up,
// before the program block runs; nothing is read from a file. The
// uninstaller builds the same lists (without the two values only an
// installation writes) and never runs the actions.
//
// The rows and their order are those of the product's Windows installer,
// with this system's names: programs without ".exe", modules ".so", "/" in
// paths. Items this system has no use for (its SQLite, OpenSSL and runtime
// libraries, Faldron, Tirrel, Sync.so, the 32-bit builds, the getting-started
// document, the client's language files) are not in the payload: their
// actions end quietly. Rows added for this system: the module registrar
// first; the file manager's adapter beside the modules and linked into the
// file manager's extension folder; the four emblems and the client's icon in
// the icon theme.
namespace vexil::setup {

inline constexpr const char* kBuildPrefix = "Sync";

// The switches the installer starts the client with.
struct TClientSwitches {
  std::string install = "-install";
  std::string lng = "-lng%s";  // holds "-lng" + key once the language is set
  std::string update = "-update";
  std::string noRestart = "-norestart";
  std::string runOnStartup = "-runOnStartup";
  std::string extraUpdate;
};
TClientSwitches& ClientSwitches();

// Page images.
inline constexpr const char* kImageLeft = "IMG_LEFT";
inline constexpr const char* kImageLeftUn = "IMG_LEFT_UN";
inline constexpr const char* kImageTop = "IMG_TOP";
inline constexpr const char* kImageTopUn = "IMG_TOP_UN";

// The eighteen language files of the client, in the script's order.
const std::vector<std::string>& ClientLanguageFiles();

// Fills the run's page sequence, action list and uninstall list anew (the
// uninstaller's page sequence is Welcome, Progress).
void BuildInstallScript(bool forUninstaller = false);

}  // namespace vexil::setup
