#include "foundation/LocalDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "foundation/InterfaceController.h"
#include "foundation/Seam.h"
#include "platform/PathBeneath.h"

namespace vexil::LocalDisk {
namespace fs = std::filesystem;
namespace {

Seam<TDiskFault> gFault("DiskFault");
Seam<TRootOf> gRootOf("SyncRootOf");

// Where one step finds its path: below a sync folder's root, the folder that
// holds it (opened without following links) and its last component, which
// the step names without following a link either; elsewhere the path as it
// stands.
class TPlace {
 public:
  explicit TPlace(const std::string& path) : path_(path) {
    const TRootOf rootOf = gRootOf.Get();
    const std::string root = rootOf ? rootOf(path) : std::string();
    if (!root.empty() && TPathBeneath::Below(path, root)) beneath_.emplace(root, path);
  }
  bool Confined() const { return beneath_.has_value(); }
  int Error() const { return beneath_ ? beneath_->Error() : 0; }
  int Dir() const { return beneath_ ? beneath_->Fd() : AT_FDCWD; }
  const char* Name() const { return beneath_ ? beneath_->Leaf().c_str() : path_.c_str(); }
  // The open flag that keeps a link in the item's place from being followed.
  int NoFollow() const { return Confined() ? O_NOFOLLOW : 0; }
  // The item itself below a root (a link not followed); elsewhere what the
  // path leads to.
  int Stat(struct stat& info) const {
    if (const int failed = Error()) return failed;
    return fstatat(Dir(), Name(), &info, Confined() ? AT_SYMLINK_NOFOLLOW : 0) == 0 ? 0 : errno;
  }

 private:
  std::string path_;
  std::optional<TPathBeneath> beneath_;
};

// 0 when the path is a folder; ELOOP for a link below a root, ENOTDIR for
// anything else, or why it could not be looked at.
int FolderAt(const std::string& path) {
  struct stat info {};
  if (const int failed = TPlace(path).Stat(info)) return failed;
  return S_ISDIR(info.st_mode) ? 0 : S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
}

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
int CopyWithWriteTime(const std::string& fromPath, const std::string& toPath, int flags) {
  const TPlace from(fromPath), to(toPath);
  if (const int failed = from.Error() ? from.Error() : to.Error()) return failed;
  const int in = openat(from.Dir(), from.Name(), O_RDONLY | O_CLOEXEC | from.NoFollow());
  if (in < 0) return errno;
  struct stat info {};
  if (fstat(in, &info) != 0) return CloseKeeping(in, errno);
  if (!S_ISREG(info.st_mode)) return CloseKeeping(in, EINVAL);
  const mode_t mode = info.st_mode & 07777;
  const int out =
      openat(to.Dir(), to.Name(), flags | O_WRONLY | O_CREAT | O_CLOEXEC | to.NoFollow(), mode);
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
  const TPlace source(from), target(to);
  if (const int failed = source.Error() ? source.Error() : target.Error()) return failed;
  return Errno(
      renameat2(source.Dir(), source.Name(), target.Dir(), target.Name(), RENAME_NOREPLACE));
}

int Move(const std::string& from, const std::string& to) {
  const int renamed = Rename(from, to);
  if (renamed != EXDEV) return renamed;
  if (const int fault = Injected("copy", from)) return fault;
  std::error_code failed;
  const TPlace source(from);
  struct stat info {};
  const bool isDir = source.Error() == 0 &&
                     fstatat(source.Dir(), source.Name(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(info.st_mode);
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
  const TPlace place(path);
  if (const int failed = place.Error()) return failed;
  return Errno(mkdirat(place.Dir(), place.Name(), 0777));
}

int MakeDirs(const std::string& path) {
  const int found = FolderAt(path);
  if (found != ENOENT) return found;
  const std::string parent = fs::path(path).parent_path().string();
  if (parent != path && !parent.empty()) {
    if (const int failed = MakeDirs(parent)) return failed;
  }
  const int made = MakeDir(path);
  // Made meanwhile by another: a folder does, a link in its place does not.
  return made == EEXIST ? FolderAt(path) : made;
}

int RemoveDir(const std::string& path) {
  if (const int fault = Injected("rmdir", path)) return fault;
  const TPlace place(path);
  if (const int failed = place.Error()) return failed;
  return Errno(unlinkat(place.Dir(), place.Name(), AT_REMOVEDIR));
}

int CopyFile(const std::string& from, const std::string& to) {
  if (const int fault = Injected("copy", from)) return fault;
  return CopyWithWriteTime(from, to, 0);
}

int CreateNew(const std::string& path, int& error) {
  error = Injected("create", path);
  if (error != 0) return -1;
  const TPlace place(path);
  error = place.Error();
  if (error != 0) return -1;
  const int fd =
      openat(place.Dir(), place.Name(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
  error = fd < 0 ? errno : 0;
  return fd;
}

int Open(const std::string& path, int flags, unsigned rights) {
  int error = Injected("open", path);
  if (error == 0) {
    const TPlace place(path);
    error = place.Error();
    if (error == 0) return openat(place.Dir(), place.Name(), flags | place.NoFollow(), rights);
  }
  errno = error;
  return -1;
}

int Delete(const std::string& path, bool toRecycle) {
  if (const int fault = Injected("delete", path)) return fault;
  const TPlace place(path);
  struct stat info {};
  const int found = place.Stat(info);
  if (found != 0 && found != ENOENT) return found;
  if (found == 0 && place.Confined() && S_ISLNK(info.st_mode)) return 0;
  const auto controller = gInterfaceController.Get();
  if (controller == nullptr) return ESHUTDOWN;
  return controller->DeleteToRecycleBin(path, toRecycle) ? 0 : EIO;
}

int SetReadOnly(const std::string& path, bool readOnly) {
  if (const int fault = Injected("chmod", path)) return fault;
  constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
  const TPlace place(path);
  if (const int failed = place.Error()) return failed;
  struct stat info {};
  if (fstatat(place.Dir(), place.Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EISDIR;
  const bool isReadOnly = (info.st_mode & kWriteBits) == 0;
  if (isReadOnly == readOnly) return 0;
  const mode_t mode = readOnly ? info.st_mode & ~kWriteBits : info.st_mode | S_IWUSR;
  return Errno(fchmodat(place.Dir(), place.Name(), mode & 07777, 0));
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

void SetRootOf(TRootOf rootOf) {
  gRootOf.Set(std::move(rootOf));
}

}  // namespace vexil::LocalDisk
