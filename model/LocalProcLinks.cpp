/*
 * Turns a source path and a folder into a ".lnk" file, and reads, retargets or removes such a file
 * later. Creating first settles the path through GetLinkFileName, then fills a ShellLink record
 * and writes it; retargeting reads the old record, builds a new one and writes that to the same
 * path. Both writers pass the same LinkFileSteps table, and no other state lasts between calls. A
 * failure is thrown as TLocalException inside CatchAndLog.
 */
#include "model/LocalProcLinks.h"

#include <filesystem>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/LocalDisk.h"
#include "foundation/MyProcPaths.h"
#include "model/LocalProcNames.h"
#include "platform/ShellLink.h"

namespace vexil::TLocalProc {
namespace fs = std::filesystem;
namespace {

// Looks at the entry itself, so a symbolic link whose target is gone still counts as present; a
// status that cannot be read counts as absent.
bool Exists(const std::string& path) {
  std::error_code failed;
  return !path.empty() && fs::exists(fs::symlink_status(path, failed));
}

}  // namespace

const TLinkFileSteps& LinkFileSteps() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // between calls.
  static const TLinkFileSteps steps{&LocalDisk::Open, &LocalDisk::Replace};
  return steps;
}

std::string GetLinkFileName(const std::string& SourcePath, const std::string& LinkDir,
                            bool ARenameIfDuplicate) {
  return CatchAndLog("TLocalProc.GetLinkFileName", std::string(), [&] {
    std::error_code failed;
    const fs::path source = TMyProc::ExtFileName(SourcePath);
    std::string base;
    // A folder keeps its whole name, so "v1.2" gives "v1.2.lnk"; a file loses its last extension,
    // so "report.v1.txt" gives "report.v1.lnk". Both tests follow symbolic links, so a dangling
    // one counts as missing.
    if (fs::is_directory(source, failed)) {
      base = TMyProc::ExtractDirName(source.string());
    } else if (fs::exists(source, failed)) {
      base = source.stem().string();
    } else {
      return std::string();
    }
    const std::string dir = TMyProc::ExtFileName(LinkDir);
    const std::string name = base + ".lnk";
    const std::string free = ARenameIfDuplicate ? RenameIfDuplicate(dir, name, true, false) : name;
    // An empty name has to stay empty: CreateLink takes an empty result as "nothing to write".
    return free.empty() ? free : TMyProc::ToPath(dir, free);
  });
}

void CreateLink(const std::string& sourcePath, const std::string& LinkDir,
                const std::string& WorkDir, const std::string& desc, const std::string& IconPath,
                int IconIndex, bool isDirectory, bool ARenameIfDuplicate) {
  (void)isDirectory;
  CatchAndLog("TLocalProc.CreateLink", 0, [&] {
    const std::string source = TMyProc::ExtFileName(sourcePath);
    const std::string linkPath = GetLinkFileName(source, LinkDir, ARenameIfDuplicate);
    if (linkPath.empty()) return 0;
    ShellLink link = ShellLinkTo(source);
    link.description = desc;
    link.workingDir = TMyProc::ExtFileName(WorkDir);
    const std::string icon = TMyProc::ExtFileName(IconPath);
    // Location and index are set together, since the index has a meaning only within that icon
    // file.
    if (Exists(icon)) {
      link.iconLocation = icon;
      link.iconIndex = IconIndex;
    }
    std::string error;
    if (!WriteShellLink(linkPath, link, error, LinkFileSteps())) throw TLocalException(error);
    return 0;
  });
}

bool DeleteLink(const std::string& APath) {
  return CatchAndLog("TLocalProc.DeleteLink", false, [&] {
    const std::string path = TMyProc::ExtFileName(APath);
    std::error_code failed;
    // For a missing file fs::remove returns false without setting an error, so the message tells
    // the two cases apart by `failed`.
    if (!fs::remove(path, failed) || failed) {
      throw TLocalException("Cannot delete " + path +
                            (failed ? ": " + failed.message() : ": no such file"));
    }
    return true;
  });
}

std::string GetShortcutTarget(const std::string& ShortcutFilename, bool needResolve) {
  // A link here names its target by path only; there is no moved target to
  // look for, so resolving finds nothing to change.
  (void)needResolve;
  return CatchAndLog("TLocalProc.GetShortcutTarget", std::string(), [&] {
    const std::string path = TMyProc::ExtFileName(ShortcutFilename);
    // A missing shortcut is an ordinary empty answer; one that exists but cannot be read is thrown
    // as an error.
    if (!Exists(path)) return std::string();
    std::string error;
    const auto link = ReadShellLink(path, error);
    if (!link) throw TLocalException(error);
    return link->target;
  });
}

bool SetShortcutTarget(const std::string& ShortcutFilename, const std::string& newTarget) {
  return CatchAndLog("TLocalProc.SetShortcutTarget", false, [&] {
    const std::string path = TMyProc::ExtFileName(ShortcutFilename);
    if (!Exists(path)) return true;
    std::string error;
    auto link = ReadShellLink(path, error);
    // Thrown before anything is written, so an unreadable shortcut keeps its contents.
    if (!link) throw TLocalException(error);
    // The new target's own facts replace the old one's; a relative path to the
    // old target would lead back there and goes; the rest stays.
    ShellLink retargeted = ShellLinkTo(TMyProc::ExtFileName(newTarget));
    retargeted.description = link->description;
    retargeted.workingDir = link->workingDir;
    retargeted.arguments = link->arguments;
    retargeted.iconLocation = link->iconLocation;
    retargeted.iconIndex = link->iconIndex;
    retargeted.showCommand = link->showCommand;
    retargeted.hotKey = link->hotKey;
    if (!WriteShellLink(path, retargeted, error, LinkFileSteps())) throw TLocalException(error);
    return true;
  });
}

}  // namespace vexil::TLocalProc
