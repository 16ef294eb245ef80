#include "foundation/LocalDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/InterfaceController.h"
#include "foundation/Seam.h"

namespace vexil::LocalDisk {
namespace fs = std::filesystem;
namespace {

Seam<TDiskFault> gFault("DiskFault");

int Injected(std::string_view step, const std::string& path) {
  const TDiskFault fault = gFault.Get();
  return fault ? fault(step, path) : 0;
}

int Errno(int result) {
  return result == 0 ? 0 : errno;
}

int CodeOf(const std::error_code& failed) {
  return failed ? (failed.value() != 0 ? failed.value() : EIO) : 0;
}

// Closes a descriptor; the first failure of the copy stays its answer.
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

// A copy of the file `from` with its permission bits and last-write time;
// `flags` say how `to` is opened (0: replaced, O_EXCL: new). The time
// is set through the open file, before its close: a time set after the
// close is one more change of the file, which the folder monitor would
// report as a write of its own (the kernel tells it as IN_MODIFY).
int CopyWithWriteTime(const std::string& from, const std::string& to, int flags) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat info {};
  if (fstat(in, &info) != 0) return CloseKeeping(in, errno);
  if (!S_ISREG(info.st_mode)) return CloseKeeping(in, EINVAL);
  const mode_t mode = info.st_mode & 07777;
  const int out = open(to.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, mode);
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

int CopyNewFile(const std::string& from, const std::string& to) {
  return CopyWithWriteTime(from, to, O_EXCL);
}

int CopyNewTree(const std::string& from, const std::string& to) {
  std::error_code failed;
  if (fs::exists(fs::symlink_status(to, failed))) return EEXIST;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, failed);
  return CodeOf(failed);
}

// The nearest existing ancestor of a path (the path itself when it exists).
std::string Existing(fs::path path) {
  std::error_code failed;
  while (!path.empty() && !fs::exists(fs::symlink_status(path, failed))) {
    if (path == path.parent_path()) break;
    path = path.parent_path();
  }
  return path.string();
}

}  // namespace

std::string ErrorText(int code) {
  return "[" + std::to_string(code) + "]: " + std::strerror(code);
}

int Rename(const std::string& from, const std::string& to) {
  if (const int fault = Injected("rename", from)) return fault;
  return Errno(renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

int Move(const std::string& from, const std::string& to) {
  const int renamed = Rename(from, to);
  if (renamed != EXDEV) return renamed;
  if (const int fault = Injected("copy", from)) return fault;
  std::error_code failed;
  const bool isDir = fs::is_directory(fs::symlink_status(from, failed));
  const int copied = isDir ? CopyNewTree(from, to) : CopyNewFile(from, to);
  if (copied != 0) {
    if (copied != EEXIST) fs::remove_all(to, failed);
    return copied;
  }
  if (const int fault = Injected("unlink", from)) return fault;
  fs::remove_all(from, failed);
  return CodeOf(failed);
}

int MakeDir(const std::string& path) {
  if (const int fault = Injected("mkdir", path)) return fault;
  return Errno(mkdir(path.c_str(), 0777));
}

int MakeDirs(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  const std::string parent = fs::path(path).parent_path().string();
  if (parent != path && !parent.empty()) {
    if (const int failed = MakeDirs(parent)) return failed;
  }
  const int made = MakeDir(path);
  return made == EEXIST ? 0 : made;
}

int RemoveDir(const std::string& path) {
  if (const int fault = Injected("rmdir", path)) return fault;
  return Errno(rmdir(path.c_str()));
}

int CopyFile(const std::string& from, const std::string& to) {
  if (const int fault = Injected("copy", from)) return fault;
  return CopyWithWriteTime(from, to, 0);
}

int CreateNew(const std::string& path, int& error) {
  error = Injected("create", path);
  if (error != 0) return -1;
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
  error = fd < 0 ? errno : 0;
  return fd;
}

int Delete(const std::string& path, bool toRecycle) {
  if (const int fault = Injected("delete", path)) return fault;
  const auto controller = gInterfaceController.Get();
  if (controller == nullptr) return ESHUTDOWN;
  return controller->DeleteToRecycleBin(path, toRecycle) ? 0 : EIO;
}

int SetReadOnly(const std::string& path, bool readOnly) {
  if (const int fault = Injected("chmod", path)) return fault;
  constexpr auto kWriteBits =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  std::error_code failed;
  const fs::file_status status = fs::symlink_status(path, failed);
  if (failed || !fs::exists(status)) return failed ? CodeOf(failed) : ENOENT;
  if (!fs::is_regular_file(status)) return EISDIR;
  const bool isReadOnly = (status.permissions() & kWriteBits) == fs::perms::none;
  if (isReadOnly == readOnly) return 0;
  if (readOnly) {
    fs::permissions(path, kWriteBits, fs::perm_options::remove, failed);
  } else {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, failed);
  }
  return CodeOf(failed);
}

bool SameFileSystem(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return stat(Existing(a).c_str(), &first) == 0 && stat(Existing(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev;
}

int Fault(std::string_view step, const std::string& path) {
  return Injected(step, path);
}

void SetDiskFault(TDiskFault fault) {
  gFault.Set(std::move(fault));
}

}  // namespace vexil::LocalDisk
