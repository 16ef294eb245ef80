#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexil {

// Failures of the byte streams. A stream raises them; it never reports a
// failed read or write as a short count, so no caller takes lost bytes for
// written ones.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The file could not be opened or created (also: another handle holds it
// against the share mode asked for).
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

using TBytes = std::vector<std::uint8_t>;

// An abstract byte stream with a 64-bit position and size. Derived streams
// override the virtual operations; the array forms pass a part of the array
// to the untyped forms unless a derived stream does otherwise. A stream is
// used by one thread at a time.
class TStream {
 public:
  virtual ~TStream() = default;

  virtual std::int64_t GetSize();
  virtual void SetSize(std::int64_t newSize);
  // The number of bytes read (0 at the end), at most `count`.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // The number of bytes written.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // `count` bytes at `offset` of the array; raises EStreamError when that
  // part lies outside the array.
  virtual std::int64_t Read(TBytes& buffer, std::int64_t offset, std::int64_t count);
  virtual std::int64_t Write(const TBytes& buffer, std::int64_t offset, std::int64_t count);
  // The new position from the start.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

 protected:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
};

// Open modes of a file stream: one access mode, optionally or-ed with one
// share mode. fmCreate creates the file (or empties an existing one) for
// reading and writing.
namespace TFileMode {
constexpr std::uint32_t fmOpenRead = 0x0000;
constexpr std::uint32_t fmOpenWrite = 0x0001;
constexpr std::uint32_t fmOpenReadWrite = 0x0002;
// Share modes are advisory locks (flock) here: exclusive keeps out every
// other handle that asks for a share mode, deny-write every writer that asks.
constexpr std::uint32_t fmShareExclusive = 0x0010;
constexpr std::uint32_t fmShareDenyWrite = 0x0020;
constexpr std::uint32_t fmShareDenyNone = 0x0040;
constexpr std::uint32_t fmCreate = 0xFF00;
}  // namespace TFileMode

// How a file stream opens its file: open(2)'s contract (a descriptor, or -1
// with errno set). A layer above passes its own to confine where the file
// may lie.
using TFileOpener = int (*)(const std::string& fileName, int flags, unsigned rights);

// A stream over a file it opens and owns (closed when the stream goes).
// Rights are the mode bits of a created file (0: 0666 less the umask).
// The file is opened by `opener` (nullptr: open(2) on the path as it
// stands). Raises EFOpenError when the file cannot be opened, EReadError and
// EWriteError when the system refuses a read or write; a failed write puts
// the position back where the write began.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, std::uint32_t mode, std::uint32_t rights = 0,
              TFileOpener opener = nullptr);
  ~TFileStream() override;

  using TStream::Read;
  using TStream::Write;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t newSize) override;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Up to `count` bytes from `offset` (fewer only at the end), the position
  // left where it is: the one call another thread may make while the owner
  // reads, writes or copies. Raises EReadError when the system refuses.
  std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset);

  // Copies `count` bytes from the position of `source` to this stream's
  // position, both positions advancing, inside the kernel (copy_file_range)
  // so that the bytes never pass through the program; where the kernel
  // cannot copy between the two files it falls back to reads and writes.
  // Raises EReadError when the source ends before `count` bytes, EWriteError
  // when the copy fails; both positions are then put back.
  void CopyFrom(TFileStream& source, std::int64_t count);

  const std::string& FileName() const { return fileName_; }

 private:
  void CopyByBlocks(TFileStream& source, std::int64_t count);
  // Reads until `count` bytes or the end; `readOnce(to, n, done)` is one
  // system read of at most n bytes, `done` bytes into the buffer.
  template <class ReadOnce>
  std::int64_t ReadAll(void* buffer, std::int64_t count, ReadOnce&& readOnce);

  std::string fileName_;
  int fd_ = -1;
};

// A stream over a block of memory that it owns and grows as it is written.
// A seek beyond the end is allowed; a later write there fills the gap with
// zero bytes.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  using TStream::Read;
  using TStream::Write;
  std::int64_t GetSize() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t newSize) override;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  std::uint8_t* Memory() { return data_.data(); }
  const std::uint8_t* Memory() const { return data_.data(); }
  void Clear();

 private:
  TBytes data_;
  std::int64_t position_ = 0;
};

}  // namespace vexil
