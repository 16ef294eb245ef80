#pragma once

// The media search: which local folders consist almost entirely of music,
// video or photo files, and shortcuts to the ones the user keeps inside the
// sync folder. The rules live here (plain functions over plain records):
// the media kind of a file name, the folders a search skips, the grouping of
// the roots by physical disk and the choice among the folders found.
// FileSearch.h runs the search threads, MediaTree.h fills the result tree,
// StructureLinks.h writes the shortcuts.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/SearchExts.h"
#include "platform/Drives.h"

namespace vexil {

// Number of files per media kind (index 0: other files), in the order of
// TFileGlobalType.
using TFileGlobalTypes = std::array<int, 4>;

// One folder found.
struct TFSItem {
  std::string FullPath;         // with a trailing "/"
  std::string InitPath;         // the search root it was found under, with a trailing "/"
  std::uint8_t GlobalType = 0;  // the kind chosen by PrepareResults
  TFileGlobalTypes GlobalTypes{};
  std::int64_t Size = 0;  // bytes of the folder's own media files
  int MediaCount = 0;     // its own media files
  int AllCount = 0;       // its own files (hidden ones and sub-folders not counted)
};
using TFSItems = std::vector<TFSItem>;

// The drive kinds a search admits; an empty set admits all five.
enum TSearchDrives { sdRemovable, sdFixed, sdRemote, sdCD, sdRAMdisk };
using TSearchDrivesSet = std::set<TSearchDrives>;

// The media kind (1 audio, 2 video, 3 photo) of a file name by its extension,
// 0 for any other file or a name without an extension of at least two
// characters.
int GetMediaType(const TSearchExts& SearchExts, const std::string& FileName);

// round-half-up(part * 100 / all); 0 for no files.
int PercentOf(std::int64_t part, std::int64_t all);

// The folders a search never enters: the system's own folders (also below
// each mounted drive, where another system's may lie) and the sync folder.
// Paths compare exactly, as the file system does.
class TIgnoredDirs {
 public:
  TIgnoredDirs(const std::string& APathVexil, const std::vector<TMountedDrive>& Drives);

  // The folder is one of the list.
  bool IsDirIgnored(const std::string& ADir) const;
  // The folder is one of the list or holds one.
  bool HasDirIgnored(const std::string& ADir) const;
  const std::vector<std::string>& Dirs() const { return FDirs; }

 private:
  std::vector<std::string> FDirs;  // each with a trailing "/"
};

// The roots of one search thread: the drives of one physical disk (searched
// one after the other), or one drive alone.
struct TPathGroup {
  std::vector<std::string> PathArr;
  TDriveKind DrivesType = TDriveKind::Unknown;
  std::string DeviceNum;  // the disk, for a group of fixed drives
  bool SingleDevice = false;
};
using TPathGroupArr = std::vector<TPathGroup>;

// The mounted drive that holds the path (the longest mount point above it);
// nil when none does.
const TMountedDrive* DriveOfPath(const std::string& Path, const std::vector<TMountedDrive>& Drives);

// The roots to search: the given ones, or with none the mount point of every
// drive of an admitted kind.
std::vector<std::string> SearchRoots(const std::vector<std::string>& APathArr,
                                     const TSearchDrivesSet& ASearchDrives,
                                     const std::vector<TMountedDrive>& Drives);

// The roots grouped by physical disk: fixed drives of one disk share a
// group, in the order their drives first appear; every other drive, and a
// fixed one whose disk or partition cannot be told, has a group of its own;
// roots on drives without a root folder or of unknown kind are dropped.
TPathGroupArr GroupPathsByDevice(const std::vector<std::string>& APathArr,
                                 const std::vector<TMountedDrive>& Drives);

// The folders to offer, from all that were found: sorted by path (without
// regard to case); a folder inside another found one is left out, its counts
// (not its size) added to the outer one; by size, the largest first; at most
// 40, at most 10 per kind, a kind given to each (>= 90 % audio 1, video 2,
// photo 3, else mixed 0), a folder whose kind is full dropped.
TFSItems PrepareResults(TFSItems Items);

// The text of a result's node: the folder itself when it lies directly in
// its search root's drive, else the drive's root, ".../" and its name.
std::string ResultNodeText(const TFSItem& Item, const std::vector<TMountedDrive>& Drives);

}  // namespace vexil
