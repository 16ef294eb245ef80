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

// The whole file as one record-lock range.
struct flock WholeFile(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;
  return range;
}

// The flock is the mutex, as every holder takes it. The holder also marks
// the file with a write lock of its open file (which no other descriptor's
// close drops): lookers ask for that mark, which the kernel answers at once,
// where the lock table's listing is read in pages that may miss a lock while
// other locks come and go.
bool Lock(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct flock mark = WholeFile(F_WRLCK);
  if (fcntl(fd, F_OFD_SETLK, &mark) != 0) {
    PlatformLog("NamedMutex.Create",
                std::string("Cannot mark the lock file: ") + std::strerror(errno));
  }
  return true;
}

// Whether a holder's mark is on the file; nothing when the file cannot be
// asked. Asking takes no lock.
std::optional<bool> MarkHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct flock probe = WholeFile(F_WRLCK);
  const bool asked = fcntl(fd, F_OFD_GETLK, &probe) == 0;
  close(fd);
  if (!asked) return std::nullopt;
  return probe.l_type != F_UNLCK;
}

// Whether the kernel's lock table lists an flock held on the file; nothing
// when the table cannot be read. It serves for a holder without the mark (one
// between its two locks, or of an earlier version); a lock it lists is held,
// a lock it misses may be held still.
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
      held = MarkHeld(path);
      if (!held.value_or(false)) held = FlockHeld(info.st_dev, info.st_ino);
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
