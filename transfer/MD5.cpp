#include "transfer/MD5.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace vexil {
namespace {

constexpr std::int64_t kStreamChunk = 4096;    // reads of MD5OfStream
constexpr std::int64_t kCatchUpChunk = 61440;  // reads of a counter's catch-up
// Reads of a copy's hash, and how many of them its reader keeps ready.
constexpr std::int64_t kHashBlock = 512 << 10;
constexpr std::size_t kHashBlocksAhead = 4;

// Puts a stream's position back when the scope ends, also on an exception.
class TPositionKeeper {
 public:
  explicit TPositionKeeper(TStream& stream) : stream_(stream), position_(stream.Position()) {}
  ~TPositionKeeper() {
    try {
      stream_.SetPosition(position_);
    } catch (...) {
      // An exception is on its way already, or the stream refuses every
      // seek; neither is made worse by staying silent here.
    }
  }
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;
  std::int64_t Position() const { return position_; }

 private:
  TStream& stream_;
  std::int64_t position_;
};

// Hashes `count` bytes of `file` from `from` on into `context`. A reader
// thread keeps a few blocks read ahead, so the hash runs from blocks already
// in memory instead of waiting for each read's copy out of the page cache
// (a tenth of the hash's time, measured). A short file or a failed read
// raises; `context` then holds part of the bytes.
void HashFileRange(TFileStream& file, std::int64_t from, std::int64_t count, TMD5Context& context) {
  if (count <= 0) return;
  const std::int64_t blockSize = std::min(count, kHashBlock);
  const std::int64_t blocks = (count + blockSize - 1) / blockSize;
  std::array<std::vector<std::uint8_t>, kHashBlocksAhead> ring;
  for (auto& block : ring) block.resize(static_cast<std::size_t>(blockSize));
  const auto sizeOf = [&](std::int64_t k) { return std::min(blockSize, count - k * blockSize); };
  std::mutex lock;
  std::condition_variable changed;
  std::int64_t read = 0;    // blocks in the ring, counted from the first
  std::int64_t hashed = 0;  // blocks hashed
  bool stop = false;        // the hash has ended, also by a failure
  std::exception_ptr failure;
  std::thread reader([&] {
    try {
      for (std::int64_t k = 0; k < blocks; ++k) {
        {
          std::unique_lock wait(lock);
          changed.wait(wait, [&] {
            return stop || k - hashed < static_cast<std::int64_t>(kHashBlocksAhead);
          });
          if (stop) return;
        }
        const std::int64_t n =
            file.ReadAt(ring[k % kHashBlocksAhead].data(), sizeOf(k), from + k * blockSize);
        if (n != sizeOf(k))
          throw EReadError("Stream read error: the file ends before the bytes to hash");
        std::lock_guard hold(lock);
        ++read;
        changed.notify_all();
      }
    } catch (...) {
      std::lock_guard hold(lock);
      failure = std::current_exception();
      changed.notify_all();
    }
  });
  const auto end = [&] {
    {
      std::lock_guard hold(lock);
      stop = true;
      changed.notify_all();
    }
    reader.join();
  };
  try {
    for (std::int64_t k = 0; k < blocks; ++k) {
      {
        std::unique_lock wait(lock);
        changed.wait(wait, [&] { return read > k || failure; });
        if (read <= k) std::rethrow_exception(failure);
      }
      UpdateMD5Context(context, ring[k % kHashBlocksAhead].data(),
                       static_cast<std::size_t>(sizeOf(k)));
      std::lock_guard hold(lock);
      ++hashed;
      changed.notify_all();
    }
  } catch (...) {
    end();
    throw;
  }
  end();
}

}  // namespace

std::uint32_t TMD5Digest::Word(int i) const {
  const auto* b = bytes.data() + 4 * i;
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

TMD5Context::TMD5Context() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr) throw std::bad_alloc();
  InitMD5Context(*this);
}

TMD5Context::~TMD5Context() {
  EVP_MD_CTX_free(ctx_);
}

TMD5Context::TMD5Context(const TMD5Context& other) : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr) throw std::bad_alloc();
  EVP_MD_CTX_copy_ex(ctx_, other.ctx_);
}

TMD5Context& TMD5Context::operator=(const TMD5Context& other) {
  if (this != &other) EVP_MD_CTX_copy_ex(ctx_, other.ctx_);
  return *this;
}

void InitMD5Context(TMD5Context& context) {
  EVP_DigestInit_ex(context.ctx_, EVP_md5(), nullptr);
}

void UpdateMD5Context(TMD5Context& context, const void* data, std::size_t length) {
  if (length > 0) EVP_DigestUpdate(context.ctx_, data, length);
}

TMD5Digest FinalMD5Context(TMD5Context& context) {
  TMD5Digest digest;
  unsigned length = 0;
  EVP_DigestFinal_ex(context.ctx_, digest.bytes.data(), &length);
  return digest;
}

std::string MD5DigestToHex(const TMD5Digest& digest) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(32);
  for (const std::uint8_t b : digest.bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

TMD5Digest MD5OfStream(TStream& stream) {
  TPositionKeeper keeper(stream);
  const std::int64_t size = stream.GetSize();
  stream.SetPosition(0);
  TMD5Context context;
  std::vector<std::uint8_t> buffer(kStreamChunk);
  std::int64_t total = 0;
  while (total != size) {
    const std::int64_t got = stream.Read(buffer.data(), kStreamChunk);
    if (got <= 0) break;
    UpdateMD5Context(context, buffer.data(), static_cast<std::size_t>(got));
    total += got;
  }
  return FinalMD5Context(context);
}

TMD5Digest MD5OfFile(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead | TFileMode::fmShareExclusive);
  return MD5OfStream(file);
}

TMD5Counter::TMD5Counter(TStream* stream) {
  if (stream != nullptr) {
    Attach(stream);
  } else {
    FPosition = 0;
  }
}

TMD5Counter::~TMD5Counter() {
  WaitBehind();
}

void TMD5Counter::Attach(TStream* stream) {
  FStream = stream;
  FPosition = -1;
  Seek(stream->Position(), TSeekOrigin::soBeginning);
}

std::int64_t TMD5Counter::GetSize() {
  return FStream != nullptr ? FStream->GetSize() : FPosition;
}

void TMD5Counter::SetSize(std::int64_t newSize) {
  if (FStream == nullptr) return;
  // A cut must not take bytes that the thread behind is still to read.
  if (newSize < FBehindEnd) Settle();
  TPositionKeeper keeper(*FStream);
  FStream->SetSize(newSize);
}

void TMD5Counter::Hash(const void* data, std::int64_t n) {
  if (n <= 0) return;
  UpdateMD5Context(FContext, data, static_cast<std::size_t>(n));
  FPosition += n;
}

std::int64_t TMD5Counter::Read(void* buffer, std::int64_t count) {
  Settle();
  const std::int64_t n = FStream != nullptr ? FStream->Read(buffer, count) : count;
  Hash(buffer, n);
  return n;
}

std::int64_t TMD5Counter::Write(const void* buffer, std::int64_t count) {
  Settle();
  const std::int64_t n = FStream != nullptr ? FStream->Write(buffer, count) : count;
  Hash(buffer, n);
  return n;
}

std::int64_t TMD5Counter::Read(TBytes& buffer, std::int64_t offset, std::int64_t count) {
  Settle();
  const std::int64_t n = FStream != nullptr ? FStream->Read(buffer, offset, count) : count;
  Hash(buffer.data() + offset, n);
  return n;
}

std::int64_t TMD5Counter::Write(const TBytes& buffer, std::int64_t offset, std::int64_t count) {
  Settle();
  const std::int64_t n = FStream != nullptr ? FStream->Write(buffer, offset, count) : count;
  Hash(buffer.data() + offset, n);
  return n;
}

std::int64_t TMD5Counter::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (FStream == nullptr) return FPosition;
  const std::int64_t result = FStream->Seek(offset, origin);
  const std::int64_t target = FStream->Position();
  if (FBehind.valid() && target == FBehindEnd) return result;
  Settle();
  if (target == FPosition) return result;
  if (target < FPosition || FPosition == -1) {
    FPosition = 0;
    InitMD5Context(FContext);
  }
  if (target > FPosition) CatchUp(target);
  return result;
}

// Hashes the wrapped stream's bytes from FPosition up to `target`.
void TMD5Counter::CatchUp(std::int64_t target) {
  TPositionKeeper keeper(*FStream);
  FStream->SetPosition(FPosition);
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min(target - FPosition, kCatchUpChunk)));
  while (FPosition < target) {
    const std::int64_t want = std::min<std::int64_t>(target - FPosition, kCatchUpChunk);
    const std::int64_t got = FStream->Read(buffer.data(), want);
    // A target past the end has no bytes to hash; the hash stays valid up
    // to what was read.
    if (got <= 0) throw EReadError("Stream read error: the stream ends before the seek position");
    Hash(buffer.data(), got);
  }
}

void TMD5Counter::HashBehind(TFileStream& file, std::int64_t from, std::int64_t count) {
  std::future<void> before = std::move(FBehind);
  FBehind = std::async(std::launch::async,
                       [this, &file, from, count, before = std::move(before)]() mutable {
                         if (before.valid()) before.get();
                         // Hashed into a copy: a failed read leaves the hash as it was.
                         TMD5Context context = FContext;
                         HashFileRange(file, from, count, context);
                         FContext = context;
                         FPosition = from + count;
                       });
  FBehindEnd = from + count;
}

void TMD5Counter::WaitBehind() const noexcept {
  if (FBehind.valid()) FBehind.wait();
}

void TMD5Counter::Settle() const {
  if (!FBehind.valid()) return;
  std::future<void> behind = std::move(FBehind);
  behind.get();
}

std::int64_t TMD5Counter::Hashed() const {
  Settle();
  return FPosition;
}

TMD5Digest TMD5Counter::Digest() const {
  Settle();
  TMD5Context copy(FContext);
  return FinalMD5Context(copy);
}

TMD5Context TMD5Counter::Context() const {
  Settle();
  return FContext;
}

void TMD5Counter::ResumeFrom(const TMD5Context& context, std::int64_t hashed) {
  Settle();
  // In step, as every other call leaves the hash and the stream.
  if (FStream != nullptr) FStream->SetPosition(hashed);
  FContext = context;
  FPosition = hashed;
}

TMD5FileStream::TMD5FileStream(const std::string& fileName, std::uint32_t mode,
                               std::uint32_t rights, TFileOpener opener)
    : TMD5Counter(nullptr),
      FFileStream(std::make_unique<TFileStream>(fileName, mode, rights, opener)) {
  Attach(FFileStream.get());
}

TMD5FileStream::~TMD5FileStream() {
  // The thread behind reads the file that goes with the members.
  WaitBehind();
}

void TMD5FileStream::CopyFrom(TFileStream& source, std::int64_t count) {
  if (count <= 0) return;
  // In step with the file, or with where the hash behind will end.
  Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t to = FFileStream->Position();
  FFileStream->CopyFrom(source, count);
  HashBehind(*FFileStream, to, count);
}

std::int64_t TMD5FileStream::SeekToEndBehind() {
  const std::int64_t hashed = Hashed();
  const std::int64_t end = FFileStream->Seek(0, TSeekOrigin::soEnd);
  // A file cut below the hash starts it again, as a seek does.
  if (end < hashed) return Seek(0, TSeekOrigin::soEnd);
  if (end > hashed) HashBehind(*FFileStream, hashed, end - hashed);
  return end;
}

}  // namespace vexil
