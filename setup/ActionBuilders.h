#pragma once

#include <cstdint>
#include <string>

#include "setup/PTypes.h"

// The calls an install script is written in: each appends one action to
// the run's action list, or one line to its uninstall list, with paths and
// values as given (macros are expanded when the action runs or the list is
// walked). And the setup's two plain messages.
namespace vexil::setup {

// A copy action named "FILE" + the number of copy actions already listed.
void AddCopyFileAction(const std::string& dir, const std::string& relName,
                       const std::string& arcName, bool registerDLL, TWinBit winToUse,
                       TDotNetVersions dotNet, bool details);
void AddCopyFileAction32(const std::string& dir, const std::string& relName,
                         const std::string& arcName, bool registerDLL, TDotNetVersions dotNet,
                         bool details);
void AddCopyFileAction64(const std::string& dir, const std::string& relName,
                         const std::string& arcName, bool registerDLL, TDotNetVersions dotNet,
                         bool details);
// A shortcut, not made again by an update (code 17).
void AddShortcutAction(const std::string& link, const std::string& target,
                       const std::string& params, const std::string& icoFile, int icoIndex);
// Registry values; the exception value passed on is empty / 0 whatever is given.
void AddRegStringAction(std::uint32_t root, const std::string& key, const std::string& name,
                        const std::string& value, bool removeBackSlash, bool doNotOverwrite,
                        const std::string& exceptOfValue = {});
void AddRegIntegerAction(std::uint32_t root, const std::string& key, const std::string& name,
                         std::int32_t value, bool doNotOverwrite, std::int32_t exceptOfValue = 0);
void AddCreateDirAction(const std::string& dir, bool showDetails);
void AddCreateDirActionNoUpdate(const std::string& dir, bool showDetails);

void AddUninstallFile(const std::string& path, bool unregister);
void AddUninstallFileNoUpdate(const std::string& path, bool unregister);
void AddUninstallDir(const std::string& dir);
void AddUninstallDirNoUpdate(const std::string& dir);
void AddUninstallRegValue(std::uint32_t root, const std::string& key, const std::string& name);
void AddUninstallRegKey(std::uint32_t root, const std::string& key);

// The title of the running setup program (the caption of a message without one).
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);
// The setup message box of the information, the error or the warning kind,
// one OK button; an empty caption shows the application title. The answer.
int ShowInfoMessage(const std::string& caption, const std::string& text, int maxShowTime = 0);
int ShowErrorMessage(const std::string& caption, const std::string& text, int maxShowTime = 0);
int ShowWarningMessage(const std::string& caption, const std::string& text, int maxShowTime = 0);

}  // namespace vexil::setup
