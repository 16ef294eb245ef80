#include "foundation/LocalDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/Seam.h"
#include "platform/PathBeneath.h"
#include "platform/TreeAt.h"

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
  explicit TPlace(const std::string& path) : path_(path), refused_(Absolute(path)) {
    if (refused_ != 0) return;
    const TRootOf rootOf = gRootOf.Get();
    const std::string root = rootOf ? rootOf(path) : std::string();
    if (!root.empty() && TPathBeneath::Below(path, root)) beneath_.emplace(root, path);
  }
  bool Confined() const { return beneath_.has_value(); }
  int Error() const { return refused_ != 0 ? refused_ : beneath_ ? beneath_->Error() : 0; }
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
  int refused_ = 0;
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

// A copy of the file `from` with its permission bits and last-write time
// (CopyFileAt); `flags` say how `to` is opened (0: replaced, O_EXCL: new).
int CopyWithWriteTime(const TPlace& from, const TPlace& to, int flags) {
  if (const int failed = from.Error() ? from.Error() : to.Error()) return failed;
  return CopyFileAt(from.Dir(), from.Name(), to.Dir(), to.Name(), from.NoFollow(),
                    flags | to.NoFollow());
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

std::string RefusalText(const std::string& path) {
  return "Refused the local path \"" + path + "\": it is not absolute";
}

int Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return 0;
  if (TLog* log = gLog.Get()) log->AddText(RefusalText(path), "LocalDisk");
  return EINVAL;
}

int Rename(const std::string& from, const std::string& to) {
  if (const int fault = Injected("rename", from)) return fault;
  const TPlace source(from), target(to);
  if (const int failed = source.Error() ? source.Error() : target.Error()) return failed;
  return Errno(
      renameat2(source.Dir(), source.Name(), target.Dir(), target.Name(), RENAME_NOREPLACE));
}

int Replace(const std::string& from, const std::string& to) {
  if (const int fault = Injected("rename", from)) return fault;
  const TPlace source(from), target(to);
  if (const int failed = source.Error() ? source.Error() : target.Error()) return failed;
  return Errno(renameat(source.Dir(), source.Name(), target.Dir(), target.Name()));
}

// Across file systems the copy and the removal act on the items the places
// found, so that a folder replaced by a link meanwhile gets nothing.
int Move(const std::string& from, const std::string& to) {
  const int renamed = Rename(from, to);
  if (renamed != EXDEV) return renamed;
  const TPlace source(from), target(to);
  if (const int failed = source.Error() ? source.Error() : target.Error()) return failed;
  struct stat info {};
  const bool isDir = fstatat(source.Dir(), source.Name(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(info.st_mode);
  if (const int fault = Injected("copy", from)) return fault;
  if (isDir) {
    if (const int copied = CopyTreeAt(source.Dir(), source.Name(), target.Dir(), target.Name()))
      return copied;
  } else if (const int copied = CopyWithWriteTime(source, target, O_EXCL)) {
    if (copied != EEXIST) RemoveTreeAt(target.Dir(), target.Name());
    return copied;
  }
  if (const int fault = Injected("unlink", from)) return fault;
  return RemoveTreeAt(source.Dir(), source.Name());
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
  return CopyWithWriteTime(TPlace(from), TPlace(to), 0);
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

// The item deleted is the one the place looked at, in the folder it opened.
int Delete(const std::string& path, bool toRecycle) {
  const TPlace place(path);
  struct stat info {};
  const int found = place.Stat(info);
  if (const int fault = Injected("delete", path)) return fault;
  if (found != 0 && found != ENOENT) return found;
  if (found == 0 && place.Confined() && S_ISLNK(info.st_mode)) return 0;
  const auto controller = gInterfaceController.Get();
  if (controller == nullptr) return ESHUTDOWN;
  return controller->DeleteToRecycleBinAt(place.Dir(), place.Name(), path, toRecycle) ? 0 : EIO;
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
