/*
 * Holds the rules of the media search as functions that share no state. Before a search,
 * SearchRoots and GroupPathsByDevice turn paths and mounted drives into groups, one search thread
 * each, and TIgnoredDirs lists the folders to leave out. GetMediaType sorts a file into a media
 * group by its extension. Afterwards PrepareResults merges nested finds and picks those to show,
 * and ResultNodeText shortens their paths. Folder comparisons add a closing slash, so "/mnt/a" is
 * not taken for the parent of "/mnt/ab".
 */
#include "app/mediasearch/SearchRules.h"

#include <algorithm>
#include <map>

#include "foundation/CaseFold.h"

namespace vexil {
namespace {

// Equals four kinds of ten each, so raising the limit per kind alone would not allow more results
// in total.
constexpr size_t kMaxResults = 40;
constexpr int kMaxPerKind = 10;

// An empty path becomes "/", so callers for whom empty means "none" must test first.
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The bucket of an extension by the character after its dot.
size_t BucketOf(char c) {
  // Digits take buckets 1 to 10 and letters 11 to 36, so '3' gives 4 and 'm' gives 23; the rest
  // share 0. Letters must already be lower case.
  if (c >= '0' && c <= '9') return static_cast<size_t>(c - '0') + 1;
  if (c >= 'a' && c <= 'z') return static_cast<size_t>(c - 'a') + 11;
  return 0;
}

// Changes ASCII letters only, whatever the locale, and leaves the bytes of multibyte characters
// alone.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Valid only for kinds that pass Searchable, and relies on both enumerations listing those kinds
// in the same order.
TSearchDrives SearchKindOf(TDriveKind kind) {
  return static_cast<TSearchDrives>(static_cast<int>(kind) -
                                    static_cast<int>(TDriveKind::Removable));
}

bool Searchable(TDriveKind kind) {
  return kind >= TDriveKind::Removable && kind <= TDriveKind::RamDisk;
}

}  // namespace

int PercentOf(std::int64_t part, std::int64_t all) {
  if (all <= 0) return 0;
  // Rounds to the nearest whole percent, halves up, in integers: 179 of 200 is 89.5 and gives
  // (35800 + 200) / 400 = 90.
  return static_cast<int>((part * 200 + all) / (all * 2));
}

int GetMediaType(const TSearchExts& SearchExts, const std::string& FileName) {
  const size_t slash = FileName.rfind('/');
  const size_t dot = FileName.rfind('.');
  // A dot before the last slash belongs to a folder name: "/a.b/song" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  std::string ext = FileName.substr(dot);
  if (ext.size() < 2) return 0;
  std::transform(ext.begin(), ext.end(), ext.begin(), Lower);
  const size_t bucket = BucketOf(ext[1]);
  // The bucket text holds extensions closed by a colon. "x.MP3" looks for ".mp3:" in bucket 23,
  // and the colon keeps ".mp" from matching inside ".mp3:". The lowest group containing the key
  // wins.
  const std::string key = ext + ":";
  for (int group = 1; group <= 3; ++group) {
    const auto& buckets = SearchExts[static_cast<size_t>(group)];
    if (bucket < buckets.size() && buckets[bucket].find(key) != std::string::npos) return group;
  }
  return 0;
}

TIgnoredDirs::TIgnoredDirs(const std::string& APathVexil,
                           const std::vector<TMountedDrive>& Drives) {
  for (const std::string& folder : SystemFolders()) {
    FDirs.push_back(folder + "/");
    for (const TMountedDrive& drive : Drives) {
      // The root mount is left out because the plain folder added above already covers it.
      if (drive.root != "/" && Searchable(drive.kind)) FDirs.push_back(drive.root + folder + "/");
    }
  }
  // Without the test an empty path would become "/" and the root itself would be ignored.
  if (!APathVexil.empty()) FDirs.push_back(WithSlash(APathVexil));
}

// Matches the listed folder itself, not the folders below it.
bool TIgnoredDirs::IsDirIgnored(const std::string& ADir) const {
  return std::find(FDirs.begin(), FDirs.end(), WithSlash(ADir)) != FDirs.end();
}

// True when an ignored folder is ADir or lies anywhere below it, so "/home" matches an ignored
// "/home/u/sync/".
bool TIgnoredDirs::HasDirIgnored(const std::string& ADir) const {
  const std::string dir = WithSlash(ADir);
  return std::any_of(FDirs.begin(), FDirs.end(),
                     [&](const std::string& ignored) { return ignored.starts_with(dir); });
}

// Picks the mount with the longest matching root: for "/mnt/data/x", "/mnt/data" wins over "/".
// The result is null without a match and otherwise points into Drives, so that list must stay
// unchanged while it is used.
const TMountedDrive* DriveOfPath(const std::string& Path,
                                 const std::vector<TMountedDrive>& Drives) {
  const std::string path = WithSlash(Path);
  const TMountedDrive* best = nullptr;
  for (const TMountedDrive& drive : Drives) {
    // A later mount over the same point hides the earlier one.
    if (path.starts_with(WithSlash(drive.root)) &&
        (!best || drive.root.size() >= best->root.size())) {
      best = &drive;
    }
  }
  return best;
}

std::vector<std::string> SearchRoots(const std::vector<std::string>& APathArr,
                                     const TSearchDrivesSet& ASearchDrives,
                                     const std::vector<TMountedDrive>& Drives) {
  // Paths given by the caller are taken as they are; the drive kinds filter only the mounts below,
  // and an empty set admits every searchable kind.
  if (!APathArr.empty()) return APathArr;
  std::vector<std::string> roots;
  for (const TMountedDrive& drive : Drives) {
    if (Searchable(drive.kind) &&
        (ASearchDrives.empty() || ASearchDrives.contains(SearchKindOf(drive.kind))) &&
        std::find(roots.begin(), roots.end(), drive.root) == roots.end()) {
      roots.push_back(drive.root);
    }
  }
  return roots;
}

TPathGroupArr GroupPathsByDevice(const std::vector<std::string>& APathArr,
                                 const std::vector<TMountedDrive>& Drives) {
  TPathGroupArr groups;
  // Stores indexes, not pointers, because groups may move its elements when it grows.
  std::map<const TMountedDrive*, size_t> groupOfDrive;
  for (const std::string& path : APathArr) {
    const TMountedDrive* drive = DriveOfPath(path, Drives);
    // A path on no known mount, or on one of an unsearchable kind, is left out of all groups.
    if (!drive || !Searchable(drive->kind)) continue;
    auto known = groupOfDrive.find(drive);
    if (known == groupOfDrive.end()) {
      // Partitions of one fixed disk share a group, so their paths are searched one after the
      // other; any other mount gets a group of its own.
      const bool onDisk = drive->kind == TDriveKind::Fixed && drive->device &&
                          drive->device->partition != 0 && drive->device->partition != -1;
      size_t index = groups.size();
      if (onDisk) {
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const TPathGroup& g) {
          return !g.SingleDevice && g.DeviceNum == drive->device->disk;
        });
        // When no group matches, this equals groups.size(), which makes the next step add one.
        index = static_cast<size_t>(same - groups.begin());
      }
      if (index == groups.size()) {
        groups.push_back({{}, drive->kind, onDisk ? drive->device->disk : "", !onDisk});
      }
      known = groupOfDrive.emplace(drive, index).first;
    }
    groups[known->second].PathArr.push_back(path);
  }
  return groups;
}

TFSItems PrepareResults(TFSItems Items) {
  // Sorting by path brings the folders inside a found folder right behind it, which the merge
  // below needs, as it looks only at the entries that follow.
  std::stable_sort(Items.begin(), Items.end(), [](const TFSItem& a, const TFSItem& b) {
    return CaseFold(a.FullPath) < CaseFold(b.FullPath);
  });
  TFSItems top;
  for (size_t i = 0; i < Items.size();) {
    TFSItem outer = Items[i];
    size_t next = i + 1;
    // A path is a prefix of itself, so a folder found twice merges here too.
    for (; next < Items.size() && Items[next].FullPath.starts_with(outer.FullPath); ++next) {
      for (size_t g = 0; g < outer.GlobalTypes.size(); ++g) {
        outer.GlobalTypes[g] += Items[next].GlobalTypes[g];
      }
      outer.MediaCount += Items[next].MediaCount;
      outer.AllCount += Items[next].AllCount;
    }
    top.push_back(std::move(outer));
    i = next;
  }
  // Largest first; the stable sort keeps folders of equal size in path order.
  std::stable_sort(top.begin(), top.end(),
                   [](const TFSItem& a, const TFSItem& b) { return a.Size > b.Size; });
  TFSItems picked;
  std::array<int, 4> perKind{};
  for (TFSItem& item : top) {
    if (picked.size() >= kMaxResults) break;
    int kind = -1;
    // A folder gets the first media kind that makes up at least 90 percent of its files and has
    // room. Music at 95 percent with ten music folders already picked falls to the mixed kind 0,
    // and is dropped when that is full too.
    for (int group = 1; group <= 3 && kind < 0; ++group) {
      if (PercentOf(item.GlobalTypes[static_cast<size_t>(group)], item.AllCount) >= 90 &&
          perKind[static_cast<size_t>(group)] < kMaxPerKind) {
        kind = group;
      }
    }
    if (kind < 0 && perKind[0] < kMaxPerKind) kind = 0;
    if (kind < 0) continue;
    ++perKind[static_cast<size_t>(kind)];
    item.GlobalType = static_cast<std::uint8_t>(kind);
    picked.push_back(std::move(item));
  }
  return picked;
}

std::string ResultNodeText(const TFSItem& Item, const std::vector<TMountedDrive>& Drives) {
  std::string folder = Item.FullPath;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  // A slash at position 0 means the parent is "/", which needs one character kept instead of none.
  const std::string parent = folder.substr(0, slash == 0 ? 1 : slash);
  const TMountedDrive* drive = DriveOfPath(folder, Drives);
  const std::string root = drive ? drive->root : "/";
  if (parent == root || slash == std::string::npos) return Item.FullPath;
  // With the drive root "/", "/home/u/Music/" becomes "/.../Music", while "/Music/" lies directly
  // under the root and was returned whole above.
  return WithSlash(root) + ".../" + folder.substr(slash + 1);
}

}  // namespace vexil
