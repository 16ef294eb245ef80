#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/Folders.h"
#include "platform/PlatformLog.h"

namespace vexil {
namespace {

bool IsSafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

int OpenLockFile(const std::string& name) {
  const std::string folder = RuntimeFolder();
  if (folder.empty()) {
    return -1;  // the refusal is logged already
  }
  const std::string path = folder + "/" + RuntimeFileName(name, ".lock");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    PlatformLog("NamedMutex.Create", "Cannot open " + path + ": " + std::strerror(errno));
  }
  return fd;
}

bool Lock(int fd) {
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Whether the kernel's lock table lists an flock held on the file; nothing
// when the table cannot be read. Looking there takes no lock, so a look never
// keeps a starting holder from its lock.
std::optional<bool> FlockHeld(dev_t device, ino_t inode) {
  std::ifstream table("/proc/locks");
  if (!table) return std::nullopt;
  char key[64];
  std::snprintf(key, sizeof key, "%02x:%02x:%lu", major(device), minor(device),
                static_cast<unsigned long>(inode));
  // "1: FLOCK  ADVISORY  WRITE 2417 fe:00:4065 0 EOF"; a waiter's line has
  // "->" after the number.
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, file;
    if (fields >> number >> kind >> mode >> access >> pid >> file && kind == "FLOCK" &&
        file == key) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string RuntimeFileName(const std::string& name, const char* extension) {
  std::string file = name;
  for (char& c : file) {
    if (!IsSafeChar(c)) {
      c = '_';
    }
  }
  // "." and ".." stay inside the folder once they carry the extension.
  return file + extension;
}

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name) {
  const int fd = OpenLockFile(name);
  if (fd < 0) {
    return nullptr;
  }
  return std::unique_ptr<NamedMutex>(new NamedMutex(fd, Lock(fd)));
}

bool NamedMutex::Exists(const std::string& name) {
  const std::string folder = RuntimeFolder();
  std::optional<bool> held;
  if (!folder.empty()) {
    const std::string path = folder + "/" + RuntimeFileName(name, ".lock");
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
      // Never made: nobody holds it.
      if (errno == ENOENT) held = false;
    } else if (S_ISREG(info.st_mode)) {
      held = FlockHeld(info.st_dev, info.st_ino);
    }
  }
  if (!held) {
    PlatformLog("NamedMutex.Exists", "Cannot tell whether " + name + " is held; counted as held");
    return true;
  }
  return *held;
}

bool NamedMutex::TryAcquire() {
  if (!owned_) {
    owned_ = Lock(fd_);
  }
  return owned_;
}

NamedMutex::~NamedMutex() {
  close(fd_);
}

}  // namespace vexil
