/*
 * Fills the two lists an installation is described by and shows the installer's simple messages.
 * The builders for the install side wrap their arguments in an action object and hand it to
 * InstallActionList(); those for the uninstall side append one line of text to UninstallList(),
 * made of a decimal action code and the encoded target. The two sides are independent: adding an
 * install action here writes no uninstall line, so callers register both. The message functions
 * share one dialog call and the application title kept here.
 */
#include "setup/ActionBuilders.h"

#include <memory>

#include "setup/InstallActions.h"
#include "setup/SetupMessageBox.h"
#include "setup/SetupPaths.h"

namespace vexil::setup {
namespace {

std::string Code(int code) {
  return std::to_string(code);
}

int ShowMessage(const std::string& caption, const std::string& text, TMsgDlgType type,
                int maxShowTime) {
  // An empty caption falls back to the application title. OK is the only button asked for and also
  // the default one.
  return ShowMessageDialog(caption.empty() ? ApplicationTitle() : caption, text, type, {mbOK}, mbOK,
                           maxShowTime, 75, "OK", "Cancel", "Yes", "No", false, true, 3, true,
                           false, "1", "Don't ask", true);
}

}  // namespace

void AddCopyFileAction(const std::string& dir, const std::string& relName,
                       const std::string& arcName, bool registerDLL, TWinBit winToUse,
                       TDotNetVersions dotNet, bool details) {
  TInstallActionList& list = InstallActionList();
  // The name carries the number of copy actions already listed, so it must be built before Add:
  // with none listed it is FILE0, with three FILE3. The order of the calls therefore decides the
  // names, and the 32-bit and 64-bit variants share one sequence.
  const std::string resName = "FILE" + std::to_string(list.CountType(kActionCopyFile));
  list.Add(std::make_unique<TCopyFileAction>(resName, dir, relName, arcName, registerDLL, winToUse,
                                             dotNet, details));
}

void AddCopyFileAction32(const std::string& dir, const std::string& relName,
                         const std::string& arcName, bool registerDLL, TDotNetVersions dotNet,
                         bool details) {
  AddCopyFileAction(dir, relName, arcName, registerDLL, TWinBit::wb32, dotNet, details);
}

void AddCopyFileAction64(const std::string& dir, const std::string& relName,
                         const std::string& arcName, bool registerDLL, TDotNetVersions dotNet,
                         bool details) {
  AddCopyFileAction(dir, relName, arcName, registerDLL, TWinBit::wb64, dotNet, details);
}

void AddShortcutAction(const std::string& link, const std::string& target,
                       const std::string& params, const std::string& icoFile, int icoIndex) {
  InstallActionList().Add(
      std::make_unique<TCreateShortCutAction>(link, target, params, icoFile, icoIndex, true));
}

void AddRegStringAction(std::uint32_t root, const std::string& key, const std::string& name,
                        const std::string& value, bool removeBackSlash, bool doNotOverwrite,
                        const std::string&) {
  InstallActionList().Add(std::make_unique<TWriteToRegAction>(
      root, key, name, value, removeBackSlash, doNotOverwrite, std::string()));
}

void AddRegIntegerAction(std::uint32_t root, const std::string& key, const std::string& name,
                         std::int32_t value, bool doNotOverwrite, std::int32_t) {
  // Builds the same action class as the string variant; the type of `value` selects the
  // constructor.
  InstallActionList().Add(
      std::make_unique<TWriteToRegAction>(root, key, name, value, doNotOverwrite, 0));
}

void AddCreateDirAction(const std::string& dir, bool showDetails) {
  InstallActionList().Add(std::make_unique<TCreateDirAction>(dir, showDetails, false));
}

void AddCreateDirActionNoUpdate(const std::string& dir, bool showDetails) {
  // Differs from AddCreateDirAction only in the last flag.
  InstallActionList().Add(std::make_unique<TCreateDirAction>(dir, showDetails, true));
}

void AddUninstallFile(const std::string& path, bool unregister) {
  UninstallList().push_back(Code(kActionCopyFile) + FlagForUnregister(path, unregister));
}

void AddUninstallFileNoUpdate(const std::string& path, bool unregister) {
  // The offset is added to the code as a number, before it is turned into digits. No separator
  // follows the code, so the path starts right after the last digit.
  UninstallList().push_back(Code(kActionCopyFile + kActionNoUpdateOffset) +
                            FlagForUnregister(path, unregister));
}

void AddUninstallDir(const std::string& dir) {
  UninstallList().push_back(Code(kActionCreateDir) + dir);
}

void AddUninstallDirNoUpdate(const std::string& dir) {
  UninstallList().push_back(Code(kActionCreateDir + kActionNoUpdateOffset) + dir);
}

void AddUninstallRegValue(std::uint32_t root, const std::string& key, const std::string& name) {
  UninstallList().push_back(Code(kActionRegistry) + EncodeRegEntry(root, key, name));
}

void AddUninstallRegKey(std::uint32_t root, const std::string& key) {
  // Shares its action code with AddUninstallRegValue; only the encoded text tells a whole key from
  // a single value.
  UninstallList().push_back(Code(kActionRegistry) + EncodeRegKeyEntry(root, key));
}

namespace {
// Built on the first call, so the title is ready whenever it is first asked for.
std::string& TitleStorage() {
  static std::string title = kProgName;
  return title;
}
}  // namespace

// Refers to the stored string itself: a reference kept by a caller shows a later
// SetApplicationTitle.
const std::string& ApplicationTitle() {
  return TitleStorage();
}

void SetApplicationTitle(const std::string& title) {
  // An empty title is stored as it is and does not bring back kProgName.
  TitleStorage() = title;
}

int ShowInfoMessage(const std::string& caption, const std::string& text, int maxShowTime) {
  return ShowMessage(caption, text, mtInformation, maxShowTime);
}

int ShowErrorMessage(const std::string& caption, const std::string& text, int maxShowTime) {
  return ShowMessage(caption, text, mtError, maxShowTime);
}

int ShowWarningMessage(const std::string& caption, const std::string& text, int maxShowTime) {
  return ShowMessage(caption, text, mtWarning, maxShowTime);
}

}  // namespace vexil::setup
