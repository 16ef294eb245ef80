/*
 * Looks resources up through FindResource and copies their bytes to a string or a new file; when
 * the resource is missing, the string or path is left untouched.
 */
#include "setup/SetupResources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/Resources.h"

namespace vexil::setup {

bool ResourceExists(const std::string& name) {
  return FindResource(name).has_value();
}

bool ResourceToStream(const std::string& name, std::string& stream) {
  const auto bytes = FindResource(name);
  if (!bytes) {
    return false;
  }
  stream.assign(bytes->data(), bytes->size());
  return true;
}

bool ResourceToFile(const std::string& name, const std::string& path) {
  const auto bytes = FindResource(name);
  if (!bytes) {
    return false;
  }
  // A new file in place of whatever was there: a link planted at the path
  // is removed, not followed.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  std::string_view rest = *bytes;
  bool ok = true;
  // write may take fewer bytes than it was given, so the loop goes on with the rest. A return of 0
  // ends it as a failure instead of trying forever.
  while (ok && !rest.empty()) {
    const ssize_t put = write(fd, rest.data(), rest.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    ok = put > 0;
    if (ok) {
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
  }
  // close stands before the && so that the descriptor is released after a failed write too.
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(path.c_str());
  }
  return ok;
}

}  // namespace vexil::setup
