#pragma once

#include <filesystem>
#include <string>

#include "platform/Drives.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {

// A made-up computer for the media search: a mount table and sysfs below the
// sandbox, read by the program while this lives; the drives' folders are
// real folders of the sandbox. Disks: sda (fixed, partitions 1 and 2: 8:1,
// 8:2), sdb (removable, 8:17), sr0 (CD, 11:0), sdc (fixed, one file system
// on the whole disk, 8:32).
class MadeUpDrives {
 public:
  explicit MadeUpDrives(const Sandbox& sandbox) : sandbox_(sandbox) {
    Disk("sda", false, {1, 2});
    Disk("sdb", true, {1});
    Disk("sr0", true, {});
    Disk("sdc", false, {});
    Device("8:1", "sda", 1);
    Device("8:2", "sda", 2);
    Device("8:17", "sdb", 1);
    Device("11:0", "sr0", 0);
    Device("8:32", "sdc", 0);
    Clear();
  }
  ~MadeUpDrives() { SetDriveSources({}); }
  MadeUpDrives(const MadeUpDrives&) = delete;
  MadeUpDrives& operator=(const MadeUpDrives&) = delete;

  std::filesystem::path Sys() const { return sandbox_.Root() / "sys"; }

  // Mounts the sandbox folder (made) with the device number, file-system
  // type and source; the table writes blanks as "\040". The folder's path.
  std::string Mount(const std::string& folder, const std::string& device, const std::string& type,
                    const std::string& source) {
    const std::string point = sandbox_.Dir(folder).string();
    std::string escaped;
    for (const char c : point) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    table_ += std::to_string(20 + lines_++) + " 1 " + device + " / " + escaped + " rw,relatime - " +
              type + " " + source + " rw\n";
    Write();
    return point;
  }
  // An empty table.
  void Clear() {
    table_.clear();
    Write();
  }

 private:
  void Disk(const std::string& name, bool removable, std::initializer_list<int> partitions) {
    sandbox_.WriteFile("sys/devices/pci0/" + name + "/removable", removable ? "1\n" : "0\n");
    for (const int p : partitions) {
      sandbox_.WriteFile("sys/devices/pci0/" + name + "/" + name + std::to_string(p) + "/partition",
                         std::to_string(p) + "\n");
    }
  }
  void Device(const std::string& number, const std::string& disk, int partition) {
    std::filesystem::create_directories(Sys() / "dev/block");
    const std::string entry =
        "../../devices/pci0/" + disk + (partition ? "/" + disk + std::to_string(partition) : "");
    std::filesystem::create_symlink(entry, Sys() / "dev/block" / number);
  }
  void Write() {
    const auto file = sandbox_.WriteFile("mountinfo", table_);
    SetDriveSources({file.string(), Sys().string()});
  }

  const Sandbox& sandbox_;
  std::string table_;
  int lines_ = 0;
};

}  // namespace vexil::test
