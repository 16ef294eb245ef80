#include "platform/TreeAt.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vexil {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor; the first failure stays the answer.
int CloseKeeping(int fd, int code) {
  const int closed = close(fd) == 0 ? 0 : errno;
  return code != 0 ? code : closed;
}

// The bytes of `in` appended to `out`.
int CopyBytes(int in, int out) {
  for (;;) {
    const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (copied == 0) return 0;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    break;  // a file system that cannot: the bytes go through a buffer
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t read = ::read(in, buffer.data(), buffer.size());
    if (read == 0) return 0;
    if (read < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t written = 0; written < read;) {
      const ssize_t step =
          write(out, buffer.data() + written, static_cast<std::size_t>(read - written));
      if (step < 0 && errno == EINTR) continue;
      if (step < 0) return errno;
      written += step;
    }
  }
}

// The names in an open folder, "." and ".." left out.
int NamesIn(int folder, std::vector<std::string>& names) {
  const int listed = dup(folder);
  if (listed < 0) return errno;
  DIR* dir = fdopendir(listed);
  if (dir == nullptr) return CloseKeeping(listed, errno);
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int failed = errno;
  closedir(dir);
  return failed;
}

// The link `fromName` made again as `toName`.
int CopyLinkAt(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
               std::size_t size) {
  std::vector<char> target(size + 1);
  const ssize_t length = readlinkat(fromDir, fromName.c_str(), target.data(), target.size());
  if (length < 0) return errno;
  // Grown meanwhile: the link is not the one looked at; the copy is refused.
  if (static_cast<std::size_t>(length) > size) return EAGAIN;
  target[static_cast<std::size_t>(length)] = '\0';
  return symlinkat(target.data(), toDir, toName.c_str()) == 0 ? 0 : errno;
}

// The copy of a folder's content into the folder made for it; its bits are
// set last, so that a read-only folder still takes the copy.
int CopyFolderAt(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
                 mode_t mode) {
  const int from = openat(fromDir, fromName.c_str(), kFolderFlags);
  if (from < 0) return errno;
  const int to = openat(toDir, toName.c_str(), kFolderFlags);
  if (to < 0) return CloseKeeping(from, errno);
  std::vector<std::string> names;
  int code = NamesIn(from, names);
  for (const std::string& name : names) {
    if (code != 0) break;
    code = CopyTreeAt(from, name, to, name);
  }
  if (code == 0 && fchmod(to, mode) != 0) code = errno;
  return CloseKeeping(from, CloseKeeping(to, code));
}

}  // namespace

int CopyFileAt(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
               int fromFlags, int toFlags) {
  const int in = openat(fromDir, fromName.c_str(), O_RDONLY | O_CLOEXEC | fromFlags);
  if (in < 0) return errno;
  struct stat info {};
  if (fstat(in, &info) != 0) return CloseKeeping(in, errno);
  if (!S_ISREG(info.st_mode)) return CloseKeeping(in, EINVAL);
  const mode_t mode = info.st_mode & 07777;
  const int out = openat(toDir, toName.c_str(), toFlags | O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (out < 0) return CloseKeeping(in, errno);
  // A target that is the source itself is refused before it is emptied.
  struct stat target {};
  int code = fstat(out, &target) != 0 ? errno : 0;
  if (code == 0 && target.st_dev == info.st_dev && target.st_ino == info.st_ino) code = EEXIST;
  if (code == 0 && ftruncate(out, 0) != 0) code = errno;
  if (code == 0) code = CopyBytes(in, out);
  if (code == 0 && fchmod(out, mode) != 0) code = errno;
  const timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
  if (code == 0 && futimens(out, times) != 0) code = errno;
  return CloseKeeping(in, CloseKeeping(out, code));
}

int CopyTreeAt(int fromDir, const std::string& fromName, int toDir, const std::string& toName) {
  struct stat info {};
  if (fstatat(fromDir, fromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  int code = 0;
  if (S_ISREG(info.st_mode)) {
    code = CopyFileAt(fromDir, fromName, toDir, toName, O_NOFOLLOW, O_EXCL | O_NOFOLLOW);
  } else if (S_ISLNK(info.st_mode)) {
    code = CopyLinkAt(fromDir, fromName, toDir, toName, static_cast<std::size_t>(info.st_size));
  } else if (S_ISDIR(info.st_mode)) {
    if (mkdirat(toDir, toName.c_str(), 0700) != 0) return errno;
    code = CopyFolderAt(fromDir, fromName, toDir, toName, info.st_mode & 07777);
    if (code != 0) RemoveTreeAt(toDir, toName);
    return code;
  } else {
    return EINVAL;  // a device, pipe or socket is not copied
  }
  // A file or link already there under the name (EEXIST) is not this copy's.
  if (code != 0 && code != EEXIST) RemoveTreeAt(toDir, toName);
  return code;
}

int RemoveTreeAt(int dir, const std::string& name) {
  struct stat info {};
  if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(info.st_mode)) {
    const int folder = openat(dir, name.c_str(), kFolderFlags);
    if (folder < 0) return errno;
    std::vector<std::string> names;
    int code = NamesIn(folder, names);
    for (const std::string& inner : names) {
      if (code != 0) break;
      code = RemoveTreeAt(folder, inner);
    }
    code = CloseKeeping(folder, code);
    if (code != 0) return code;
  }
  const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
  return unlinkat(dir, name.c_str(), flags) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace vexil
