/*
 * Writes files through a temporary sibling that is filled, flushed and closed before it gets its
 * final name, by rename to replace or by link to create. The temporary object's destructor does
 * the cleanup, so an exception on the way removes the unfinished file. Failures are raised from
 * errno, which is why code that closes a descriptor first saves or sets errno again before
 * raising.
 */
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vexil {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void RaiseErrno(const std::string& what, const fs::path& file) {
  throw std::system_error(errno, std::generic_category(), what + " " + file.string());
}

// Closes the descriptor and removes the temporary file unless released.
class TTempFile {
 public:
  TTempFile(const fs::path& target, TTempName name) : path_(TempPath(target, name)) {
    // mkstemp writes the chosen letters over the X's in place, so path_ holds the real name from
    // here on.
    fd_ = mkstemp(path_.data());  // mode 0600, never an existing file
    if (fd_ < 0) {
      RaiseErrno("cannot create a temporary file for", target);
    }
  }
  ~TTempFile() {
    if (fd_ >= 0) {
      close(fd_);
    }
    if (!path_.empty()) {
      unlink(path_.c_str());
    }
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  void CloseChecked(const fs::path& target) {
    const int fd = fd_;
    // Cleared before the close, so that the destructor cannot close the same number again when
    // close reports an error.
    fd_ = -1;
    if (close(fd) != 0) {
      RaiseErrno("cannot close the temporary file for", target);
    }
  }
  // After a rename the temporary name is gone; the empty path tells the destructor to unlink
  // nothing.
  void Release() { path_.clear(); }

  static std::string TempPath(const fs::path& target, TTempName name) {
    if (name == TTempName::Beside) return target.string() + ".XXXXXX";
    // For "/d/a.json" this gives "/d/.a.json.XXXXXX". The temporary file stays in the target's
    // folder because rename and link cannot cross file systems.
    return (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

void WriteAll(int fd, std::string_view content, const fs::path& target) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      RaiseErrno("cannot write", target);
    }
    // One write may take just a part: after 4 of 10 bytes the loop goes on with the other 6.
    content.remove_prefix(static_cast<size_t>(written));
  }
}

// A temporary file beside `file` with `content` on disk.
void FillTemp(TTempFile& temp, const fs::path& file, std::string_view content) {
  WriteAll(temp.Fd(), content, file);
  // Flushed before the file gets its final name; otherwise a crash could leave that name on a file
  // whose data never reached the disk.
  if (fsync(temp.Fd()) != 0) {
    RaiseErrno("cannot flush", file);
  }
  temp.CloseChecked(file);
}

}  // namespace

void MakePrivateFolder(const fs::path& folder) {
  fs::create_directories(folder);
  // Set explicitly, since create_directories leaves an existing folder's mode alone.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

void WritePrivateFile(const fs::path& file, std::string_view content, TTempName tempName) {
  TTempFile temp(file, tempName);
  FillTemp(temp, file, content);
  if (rename(temp.Path().c_str(), file.c_str()) != 0) {
    RaiseErrno("cannot replace", file);
  }
  temp.Release();
}

bool CreatePrivateFile(const fs::path& file, std::string_view content) {
  TTempFile temp(file, TTempName::Beside);
  FillTemp(temp, file, content);
  // link fails with EEXIST when the name is taken, where rename would replace it, so the test and
  // the creation are one step.
  if (link(temp.Path().c_str(), file.c_str()) == 0) {
    return true;  // the temporary name goes with `temp`
  }
  if (errno == EEXIST) {
    return false;
  }
  RaiseErrno("cannot create", file);
}

namespace {

bool IsOwn(const struct stat& info) {
  return info.st_uid == getuid();
}

// Reads the open descriptor to its end, at most `maxSize` bytes; closes it.
std::string ReadToEnd(int fd, const fs::path& file, std::size_t maxSize) {
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      close(fd);
      errno = error;
      RaiseErrno("cannot read", file);
    }
    if (got == 0) {
      break;
    }
    content.append(buffer, static_cast<size_t>(got));
    // Tested after each block, so the content can pass the limit by at most one buffer before the
    // read is given up.
    if (content.size() > maxSize) {
      close(fd);
      errno = EFBIG;
      RaiseErrno("too big:", file);
    }
  }
  close(fd);
  return content;
}

}  // namespace

std::string ReadWholeFile(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    RaiseErrno("cannot open", file);
  }
  return ReadToEnd(fd, file, std::string().max_size());
}

bool IsOwnClosedFolder(const fs::path& folder) {
  struct stat info {};
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && IsOwn(info) &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsOwnRegularFile(const fs::path& file) {
  struct stat info {};
  return lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IsOwn(info);
}

std::string ReadOwnFile(const fs::path& file, std::size_t maxSize) {
  // Non-blocking: a pipe put in the file's place must not hold the reader.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    RaiseErrno("cannot open", file);
  }
  struct stat info {};
  // Checks the open descriptor, not the path, so the file judged is the very one read even if the
  // name is replaced meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !IsOwn(info)) {
    close(fd);
    errno = EPERM;
    RaiseErrno("not a file of this user:", file);
  }
  return ReadToEnd(fd, file, maxSize);
}

}  // namespace vexil
