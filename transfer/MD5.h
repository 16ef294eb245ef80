#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "platform/Stream.h"

struct evp_md_ctx_st;

namespace vexil {

// The 16 digest bytes; A..D read them as four little-endian 32-bit words.
struct TMD5Digest {
  std::array<std::uint8_t, 16> bytes{};

  std::uint32_t A() const { return Word(0); }
  std::uint32_t B() const { return Word(1); }
  std::uint32_t C() const { return Word(2); }
  std::uint32_t D() const { return Word(3); }
  bool operator==(const TMD5Digest&) const = default;

 private:
  std::uint32_t Word(int i) const;
};

// The running state of one MD5 (RFC 1321) computation, held by OpenSSL.
// A copy continues independently from the same state.
class TMD5Context {
 public:
  TMD5Context();
  ~TMD5Context();
  TMD5Context(const TMD5Context& other);
  TMD5Context& operator=(const TMD5Context& other);

 private:
  friend void InitMD5Context(TMD5Context& context);
  friend void UpdateMD5Context(TMD5Context& context, const void* data, std::size_t length);
  friend TMD5Digest FinalMD5Context(TMD5Context& context);
  evp_md_ctx_st* ctx_;
};

// Starts a new hash in `context` (also after a FinalMD5Context).
void InitMD5Context(TMD5Context& context);
void UpdateMD5Context(TMD5Context& context, const void* data, std::size_t length);
// The digest of everything hashed since the start; the context is spent
// until it is started again.
TMD5Digest FinalMD5Context(TMD5Context& context);
// 32 upper-case hexadecimal digits, byte 0 first. Compare such a text with
// one from the service without regard to case.
std::string MD5DigestToHex(const TMD5Digest& digest);
// The MD5 of the whole stream from its start; the stream's position is put
// back afterwards, also when a read raises.
TMD5Digest MD5OfStream(TStream& stream);
// The MD5 of a file opened for reading with no other share-mode handle
// allowed; an open failure raises EFOpenError.
TMD5Digest MD5OfFile(const std::string& fileName);

// A stream that passes every read and write to a stream it borrows and
// hashes the bytes that pass, so a transfer gets the file's MD5 in the pass
// that writes it. The hash always covers the wrapped stream's bytes from 0
// to Hashed(): a seek backwards starts the hash again from byte 0 and a seek
// forwards reads back and hashes the bytes it skips (64-bit counts, so any
// file size). Used by one thread; the wrapped stream must outlive it.
// Errors of the wrapped stream propagate; a failing read-back leaves the
// wrapped stream where the seek put it. A derived stream may leave bytes to
// a second thread to hash (HashBehind): every call that reads or moves the
// hash waits for that thread first and raises its failure, after which the
// hash covers the bytes up to the last range hashed whole.
class TMD5Counter : public TStream {
 public:
  // Hashes the bytes of `stream` before its current position at once.
  // Without a stream the counter hashes what passes and counts it as size.
  explicit TMD5Counter(TStream* stream);
  ~TMD5Counter() override;

  using TStream::Read;
  using TStream::Write;
  std::int64_t GetSize() override;
  // Resizes the wrapped stream, keeping its position; the hash is unchanged.
  // A growth does not wait for the bytes hashed behind.
  void SetSize(std::int64_t newSize) override;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Read(TBytes& buffer, std::int64_t offset, std::int64_t count) override;
  std::int64_t Write(const TBytes& buffer, std::int64_t offset, std::int64_t count) override;
  // A seek to where the hash behind will end does not wait for it.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // The digest of the bytes hashed so far; hashing may go on after it.
  TMD5Digest Digest() const;
  // The state of the hash so far, for another counter to go on from.
  TMD5Context Context() const;
  // Takes `context` as the hash of the wrapped stream's first `hashed`
  // bytes, made over those same bytes elsewhere (the caller vouches for
  // them, they are not read), and moves the wrapped stream to `hashed`;
  // what follows is hashed from there as a seek or SeekToEndBehind hashes.
  void ResumeFrom(const TMD5Context& context, std::int64_t hashed);
  std::string MD5() const { return MD5DigestToHex(Digest()); }
  std::int64_t Hashed() const;

 protected:
  // For a derived stream that opens the wrapped stream itself.
  void Attach(TStream* stream);
  // Hashes `count` bytes of `file` from `from` on, which follow the bytes
  // hashed so far (or still hashed behind), in a second thread that reads
  // them at their offsets while the caller goes on. `file` must stay open
  // and keep those bytes until the thread ends (WaitBehind).
  void HashBehind(TFileStream& file, std::int64_t from, std::int64_t count);
  // Waits for the hash behind without raising its failure; for a
  // destructor.
  void WaitBehind() const noexcept;

 private:
  void Hash(const void* data, std::int64_t n);
  void CatchUp(std::int64_t target);
  // Waits for the hash behind and raises its failure.
  void Settle() const;

  TStream* FStream = nullptr;
  TMD5Context FContext;
  std::int64_t FPosition = -1;  // -1: not yet in step with the stream
  // The second thread of HashBehind, which owns FContext and FPosition
  // until it ends, and where the hash stands once it has.
  mutable std::future<void> FBehind;
  std::int64_t FBehindEnd = -1;
};

// A TMD5Counter over a file that it opens (TFileStream) and owns.
class TMD5FileStream : public TMD5Counter {
 public:
  // The file is opened by `opener` as TFileStream opens it.
  TMD5FileStream(const std::string& fileName, std::uint32_t mode, std::uint32_t rights = 0,
                 TFileOpener opener = nullptr);
  ~TMD5FileStream() override;

  // Copies `count` bytes of `source` from its position to this stream's
  // position inside the kernel (TFileStream::CopyFrom) and leaves their
  // hash to a second thread that reads them back from this file while the
  // caller goes on (HashBehind): the copy never passes through the program,
  // the hash reads each byte once, and the copies of several ranges, with
  // whatever the caller does between them, take no longer than the hash of
  // them all. Both positions advance by `count`. A source that ends too
  // soon raises EReadError; a failed copy leaves the hash and both
  // positions as they were (bytes already written past the position stay
  // in the file). A failed read-back is raised by the next call that reads
  // the hash (Digest, MD5, Hashed) or moves it.
  void CopyFrom(TFileStream& source, std::int64_t count);
  // Moves to the end of the file, as Seek does, but leaves the hash of the
  // bytes it passes to the thread behind, as CopyFrom leaves what it
  // copies: the copies that follow begin at once. The new position.
  std::int64_t SeekToEndBehind();

 private:
  std::unique_ptr<TFileStream> FFileStream;
};

}  // namespace vexil
