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
  explicit TTempFile(const fs::path& target) : path_(target.string() + ".XXXXXX") {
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
    fd_ = -1;
    if (close(fd) != 0) {
      RaiseErrno("cannot close the temporary file for", target);
    }
  }
  void Release() { path_.clear(); }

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
    content.remove_prefix(static_cast<size_t>(written));
  }
}

// A temporary file beside `file` with `content` on disk.
void FillTemp(TTempFile& temp, const fs::path& file, std::string_view content) {
  WriteAll(temp.Fd(), content, file);
  if (fsync(temp.Fd()) != 0) {
    RaiseErrno("cannot flush", file);
  }
  temp.CloseChecked(file);
}

}  // namespace

void MakePrivateFolder(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

void WritePrivateFile(const fs::path& file, std::string_view content) {
  TTempFile temp(file);
  FillTemp(temp, file, content);
  if (rename(temp.Path().c_str(), file.c_str()) != 0) {
    RaiseErrno("cannot replace", file);
  }
  temp.Release();
}

bool CreatePrivateFile(const fs::path& file, std::string_view content) {
  TTempFile temp(file);
  FillTemp(temp, file, content);
  if (link(temp.Path().c_str(), file.c_str()) == 0) {
    return true;  // the temporary name goes with `temp`
  }
  if (errno == EEXIST) {
    return false;
  }
  RaiseErrno("cannot create", file);
}

std::string ReadWholeFile(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    RaiseErrno("cannot open", file);
  }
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
  }
  close(fd);
  return content;
}

}  // namespace vexil
