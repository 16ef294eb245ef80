/*
 * Opens the folder above a path's last component while refusing links below the root, and keeps
 * that component for the caller. The path is split into whole components first; the folder part is
 * then resolved by one openat2 call or, failing that, step by step. Two process-wide flags choose
 * the way, one set by callers and one that stays set once the kernel lacks the call. The root's
 * descriptor is closed before construction ends.
 */
#include "platform/PathBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace vexil {
namespace {
namespace fs = std::filesystem;

std::atomic<bool> gUseOpenat2{true};
// Set once the kernel said it has no openat2: the walk is taken from then on.
std::atomic<bool> gNoOpenat2{false};

constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The components of `path` below `root`, or nothing when it does not lie
// below it by whole components.
std::vector<std::string> ComponentsBelow(const std::string& path, const std::string& root) {
  std::vector<std::string> parts;
  if (root.empty() || path.empty() || root.front() != '/' || path.front() != '/') return parts;
  const fs::path p(path), r(root);
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri) {
    if (ri->empty()) continue;  // a root's trailing "/"
    // Whole components are compared, so "/a/bc" is not below "/a/b" although the text begins
    // alike.
    if (pi == p.end() || *pi != *ri) return parts;
    ++pi;
  }
  for (; pi != p.end(); ++pi) {
    if (!pi->empty()) parts.push_back(pi->string());  // not a trailing "/"
  }
  return parts;
}

bool HasDots(const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

// One component opened below `dir`, never through a link.
int OpenStep(int dir, const std::string& name, int& error) {
  const int fd = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  // O_PATH with O_NOFOLLOW opens a link itself instead of failing, so the type has to be checked
  // on the descriptor.
  struct stat info {};
  error = fstat(fd, &info) != 0    ? errno
          : S_ISLNK(info.st_mode)  ? ELOOP
          : !S_ISDIR(info.st_mode) ? ENOTDIR
                                   : 0;
  if (error == 0) return fd;
  close(fd);
  return -1;
}

int Walk(int root, const std::vector<std::string>& parts, int& error) {
  int fd = root;
  // The last component is left out: for a, b, c this opens a, then b inside it.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = OpenStep(fd, parts[i], error);
    if (fd != root) close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  // With a single component no step ran; the duplicate gives the object a descriptor of its own,
  // since the constructor closes the root's.
  return fd == root ? dup(root) : fd;
}

// -1 with ENOSYS where the kernel lacks it.
int Openat2(int root, const std::string& relative, int& error) {
  open_how how{};
  how.flags = kDirFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  for (int attempt = 0;; ++attempt) {
    const long fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    error = errno;
    // A rename elsewhere during the resolution: tried again.
    if (error != EAGAIN || attempt == 3) return -1;
  }
}

}  // namespace

TPathBeneath::TPathBeneath(const std::string& root, const std::string& path) {
  const std::vector<std::string> parts = ComponentsBelow(path, root);
  if (parts.empty() || HasDots(parts)) {
    error_ = EINVAL;
    return;
  }
  leaf_ = parts.back();
  const int rootFd = open(root.c_str(), kDirFlags);
  if (rootFd < 0) {
    error_ = errno;
    return;
  }
  if (parts.size() > 1 && gUseOpenat2.load() && !gNoOpenat2.load()) {
    std::string relative;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      relative += (i == 0 ? "" : "/") + parts[i];
    }
    fd_ = Openat2(rootFd, relative, error_);
    // Errors such as ELOOP are final answers. The walk takes over just for ENOSYS, or for EAGAIN
    // that lasted through four attempts.
    if (fd_ >= 0 || (error_ != ENOSYS && error_ != EAGAIN)) {
      if (fd_ >= 0) error_ = 0;
      close(rootFd);
      return;
    }
    if (error_ == ENOSYS) gNoOpenat2 = true;
  }
  error_ = 0;
  fd_ = Walk(rootFd, parts, error_);
  if (fd_ < 0 && error_ == 0) error_ = errno;
  close(rootFd);
}

TPathBeneath::~TPathBeneath() {
  if (fd_ >= 0) close(fd_);
}

bool TPathBeneath::Below(const std::string& path, const std::string& root) {
  return !ComponentsBelow(path, root).empty();
}

void TPathBeneath::UseOpenat2(bool use) {
  gUseOpenat2 = use;
}

}  // namespace vexil
