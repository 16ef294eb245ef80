#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vexil {

// The "drives" of this computer: the mounted file systems, each with the kind
// a search of local media asks for. The kinds keep the numbers the program's
// settings and callers know (0 unknown, 1 no root folder, 2 removable, 3
// fixed, 4 remote, 5 CD, 6 RAM disk).
enum class TDriveKind {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CDRom = 5,
  RamDisk = 6
};

// The physical place of a mounted block device: the whole disk that holds it
// and the partition number on that disk (0 for a file system on the whole
// disk).
struct TDiskPartition {
  std::string disk;  // the disk's sysfs folder, the same for all its partitions
  int partition = 0;
};

struct TMountedDrive {
  std::string root;    // the mount point, unescaped, without trailing "/" (but "/")
  std::string fsType;  // the file-system type of the mount table
  std::string source;  // the mounted device or share
  TDriveKind kind = TDriveKind::Unknown;
  // Only for a block device whose sysfs entry could be read.
  std::optional<TDiskPartition> device;
  std::string number;     // the device number "major:minor", the same for every mount of it
  std::string fsRoot;     // the folder of the file system shown there: "/" but for a bind mount
  bool readOnly = false;  // mounted "ro"
};

// Where the mount table and sysfs are read. The system's own by default;
// tests point them at files of their sandbox.
struct TDriveSources {
  std::string mountInfo = "/proc/self/mountinfo";
  std::string sysRoot = "/sys";
};
void SetDriveSources(const TDriveSources& sources);
TDriveSources DriveSources();

// Every mount of the table in its order: the kind from the file-system type
// and the disk's "removable" flag; pseudo file systems answer NoRootDir. A
// table that cannot be read answers nothing. Any thread.
std::vector<TMountedDrive> MountedDrives();
// The same for the table text of a mountinfo file, with sysfs below sysRoot.
std::vector<TMountedDrive> MountedDrivesOf(const std::string& mountInfoText,
                                           const std::string& sysRoot);

// The folders of the operating system itself (/usr, /etc, /proc ...), which
// hold no user media, each without trailing "/".
const std::vector<std::string>& SystemFolders();

}  // namespace vexil
