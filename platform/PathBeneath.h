#pragma once

#include <string>

namespace vexil {

// The folder that holds a path inside a root, opened without following a
// symbolic link in any component below the root (the root itself is opened
// as given: the user may keep it behind a link). Made where a step writes,
// creates, renames or removes; the step then names the last component
// relative to Fd() with the *at calls, which follow no link there either.
// Where the kernel has openat2 the walk is one call with RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS; elsewhere each component is opened in turn with
// O_NOFOLLOW. Any thread; an object belongs to the thread that made it.
//
// Error() answers 0 or the failure: ELOOP when a component below the root is
// a symbolic link, ENOENT or ENOTDIR for a missing or non-folder component,
// EINVAL when the path is not strictly below the root or has "." or ".."
// components.
class TPathBeneath {
 public:
  TPathBeneath(const std::string& root, const std::string& path);
  ~TPathBeneath();
  TPathBeneath(const TPathBeneath&) = delete;
  TPathBeneath& operator=(const TPathBeneath&) = delete;

  int Error() const { return error_; }
  // The folder holding the path (an O_PATH descriptor); -1 on error.
  int Fd() const { return fd_; }
  // The path's last component.
  const std::string& Leaf() const { return leaf_; }

  // True when `path` lies strictly below `root`, by whole components ("."
  // and ".." below it count as below: the walk refuses them).
  static bool Below(const std::string& path, const std::string& root);
  // Whether openat2 is tried (the default); tests turn it off to walk.
  static void UseOpenat2(bool use);

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string leaf_;
};

}  // namespace vexil
