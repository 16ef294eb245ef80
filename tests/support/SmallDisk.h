#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace vexil::test {

// A small disk of its own (a tmpfs of `bytes`) mounted on a folder, for the
// tests of a full disk. Mounting needs the right to (root, as the test runs
// here and in CI have); where it is refused, Mounted() is false and Why()
// says why, for the test to skip with. Unmounted when the object goes, so
// it must go before the folder's sandbox does.
class SmallDisk {
 public:
  SmallDisk(std::filesystem::path at, std::int64_t bytes) : at_(std::move(at)) {
    std::filesystem::create_directories(at_);
    if (mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, Size(bytes).c_str()) != 0) {
      why_ = "a small disk cannot be mounted here: " + std::string(std::strerror(errno));
    }
  }
  ~SmallDisk() {
    if (Mounted()) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  const std::filesystem::path& Path() const { return at_; }

  // The disk made larger (or smaller) while in use, as freeing space does.
  bool Resize(std::int64_t bytes) {
    return mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                 Size(bytes).c_str()) == 0;
  }
  // Bytes a file could still take.
  std::int64_t Free() const {
    struct statvfs info {};
    if (statvfs(at_.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
  }
  // Takes every byte that is left with a ballast file.
  void Fill() {
    std::ofstream ballast(at_ / ".ballast", std::ios::binary | std::ios::app);
    const std::string block(4096, '\0');
    while (Free() > 0 && ballast.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      ballast.flush();
    }
  }
  // Gives the ballast's bytes back.
  void Unfill() {
    std::error_code ignored;
    std::filesystem::remove(at_ / ".ballast", ignored);
  }

 private:
  static std::string Size(std::int64_t bytes) { return "size=" + std::to_string(bytes); }

  std::filesystem::path at_;
  std::string why_;
};

}  // namespace vexil::test
