#include "foundation/LocalDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/InterfaceController.h"
#include "foundation/Seam.h"

namespace vexil::LocalDisk {
namespace fs = std::filesystem;
namespace {

Seam<TDiskFault> gFault;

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

// The last-write time of `from` given to `to`.
int KeepWriteTime(const std::string& from, const std::string& to) {
  std::error_code failed;
  const auto time = fs::last_write_time(from, failed);
  if (!failed) fs::last_write_time(to, time, failed);
  return CodeOf(failed);
}

int CopyNewFile(const std::string& from, const std::string& to) {
  std::error_code failed;
  fs::copy_file(from, to, fs::copy_options::none, failed);
  int code = CodeOf(failed);
  if (code == 0) code = KeepWriteTime(from, to);
  return code;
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
  std::error_code failed;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, failed);
  const int code = CodeOf(failed);
  return code != 0 ? code : KeepWriteTime(from, to);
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
