/*
 * Fills the setup framework's three lists: the pages, the actions of an installation and the
 * entries of an uninstallation. BuildInstallScript is the way in; it empties the lists and fills
 * them anew through BuildActions and BuildUninstallList, which share the name tables at the top so
 * that what is copied and what is removed stay in step. Paths hold macros such as $INSTALLDIR$,
 * which the uninstall walk expands only when it reaches an entry. The order of the rows is the
 * order in which they are worked off.
 */
#include "setup/InstallScript.h"

#include "setup/ActionBuilders.h"
#include "setup/InstallActions.h"
#include "setup/SetupPages.h"
#include "setup/SetupRegistry.h"
#include "setup/UsagePing.h"

namespace vexil::setup {
namespace {

// In() joins the macro and a name without a slash, so the rows count on its expansion to end in
// one.
constexpr const char* kDir = "$INSTALLDIR$";
constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$PROGNAME$";
constexpr const char* kApprovedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kAdapter = "libvexil-nautilus.so";
constexpr const char* kEmblems = "$ICONTHEME$scalable/emblems/";
// The client's icon in the desktop's icon theme, which the menu and desktop
// entries name: each size's folder, the drawing's last.
constexpr const char* kIconTheme = "$ICONTHEME$";
constexpr const char* kAppIconName = "vexil";
// Paths below the theme's folder. The copy rows use them as they stand and again with "hicolor/"
// in front, the uninstall rows only as they stand, so one table serves both.
constexpr const char* kAppIconFiles[] = {
    "16x16/apps/vexil.png",   "22x22/apps/vexil.png",   "24x24/apps/vexil.png",
    "32x32/apps/vexil.png",   "48x48/apps/vexil.png",   "64x64/apps/vexil.png",
    "128x128/apps/vexil.png", "256x256/apps/vexil.png", "scalable/apps/vexil.svg"};
constexpr const char* kIcons[] = {"Icon/s_enable.ico", "Icon/s_error.ico", "Icon/s_ok.ico",
                                  "Icon/s_update.ico"};
constexpr const char* kEmblemFiles[] = {"emblem-vexil-ok.svg", "emblem-vexil-update.svg",
                                        "emblem-vexil-error.svg", "emblem-vexil-enable.svg"};
// The four overlay handlers of the shell extension.
constexpr const char* kOverlayHandlers[] = {
    "{96E9E464-3105-4721-8ACC-86E38D9B3D8B}", "{8EABB967-D673-46AA-ADF7-93DB0B049CBC}",
    "{223084C9-54D6-4429-A973-1A8AECC76761}", "{24B86A4A-2E7F-4DD8-9A05-7E63833B250C}"};

std::string In(const char* name) {
  return std::string(kDir) + name;
}

// Adds the actions in the order they run in. TInstallThread stops at the first that fails, so a
// row must come after what it needs. With `forUninstaller` set, the rows for EstimatedSize and
// DisplayVersion are left out.
void BuildActions(bool forUninstaller) {
  AddCreateDirAction(kDir, true);
  // Stands before the modules, because a module can be registered only once the registrar is in
  // place.
  AddCopyFileAction(kDir, "regsvr32", "", false, TWinBit::wbAll, 0, true);
  // The second argument is the name under which BuildUninstallList removes the file again; the
  // third gives another name where the two differ, here "Sync".
  AddCopyFileAction(kDir, "Vexil", "Sync", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction(kDir, "sqlite3.so", "", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction64(kDir, "sqlite3x64.so", "", false, 0, true);
  AddCopyFileAction64(kDir, "sqlite3x64.so", "sqlite3x64net4.so", false,
                      DotNetBit(TDotNetVersion::dNv4), false);
  AddCopyFileAction(kDir, "Getting Started with Vexil.pdf", "", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction(kDir, "Sync.so", "", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction(kDir, "libFaldron.so", "", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction(kDir, "Ismay.rcc", "", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction(kDir, "Tirrel.so", "", false, TWinBit::wbAll, 0, true);
  // The rows that pass true here are for the three modules that BuildUninstallList also marks for
  // unregistering. The 32-bit and the 64-bit row of a module share one installed name.
  AddCopyFileAction32(kDir, "Osmira.so", "", true, 0, true);
  AddCopyFileAction32(kDir, "Tovik.so", "Tovik32.so", true, 0, true);
  AddCopyFileAction32(kDir, "Brell.so", "Quillet32.so", true, 0, true);
  AddCopyFileAction64(kDir, "Osmira.so", "Osmira64.so", true, 0, true);
  AddCopyFileAction64(kDir, "Tovik.so", "Tovik64.so", true, 0, true);
  AddCopyFileAction64(kDir, "Brell.so", "Quillet64.so", true, 0, true);
  AddCopyFileAction(kDir, "ssleay32.so", "", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction(kDir, "libeay32.so", "", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction(kDir, "msvcr71.so", "", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction(kDir, kAdapter, "", false, TWinBit::wbAll, 0, true);
  // The link points at the adapter from the row before, so the file manager's folder needs no
  // second copy of it.
  InstallActionList().Add(std::make_unique<TCreateLinkAction>(
      std::string("$FILEMANAGEREXT$") + kAdapter, In(kAdapter)));
  AddCreateDirAction(In("Icon"), true);
  for (const char* icon : kIcons)
    AddCopyFileAction(kDir, icon, icon, false, TWinBit::wbAll, 0, true);
  for (const char* emblem : kEmblemFiles)
    AddCopyFileAction(kEmblems, emblem, emblem, false, TWinBit::wbAll, 0, true);
  for (const char* icon : kAppIconFiles) {
    AddCopyFileAction(kIconTheme, icon, std::string("hicolor/") + icon, false, TWinBit::wbAll, 0,
                      true);
  }
  AddCreateDirAction(In("Language"), true);
  for (const std::string& file : ClientLanguageFiles()) {
    AddCopyFileAction(kDir, "Language/" + file, "Language/" + file, false, TWinBit::wbAll, 0,
                      false);
  }
  AddCopyFileAction(kDir, "Uninstall", "", false, TWinBit::wbAll, 0, true);
  AddCreateDirActionNoUpdate("$SMPROGRAMSALL$$PROGNAME$", false);
  // A desktop entry's icon is the theme's icon by its name: a program file
  // is no picture.
  AddShortcutAction("$SMPROGRAMSALL$$PROGNAME$/$PROGNAME$.lnk", In("Vexil"), "", kAppIconName, 0);
  AddShortcutAction("$SMPROGRAMSALL$$PROGNAME$/Uninstall.lnk", In("Uninstall"), "", kAppIconName,
                    0);
  AddShortcutAction("$SMPROGRAMSALL$$PROGNAME$/Getting Started with Vexil.lnk",
                    In("Getting Started with Vexil.pdf"), "", kAppIconName, 0);
  AddShortcutAction("$DESKTOPALL$$PROGNAME$.lnk", In("Vexil"), "", kAppIconName, 0);
  const std::string product = "Software\\$PROGNAME$";
  AddRegStringAction(kHkeyLocalMachine, product, "Install_Dir", kDir, true, true);
  AddRegStringAction(kHkeyLocalMachine, product, "Source", kBuildPrefix, false, true);
  // A new guid is drawn each time the list is built, the uninstaller's build included; only a run
  // of the actions writes it.
  AddRegStringAction(kHkeyLocalMachine, product, "guid", CreateGuidString(), false, true);
  AddRegStringAction(kHkeyLocalMachine, kUninstallKey, "DisplayName", "$PROGNAME$", false, true);
  // The Windows form for an icon: a program's path, a comma and the icon's index.
  AddRegStringAction(kHkeyLocalMachine, kUninstallKey, "DisplayIcon", In("Vexil,0"), false, true);
  AddRegStringAction(kHkeyLocalMachine, kUninstallKey, "UninstallString", In("Uninstall"), false,
                     true);
  AddRegStringAction(kHkeyLocalMachine, kUninstallKey, "DisplayIcon", In("Vexil,0"), false, true);
  AddRegStringAction(kHkeyLocalMachine, kUninstallKey, "Publisher", "$PUBLISHER$", false, true);
  if (!forUninstaller)
    AddRegIntegerAction(kHkeyLocalMachine, kUninstallKey, "EstimatedSize", 25115, true);
  if (!forUninstaller)
    AddRegStringAction(kHkeyLocalMachine, kUninstallKey, "DisplayVersion", "$APPVERSION$", false,
                       true);
  // By the Windows convention these two take the change and repair choices out of the program's
  // entry.
  AddRegIntegerAction(kHkeyLocalMachine, kUninstallKey, "NoModify", 1, true);
  AddRegIntegerAction(kHkeyLocalMachine, kUninstallKey, "NoRepair", 1, true);
}

// Adds the entries in the order the walk works them off: files before the folder that holds them,
// and the modules before the registrar. The second argument of AddUninstallFile marks a module
// that is to be unregistered first.
void BuildUninstallList() {
  AddUninstallRegValue(kHkeyLocalMachine, kApprovedKey, "{38AD9F4F-D5BD-4D6C-8FEF-8FDCD3B195F2}");
  AddUninstallRegValue(kHkeyCurrentUser,
                       "Software\\Microsoft\\Windows\\CurrectVersion\\Wow6432Mode\\Interface\\Osmir"
                       "aention\\Approved",
                       "{38AD9F4F-D5BD-4D6C-8FEF-8FDCD3B195F2}");
  for (const char* handler : kOverlayHandlers)
    AddUninstallRegValue(kHkeyLocalMachine, kApprovedKey, handler);
  // The NoUpdate entries carry the codes 16 to 20, which ProcessUninstallList passes over in an
  // update and turns into plain codes otherwise.
  AddUninstallFileNoUpdate("$FAVORITES$Vexil.lnk", false);
  AddUninstallRegValue(kHkeyCurrentUser, kRunKey, "$PROGNAME$");
  AddUninstallRegValue(kHkeyLocalMachine, kRunKey, "$PROGNAME$");
  AddUninstallFile("$WINDIR$Prefetch/Vexil*.pf", false);
  AddUninstallFileNoUpdate("$PROFILE$Links/Vexil.lnk", false);
  for (const char* file : {"Vexil", "sqlite3.so", "sqlite3x64.so", "Getting Started with Vexil.pdf",
                           "Sync.so", "libFaldron.so", "Ismay.rcc", "Tirrel.so"}) {
    AddUninstallFile(In(file), false);
  }
  // Two entries for each module, like its two copy rows. When the first has removed the file, the
  // second matches nothing and ends quietly.
  for (int twice = 0; twice < 2; ++twice) {
    for (const char* module : {"Osmira.so", "Tovik.so", "Brell.so"})
      AddUninstallFile(In(module), true);
  }
  for (const char* file : {"ssleay32.so", "libeay32.so", "msvcr71.so"})
    AddUninstallFile(In(file), false);
  // After the modules, which it unregisters.
  AddUninstallFile(In("regsvr32"), false);
  // Put together here in the form of the list: the action's code, then the path. The link goes
  // before the adapter it points to.
  UninstallList().push_back(std::to_string(kActionShortcut) + "$FILEMANAGEREXT$" + kAdapter);
  AddUninstallFile(In(kAdapter), false);
  AddUninstallFile(std::string(kEmblems) + "emblem-vexil-*.svg", false);
  for (const char* icon : kAppIconFiles) AddUninstallFile(std::string(kIconTheme) + icon, false);
  for (const char* icon : kIcons) AddUninstallFile(In(icon), false);
  AddUninstallDir(In("Icon"));
  for (const std::string& file : ClientLanguageFiles())
    AddUninstallFileNoUpdate(In("Language/") + file, false);
  AddUninstallDirNoUpdate(In("Language"));
  AddUninstallFile(In("Uninstall"), false);
  // The second uninstall entry that earlier installations made; an update
  // takes it too.
  AddUninstallFile("$SMPROGRAMSALL$Uninstall $PROGNAME$.lnk", false);
  AddUninstallDir(kDir);
  AddUninstallRegKey(kHkeyLocalMachine, "Software\\Vexil");
  AddUninstallRegKey(kHkeyCurrentUser, "Software\\Vexil");
  AddUninstallRegKey(kHkeyLocalMachine,
                     "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexil");
  // Named literally, beside the $PROGNAME$ rows above; DeleteRegEntry returns quietly for a value
  // that is already gone.
  AddUninstallRegValue(kHkeyLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                       "Vexil");
  AddUninstallRegValue(kHkeyCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                       "Vexil");
}

}  // namespace

// One set for the process, made on the first call. The reference lets a caller change it for all
// later ones.
TClientSwitches& ClientSwitches() {
  static TClientSwitches switches;
  return switches;
}

// Both lists take the file names from here, so a name added here is copied and removed alike.
const std::vector<std::string>& ClientLanguageFiles() {
  static const std::vector<std::string> files = {
      "arabic.xml",  "chinese.xml",  "english.xml", "french.xml", "german.xml",  "indonesian.xml",
      "italian.xml", "japanese.xml", "korean.xml",  "malay.xml",  "polish.xml",  "portuguese.xml",
      "russian.xml", "serbian.xml",  "spanish.xml", "thai.xml",   "turkish.xml", "vietnamese.xml"};
  return files;
}

void BuildInstallScript(bool forUninstaller) {
  // Emptied first, so that a second call replaces the lists instead of doubling them.
  InstallPages().clear();
  AddInstallPage(InstallPages(), TInstallPage::ipWelcome);
  if (!forUninstaller) AddInstallPage(InstallPages(), TInstallPage::ipLocation);
  AddInstallPage(InstallPages(), TInstallPage::ipProgress);
  InstallActionList().Clear();
  UninstallList().clear();
  BuildActions(forUninstaller);
  BuildUninstallList();
}

}  // namespace vexil::setup
