/*
 * Collects small writes in a memory buffer and passes them to the file in larger blocks. Reads,
 * size requests and real seeks flush first, so they work on a file that holds everything written.
 * FPosition is recomputed after each operation, which lets a plain position request be answered
 * without touching the file.
 */
#include "transfer/CollectStream.h"

#include <algorithm>
#include <exception>

#include "platform/PlatformLog.h"

namespace vexil {

TMemoryFileStream::TMemoryFileStream(const std::string& fileName, std::uint32_t mode,
                                     std::int64_t bufSize, TFileOpener opener)
    : TMemoryFileStream(fileName, mode, 0, bufSize, opener) {}

TMemoryFileStream::TMemoryFileStream(const std::string& fileName, std::uint32_t mode,
                                     std::uint32_t rights, std::int64_t bufSize, TFileOpener opener)
    : FFileStream(std::make_unique<TFileStream>(fileName, mode, rights, opener)) {
  SetBufSize(bufSize);
}

TMemoryFileStream::~TMemoryFileStream() {
  try {
    Flush();
  } catch (const std::exception& e) {
    PlatformLog("TMemoryFileStream.Destroy", e.what());
  }
}

void TMemoryFileStream::SetBufSize(std::int64_t value) {
  // A smaller buffer must not cut off bytes that still wait.
  Flush();
  FBufStream.SetSize(std::max(value, kMinBufSize));
}

void TMemoryFileStream::Flush() {
  // The buffer's position is the number of waiting bytes, and they start at the beginning of its
  // memory. It goes back to 0 only after the file took them all.
  const std::int64_t waiting = FBufStream.Position();
  if (waiting <= 0) return;
  if (FFileStream->Write(FBufStream.Memory(), waiting) == waiting) {
    FBufStream.SetPosition(0);
    Recompute();
  }
}

void TMemoryFileStream::Recompute() {
  FPosition = FFileStream->Position() + FBufStream.Position();
}

std::int64_t TMemoryFileStream::GetSize() {
  Flush();
  return FFileStream->GetSize();
}

std::int64_t TMemoryFileStream::Read(void* buffer, std::int64_t count) {
  Flush();
  const std::int64_t n = FFileStream->Read(buffer, count);
  Recompute();
  return n;
}

std::int64_t TMemoryFileStream::Read(TBytes& buffer, std::int64_t offset, std::int64_t count) {
  Flush();
  const std::int64_t n = FFileStream->Read(buffer, offset, count);
  Recompute();
  return n;
}

std::int64_t TMemoryFileStream::Write(const void* buffer, std::int64_t count) {
  const std::int64_t capacity = BufSize();
  // With a capacity of 65536 and 60000 bytes waiting, a write of 6000 flushes first and then waits
  // in the emptied buffer. A write of 65536 or more skips the buffer.
  if (Waiting() + count >= capacity) Flush();
  std::int64_t n = 0;
  if (count < capacity) {
    n = FBufStream.Write(buffer, count);
  } else {
    Flush();
    n = FFileStream->Write(buffer, count);
  }
  Recompute();
  return n;
}

std::int64_t TMemoryFileStream::Write(const TBytes& buffer, std::int64_t offset,
                                      std::int64_t count) {
  if (offset == 0) return TStream::Write(buffer, offset, count);
  // A write from an offset goes past the buffer, so the waiting bytes must reach the file before
  // it to keep their order.
  Flush();
  const std::int64_t n = FFileStream->Write(buffer, offset, count);
  Recompute();
  return n;
}

std::int64_t TMemoryFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // The platform's way of asking for the position; it must not cost a flush.
  if (offset == 0 && origin == TSeekOrigin::soCurrent) return FPosition;
  Flush();
  const std::int64_t result = FFileStream->Seek(offset, origin);
  Recompute();
  return result;
}

}  // namespace vexil
