#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  const int fd = OpenLockFile(name);
  if (fd < 0) {
    PlatformLog("NamedMutex.Exists", "Cannot tell whether " + name + " is held; counted as held");
    return true;
  }
  const bool free = Lock(fd);
  close(fd);  // also drops the probe's own lock
  return !free;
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
