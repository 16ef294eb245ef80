/*
 * Implements byte streams over a file descriptor and over a block of memory behind one abstract
 * interface. The array forms check their range and pass on to the pointer forms. The file stream
 * loops over partial system calls and turns errno into exceptions that carry the file name. Its
 * position belongs to the descriptor, so Read, Write, Seek and CopyFrom all move the same one,
 * while ReadAt leaves it alone.
 */
#include "platform/Stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vexil {
namespace {

std::string SystemText(const std::string& what, const std::string& name, int error) {
  return what + " '" + name + "': " + std::strerror(error);
}

// Compares count with size - offset, because offset + count could overflow. For an array of 10
// bytes and offset 10, count 0 passes and count 1 throws.
void CheckPart(const TBytes& buffer, std::int64_t offset, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(buffer.size());
  if (offset < 0 || count < 0 || offset > size || count > size - offset) {
    throw EStreamError("Stream buffer range outside the array");
  }
}

int OpenFlags(std::uint32_t mode) {
  // fmCreate covers several bits, so the whole mask must match. It is tested first because its low
  // two bits are zero and would otherwise read as fmOpenRead.
  if ((mode & TFileMode::fmCreate) == TFileMode::fmCreate) return O_RDWR | O_CREAT | O_TRUNC;
  switch (mode & 0x3) {
    case TFileMode::fmOpenWrite:
      return O_WRONLY;
    case TFileMode::fmOpenReadWrite:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

// The advisory lock that stands in for the share mode; 0 for none.
int ShareLock(std::uint32_t mode) {
  if ((mode & TFileMode::fmCreate) == TFileMode::fmCreate) mode &= ~TFileMode::fmCreate;
  switch (mode & 0xF0) {
    case TFileMode::fmShareExclusive:
      return LOCK_EX;
    case TFileMode::fmShareDenyWrite:
      // Shared locks coexist with each other and conflict only with an exclusive one.
      return LOCK_SH;
    default:
      return 0;
  }
}

}  // namespace

// Measures by seeking to the end and back, so it needs a seekable stream and moves the position
// for a moment.
std::int64_t TStream::GetSize() {
  const std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

// Does nothing unless a derived stream overrides it.
void TStream::SetSize(std::int64_t) {}

std::int64_t TStream::Read(TBytes& buffer, std::int64_t offset, std::int64_t count) {
  CheckPart(buffer, offset, count);
  return Read(buffer.data() + offset, count);
}

std::int64_t TStream::Write(const TBytes& buffer, std::int64_t offset, std::int64_t count) {
  CheckPart(buffer, offset, count);
  return Write(buffer.data() + offset, count);
}

TFileStream::TFileStream(const std::string& fileName, std::uint32_t mode, std::uint32_t rights,
                         TFileOpener opener)
    : fileName_(fileName) {
  const int flags = OpenFlags(mode) | O_CLOEXEC;
  const unsigned bits = rights != 0 ? rights : 0666;
  fd_ = opener != nullptr ? opener(fileName, flags, bits) : open(fileName.c_str(), flags, bits);
  if (fd_ < 0) throw EFOpenError(SystemText("Cannot open file", fileName, errno));
  const int lock = ShareLock(mode);
  // LOCK_NB makes a conflicting lock fail at once instead of waiting for the other holder.
  if (lock != 0 && flock(fd_, lock | LOCK_NB) != 0) {
    // Saved first because close may change errno. The descriptor is closed by hand because the
    // destructor does not run when a constructor throws.
    const int error = errno;
    close(fd_);
    throw EFOpenError(SystemText("Cannot open file", fileName, error));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) close(fd_);
}

std::int64_t TFileStream::GetSize() {
  struct stat info {};
  if (fstat(fd_, &info) != 0)
    throw EStreamError(SystemText("Cannot read size of", fileName_, errno));
  return info.st_size;
}

void TFileStream::SetSize(std::int64_t newSize) {
  if (ftruncate(fd_, newSize) != 0)
    throw EWriteError(SystemText("Cannot resize", fileName_, errno));
}

// A system read may return fewer bytes than asked, so the loop goes on until count is reached or a
// read gives 0. For a count of 10 and reads of 4, 4 and 0 it returns 8.
template <class ReadOnce>
std::int64_t TFileStream::ReadAll(void* buffer, std::int64_t count, ReadOnce&& readOnce) {
  auto* bytes = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t got = readOnce(bytes + done, static_cast<std::size_t>(count - done), done);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EReadError(SystemText("Cannot read", fileName_, errno));
    }
    done += got;
  }
  return done;
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  return ReadAll(buffer, count,
                 [this](char* to, std::size_t n, std::int64_t) { return read(fd_, to, n); });
}

std::int64_t TFileStream::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
  return ReadAll(buffer, count, [this, offset](char* to, std::size_t n, std::int64_t done) {
    // pread does not move the descriptor's position, so the file offset has to advance with the
    // bytes already done.
    return pread(fd_, to, n, offset + done);
  });
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  // Negative for a file that cannot seek, such as a pipe; a failed write then leaves the position
  // alone.
  const off_t start = lseek(fd_, 0, SEEK_CUR);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t put = write(fd_, bytes + done, static_cast<size_t>(count - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk. The code is kept
      // before lseek can overwrite errno.
      const int error = put < 0 ? errno : ENOSPC;
      // A retry then writes the same bytes at the same place.
      if (start >= 0) lseek(fd_, start, SEEK_SET);
      throw EWriteError(SystemText("Cannot write", fileName_, error));
    }
    done += put;
  }
  return done;
}

void TFileStream::CopyFrom(TFileStream& source, std::int64_t count) {
  // Noted before the first byte moves, so that the handler below can undo partial progress,
  // including that of CopyByBlocks, which is called inside the try block.
  const std::int64_t from = source.Position();
  const std::int64_t to = Position();
  try {
    for (std::int64_t left = count; left > 0;) {
      // With null offsets the kernel uses and advances both descriptors' own positions. A retry or
      // the fallback therefore goes on where the last call stopped: after 3 MB of 5 MB,
      // CopyByBlocks gets the remaining 2 MB.
      const ssize_t n =
          copy_file_range(source.fd_, nullptr, fd_, nullptr, static_cast<std::size_t>(left), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // Files the kernel cannot copy between (other file systems on an
        // older kernel, special files) take the way through the program.
        return CopyByBlocks(source, left);
      }
      if (n < 0) throw EWriteError(SystemText("Cannot copy to", fileName_, errno));
      if (n == 0) throw EReadError("Stream read error: '" + source.fileName_ + "' ends too soon");
      left -= n;
    }
  } catch (...) {
    source.SetPosition(from);
    SetPosition(to);
    throw;
  }
}

void TFileStream::CopyByBlocks(TFileStream& source, std::int64_t count) {
  // One block of at most 1 MiB is reused for the whole copy: 2.5 MiB pass as 1, 1 and 0.5 MiB.
  std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)));
  for (std::int64_t left = count; left > 0;) {
    const std::int64_t n = source.Read(
        block.data(), std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    if (n == 0) throw EReadError("Stream read error: '" + source.fileName_ + "' ends too soon");
    // Write stores all n bytes or throws, so its result needs no check.
    Write(block.data(), n);
    left -= n;
  }
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Indexed by TSeekOrigin, so the order must match its enumerators.
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t position = lseek(fd_, offset, kWhence[static_cast<int>(origin)]);
  if (position < 0) throw EStreamError(SystemText("Cannot seek in", fileName_, errno));
  return position;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  // A negative size counts as 0, and growth adds zero bytes.
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(newSize, 0)));
  position_ = std::min(position_, GetSize());
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // The clamp gives 0 when the position lies beyond the end or count is negative. With size 10 and
  // position 8, a count of 5 reads 2 bytes.
  const std::int64_t n =
      std::clamp<std::int64_t>(GetSize() - position_, 0, std::max<std::int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // With size 4 and position 6, writing 3 bytes grows the block to 9 and leaves bytes 4 and 5
  // zero. Growing may move the storage, so a pointer taken from Memory() earlier must not be used
  // afterwards.
  if (position_ + count > GetSize()) data_.resize(static_cast<std::size_t>(position_ + count));
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                            : origin == TSeekOrigin::soCurrent ? position_
                                                               : GetSize();
  // Checked before the assignment, so a refused seek leaves the position as it was.
  if (base + offset < 0) throw EStreamError("Cannot seek before the start of a memory stream");
  position_ = base + offset;
  return position_;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

}  // namespace vexil
