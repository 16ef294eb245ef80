#pragma once

#include <string>

#include "platform/ShellLink.h"

namespace vexil::TLocalProc {

// Shortcuts (".lnk" Shell Link files) of the local file layer.

// The steps every shortcut is written with: the file layer's, so that below
// a sync folder's root nothing is written through a link.
const TLinkFileSteps& LinkFileSteps();

// The path of the shortcut CreateLink would make for SourcePath in LinkDir:
// the folder's name or the file's name without extension, then ".lnk"; with
// ARenameIfDuplicate a free name ("Docs (2).lnk") instead of a taken one.
// Empty when SourcePath does not exist.
std::string GetLinkFileName(const std::string& SourcePath, const std::string& LinkDir,
                            bool ARenameIfDuplicate);
// Creates the shortcut to sourcePath in LinkDir (nothing for a missing
// source); the icon location is set only when IconPath exists. isDirectory
// does not change the result.
void CreateLink(const std::string& sourcePath, const std::string& LinkDir,
                const std::string& WorkDir, const std::string& desc, const std::string& IconPath,
                int IconIndex, bool isDirectory, bool ARenameIfDuplicate);
bool DeleteLink(const std::string& APath);
// The shortcut's target; empty for a missing or unreadable file.
std::string GetShortcutTarget(const std::string& ShortcutFilename, bool needResolve);
// Points the shortcut at newTarget; true also for a missing shortcut, which
// is left alone.
bool SetShortcutTarget(const std::string& ShortcutFilename, const std::string& newTarget);

}  // namespace vexil::TLocalProc
