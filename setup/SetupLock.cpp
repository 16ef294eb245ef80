/*
 * Takes an exclusive flock on the install root's folder, or on its nearest existing parent, and
 * keeps the descriptor open in a static for the life of the process.
 */
#include "setup/SetupLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "setup/SetupPaths.h"

namespace vexil::setup {
namespace {

// The install root's folder, or its nearest existing parent.
int OpenRootFolder(std::string at) {
  while (at.size() > 1 && at.back() == '/') at.pop_back();
  int fd = open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Climbs only while the folder is missing; another error, such as denied access, ends the search
  // with -1.
  while (fd < 0 && errno == ENOENT && at != "/") {
    const std::size_t slash = at.rfind('/');
    if (slash == std::string::npos) break;
    at = slash == 0 ? std::string("/") : at.substr(0, slash);
    fd = open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  return fd;
}

}  // namespace

bool TakeSetupLock() {
  static int held = -1;
  static std::string heldRoot;
  const std::string root = InstallRoot();
  // Needed for repeated calls: flock treats a second open of the same folder as a rival, even
  // within one process.
  if (held >= 0 && heldRoot == root) return true;
  const int fd = OpenRootFolder(root);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  // The old lock is released only once the new one is held, so a refused attempt leaves it in
  // place.
  if (held >= 0) close(held);  // an earlier root's (a test's sandbox)
  held = fd;
  heldRoot = root;
  return true;
}

}  // namespace vexil::setup
