#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Stream.h"

namespace vexil {

// A file stream with a write-behind buffer in memory, so that the many small
// writes of an HTTP receive reach the file as few large ones. Owns the file
// and the buffer. Written bytes wait in memory until the buffer would fill,
// or a read, size or seek request comes, or the stream goes; until then the
// file is shorter than the stream. A write as large as the buffer goes
// straight to the file. Used by one thread. File errors propagate (a failed
// flush keeps the waiting bytes); at destruction a failed flush is logged,
// since a destructor cannot raise. The file is opened by `opener` as
// TFileStream opens it.
class TMemoryFileStream : public TStream {
 public:
  static constexpr std::int64_t kMinBufSize = 65536;

  TMemoryFileStream(const std::string& fileName, std::uint32_t mode, std::int64_t bufSize,
                    TFileOpener opener = nullptr);
  TMemoryFileStream(const std::string& fileName, std::uint32_t mode, std::uint32_t rights,
                    std::int64_t bufSize, TFileOpener opener = nullptr);
  ~TMemoryFileStream() override;

  // The buffer's capacity, never below kMinBufSize (smaller values give it).
  std::int64_t BufSize() { return FBufStream.GetSize(); }
  void SetBufSize(std::int64_t value);

  using TStream::Read;
  using TStream::Write;
  std::int64_t GetSize() override;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Read(TBytes& buffer, std::int64_t offset, std::int64_t count) override;
  std::int64_t Write(const TBytes& buffer, std::int64_t offset, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // Bytes written that wait in memory.
  std::int64_t Waiting() { return FBufStream.Position(); }

 private:
  void Flush();
  void Recompute();

  TMemoryStream FBufStream;  // size: the capacity; position: bytes waiting
  std::unique_ptr<TFileStream> FFileStream;
  std::int64_t FPosition = 0;  // file position plus bytes waiting
};

}  // namespace vexil
