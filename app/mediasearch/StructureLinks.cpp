/*
 * Fills one folder with shortcuts to a list of targets, on the caller's thread or on a worker that
 * runs the same function. Each target has its trailing slash cut, gets a free name and is written
 * as a link; a failure there is logged for that target alone, while a folder that cannot be made
 * ends the whole job. The caller's cancel flag and counter are atomics, so another thread can stop
 * the work and follow its progress.
 */
#include "app/mediasearch/StructureLinks.h"

#include <filesystem>

#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Exceptions.h"
#include "foundation/LocalProcFolderIcons.h"
#include "foundation/ProcThreads.h"
#include "model/LocalProcLinks.h"
#include "model/LocalProcNames.h"
#include "platform/ShellLink.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

constexpr const char* kContext = "CreateStructureLinks";

// A kind outside 0 to 3, such as -1 or 7, takes the entry of kind 0 instead of indexing past the
// name and icon tables.
size_t KindIndex(int GlobalType) {
  return GlobalType >= 0 && GlobalType <= 3 ? static_cast<size_t>(GlobalType) : 0;
}

// Folder paths may come with a trailing "/", and the stem of "/a/Trip/" is empty, which would
// leave the shortcut without a name. A lone "/" is kept.
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void LinkTo(const std::string& Dir, const std::string& target) {
  const fs::path path(target);
  // The stem ends at the last dot, so "Trip.2010" and "Trip.2011" both ask for "Trip.lnk"; the
  // duplicate lookup below keeps them apart.
  const std::string name = path.stem().string() + ".lnk";
  const std::string free = TLocalProc::RenameIfDuplicate(Dir, name, true, false);
  if (free.empty()) throw TLocalException("No free shortcut name for " + target + " in " + Dir);
  ShellLink link = ShellLinkTo(target);
  link.workingDir = path.parent_path().string();
  std::string error;
  if (!WriteShellLink((fs::path(Dir) / free).string(), link, error, TLocalProc::LinkFileSteps())) {
    throw TLocalException(error);
  }
}

}  // namespace

std::string MediaKindFolderName(int GlobalType) {
  return kAdvDirectoryNames[KindIndex(GlobalType)];
}

int MediaKindFolderIcon(int GlobalType) {
  return kAdvDirectoryIcons[KindIndex(GlobalType)];
}

bool CreateStructureLinks(const std::string& Dir, const std::vector<std::string>& Files,
                          const std::atomic<bool>& CancelFlag, std::atomic<int>& FilesDone,
                          int DirIconIndex) {
  if (CancelFlag.load() || Files.empty() || Dir.empty()) return false;
  const bool made = CatchAndLog(kContext, false, [&] {
    std::error_code failed;
    fs::create_directories(Dir, failed);
    // The folder is tested afterwards because create_directories also returns false when the
    // folder already exists.
    if (!fs::is_directory(Dir, failed)) {
      throw TLocalException("Cannot create the folder " + Dir +
                            (failed ? ": " + failed.message() : ""));
    }
    return true;
  });
  if (!made) return false;
  if (DirIconIndex != kNoDirIcon) {
    TLocalProc::SetFolderIcon(Dir, DirIconIndex, DirIconIndex, true);
  }
  // Going backwards, the later of two equal names gets the plain one: for "/a/Trip" and "/b/Trip"
  // the second becomes "Trip.lnk" and the first is numbered.
  for (auto file = Files.rbegin(); file != Files.rend(); ++file) {
    const std::string target = WithoutSlash(*file);
    std::error_code failed;
    // symlink_status does not follow links, so a symbolic link whose own target is gone still gets
    // its shortcut.
    if (fs::exists(fs::symlink_status(target, failed))) {
      CatchAndLog(kContext, 0, [&] {
        LinkTo(Dir, target);
        return 0;
      });
    }
    // Added to, not reset, so one counter can run on over several calls. A cancelled run still
    // returns true.
    FilesDone.fetch_add(1);
    if (CancelFlag.load()) break;
  }
  return true;
}

TZCreateStructureThread::TZCreateStructureThread(std::string ADir, std::vector<std::string> AFiles,
                                                 const std::atomic<bool>* PCancelFlag,
                                                 std::atomic<int>* PFilesDone, int ADirIconIndex)
    : FDir(std::move(ADir)),
      FFiles(std::move(AFiles)),
      FCancelFlag(PCancelFlag),
      FFilesDone(PFilesDone),
      FDirIconIndex(ADirIconIndex) {
  SetFreeOnTerminate(true);
}

void TZCreateStructureThread::Execute() {
  RunWorkerBody(kContext, [&] {
    // The result is dropped here; the caller learns of progress through the counter alone.
    CreateStructureLinks(FDir, FFiles, *FCancelFlag, *FFilesDone, FDirIconIndex);
  });
}

}  // namespace vexil
