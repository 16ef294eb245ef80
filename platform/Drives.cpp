/*
 * Turns the kernel's mount table into a list of drives, each given a kind. MountedDrives copies
 * the configured source paths and reads the table, and MountedDrivesOf passes each usable line to
 * DriveOf, which splits the fields and asks DiskPartitionOf for the disk behind the device number.
 * The source paths are the only state that changes between calls; they are read and replaced under
 * one mutex.
 */
#include "platform/Drives.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

namespace vexil {
namespace {

std::mutex& SourcesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold SourcesMutex while they use the reference.
TDriveSources& Sources() {
  static TDriveSources sources;
  return sources;
}

// The table writes blanks, tabs, line breaks and backslashes of a path as
// octal escapes ("\040").
std::string Unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    // Needs three octal digits after the backslash: "\040" gives 0*64 + 4*8 + 0 = 32, a blank. Any
    // other backslash is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Compares whole type names, so a FUSE file system counts as remote only with a listed subtype
// such as "fuse.sshfs".
bool IsRemoteType(std::string_view type) {
  return OneOf(type,
               {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs",
                "davfs", "fuse.sshfs", "fuse.davfs2", "fuse.rclone", "fuse.s3fs"});
}

// The sysfs entry of the block device "major:minor": the disk that holds it
// and the partition number; nothing when sysfs has no such device.
std::optional<TDiskPartition> DiskPartitionOf(const std::string& device, const std::string& sysRoot,
                                              bool& removable) {
  std::error_code error;
  // The entry is a symbolic link; resolving it gives the device's real folder, where a partition
  // lies inside its disk's folder (".../sda/sda1").
  const auto entry =
      std::filesystem::canonical(std::filesystem::path(sysRoot) / "dev/block" / device, error);
  if (error) return std::nullopt;
  TDiskPartition place{entry.string(), 0};
  auto disk = entry;
  if (std::filesystem::exists(entry / "partition", error)) {
    disk = entry.parent_path();
    place.disk = disk.string();
    try {
      place.partition = std::stoi(FirstLine(entry / "partition"));
    } catch (const std::exception&) {
      // Keeps an unreadable number apart from 0, which stands for a file system on the whole disk.
      place.partition = -1;
    }
  }
  // The flag belongs to the disk, not to the partition. A missing file reads as an empty line and
  // so as not removable.
  removable = FirstLine(disk / "removable") == "1";
  return place;
}

TMountedDrive DriveOf(const std::string& line, const std::string& sysRoot) {
  // id parent major:minor root mount-point options [optional...] - type source super
  std::istringstream in(line);
  std::string id, parent, device, root, point, options, word;
  in >> id >> parent >> device >> root >> point >> options;
  // The number of optional fields varies and may be zero, so the "-" is what marks where the type
  // begins.
  while (in >> word && word != "-") {
  }
  TMountedDrive drive;
  in >> drive.fsType >> drive.source;
  // Paths are unescaped only after the split: an escaped blank keeps a path in one field.
  drive.root = Unescaped(point);
  drive.source = Unescaped(drive.source);
  drive.number = device;
  drive.fsRoot = Unescaped(root);
  std::istringstream flags(options);
  // Compares whole flags, so "errors=remount-ro" does not count as "ro".
  for (std::string flag; std::getline(flags, flag, ',');) drive.readOnly |= flag == "ro";
  if (drive.root.size() > 1 && drive.root.back() == '/') drive.root.pop_back();
  bool removable = false;
  drive.device = DiskPartitionOf(device, sysRoot, removable);
  const std::string diskName =
      drive.device ? std::filesystem::path(drive.device->disk).filename().string() : "";
  // The order decides: an optical drive also has a sysfs entry, so it must be recognised before
  // the test of drive.device, which would make it Removable or Fixed.
  if (IsRemoteType(drive.fsType)) {
    drive.kind = TDriveKind::Remote;
  } else if (OneOf(drive.fsType, {"iso9660", "udf"}) || diskName.starts_with("sr")) {
    drive.kind = TDriveKind::CDRom;
  } else if (OneOf(drive.fsType, {"tmpfs", "ramfs"})) {
    drive.kind = TDriveKind::RamDisk;
  } else if (drive.device) {
    drive.kind = removable ? TDriveKind::Removable : TDriveKind::Fixed;
  } else if (drive.source.starts_with("/dev/")) {
    // A disk file system whose device number names no block device (btrfs
    // subvolumes, device mapper seen from a container): a fixed disk of its own.
    drive.kind = TDriveKind::Fixed;
  } else {
    drive.kind = TDriveKind::NoRootDir;
  }
  return drive;
}

}  // namespace

void SetDriveSources(const TDriveSources& sources) {
  std::lock_guard lock(SourcesMutex());
  Sources() = sources;
}

TDriveSources DriveSources() {
  std::lock_guard lock(SourcesMutex());
  return Sources();
}

std::vector<TMountedDrive> MountedDrivesOf(const std::string& mountInfoText,
                                           const std::string& sysRoot) {
  std::vector<TMountedDrive> drives;
  std::istringstream in(mountInfoText);
  for (std::string line; std::getline(in, line);) {
    // A line without the separator has no type or source to read.
    if (line.find(" - ") == std::string::npos) continue;
    drives.push_back(DriveOf(line, sysRoot));
  }
  return drives;
}

std::vector<TMountedDrive> MountedDrives() {
  // Works on a copy, so the lock is not held while the files are read.
  const TDriveSources sources = DriveSources();
  std::ifstream in(sources.mountInfo);
  std::stringstream text;
  // If the file could not be opened, nothing is inserted and the empty text gives an empty list.
  text << in.rdbuf();
  return MountedDrivesOf(text.str(), sources.sysRoot);
}

const std::vector<std::string>& SystemFolders() {
  static const std::vector<std::string> folders = {
      "/bin",  "/boot", "/dev",  "/etc",  "/lib", "/lib32", "/lib64", "/libx32",    "/opt",
      "/proc", "/run",  "/sbin", "/snap", "/sys", "/usr",   "/var",   "/lost+found"};
  return folders;
}

}  // namespace vexil
