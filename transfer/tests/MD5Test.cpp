/*
 * Checks three layers of MD5 code: the plain routines, a counter that wraps a stream and hashes
 * whatever is read, written or sought over through it, and a file stream that also copies from
 * other files and can hash behind the caller. Expected digests are the literal RFC values or come
 * from OpenSSL over a string that mirrors the bytes from the start up to the stream's position.
 * That is the rule most tests press on: the hash covers exactly the bytes before the position, and
 * a failure leaves it valid for the bytes it had reached.
 */
#include "transfer/MD5.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

using namespace TFileMode;

// The reference: OpenSSL's one-shot digest, in the upper-case text form.
std::string ReferenceMD5(const std::string& bytes) {
  // The text form comes from the same MD5DigestToHex the tests use on their results; that function
  // is itself held to the literal RFC digests below.
  TMD5Digest digest;
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.bytes.data(), &length, EVP_md5(), nullptr);
  return MD5DigestToHex(digest);
}

// Byte i is i * 7 + i / 251, cut to 8 bits. The second term shifts the sequence every 251 bytes:
// byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF = 1. With the first term alone the data would
// repeat every 256 bytes, and a block hashed twice or in the wrong order could give the same
// digest.
std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// ASSERT_EQ leaves only this helper when a write falls short; the calling test is marked failed
// but goes on.
void Put(TStream& stream, const std::string& bytes) {
  ASSERT_EQ(stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size())),
            static_cast<std::int64_t>(bytes.size()));
}

// Later tests take entry 2 of the table, "abc", as their known digest, so new entries belong after
// it.
struct Vector {
  const char* input;
  const char* md5;
};

// RFC 1321, appendix A.5.
constexpr Vector kRfc1321[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

class MD5Test : public test::SandboxTest {
 protected:
  std::string Path(const char* name) { return (sandbox.Root() / name).string(); }
};

TEST_F(MD5Test, RoutinesStreamsAndFilesGiveTheRfc1321DigestsInUpperCase) {
  for (const Vector& v : kRfc1321) {
    SCOPED_TRACE(v.input);
    TMD5Context context;
    InitMD5Context(context);
    // In two parts, so the block buffer between updates is used.
    const std::size_t half = std::strlen(v.input) / 2;
    // For "a" the half is 0, which makes the first update an empty one. The 80 digits are split 40
    // and 40, so the second update crosses the 64-byte block boundary with bytes already waiting
    // in the buffer.
    UpdateMD5Context(context, v.input, half);
    UpdateMD5Context(context, v.input + half, std::strlen(v.input) - half);
    EXPECT_EQ(MD5DigestToHex(FinalMD5Context(context)), v.md5);

    TMemoryStream memory;
    Put(memory, v.input);
    EXPECT_EQ(MD5DigestToHex(MD5OfStream(memory)), v.md5);
    const std::string file = sandbox.WriteFile("v.txt", v.input).string();
    EXPECT_EQ(MD5DigestToHex(MD5OfFile(file)), v.md5);
  }
}

TEST_F(MD5Test, DigestWordsAreLittleEndian) {
  TMD5Context context;
  // There is no InitMD5Context before this, so a newly made context must already be in its
  // starting state.
  const TMD5Digest empty = FinalMD5Context(context);  // D41D8CD9 8F00B204 ...
  // The first four digest bytes D4 1D 8C D9 read as a little-endian word are 0xD98C1DD4.
  EXPECT_EQ(empty.A(), 0xD98C1DD4u);
  EXPECT_EQ(empty.B(), 0x04B2008Fu);
  EXPECT_EQ(empty.D(), 0x7E42F8ECu);
}

TEST_F(MD5Test, MD5OfStreamHashesFromTheStartAndPutsThePositionBack) {
  const std::string bytes = Pattern(10000);  // more than one read of 4,096
  TMemoryStream memory;
  Put(memory, bytes);
  // A position that is neither start nor end tells hashing from the start apart from hashing from
  // here, and a restored position from one left at the end.
  memory.SetPosition(1234);
  EXPECT_EQ(MD5DigestToHex(MD5OfStream(memory)), ReferenceMD5(bytes));
  EXPECT_EQ(memory.Position(), 1234);
}

TEST_F(MD5Test, MD5OfFileNeedsTheFileAndNoOtherShareModeHolder) {
  EXPECT_THROW(MD5OfFile(Path("missing.bin")), EFOpenError);
  const std::string file = sandbox.WriteFile("held.bin", "data").string();
  // The exclusive holder stays open until the end of the test, so the open inside MD5OfFile is
  // refused although the file exists.
  TFileStream holder(file, fmOpenReadWrite | fmShareExclusive);
  EXPECT_THROW(MD5OfFile(file), EFOpenError);
}

TEST_F(MD5Test, CounterOnAPositionedStreamStartsWithTheBytesBeforeIt) {
  const std::string bytes = Pattern(200000);  // a catch-up of several chunks
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{61440}, bytes.size()}) {
    SCOPED_TRACE(n);
    TMemoryStream memory;
    Put(memory, bytes);
    memory.SetPosition(static_cast<std::int64_t>(n));
    // The counter is made with the stream already at n, so the first n bytes have to be read and
    // hashed before the digest is right.
    TMD5Counter counter(&memory);
    EXPECT_EQ(counter.MD5(), ReferenceMD5(bytes.substr(0, n)));
    EXPECT_EQ(memory.Position(), static_cast<std::int64_t>(n)) << "the catch-up puts it back";
    // Overwrites bytes n to n + 3 in place, or extends the stream when n is its full size. With n
    // = 61440 the digest then covers 61444 bytes, and the old bytes after them do not count.
    Put(counter, "tail");
    std::string all = bytes.substr(0, n) + "tail";
    if (n + 4 < bytes.size()) all += bytes.substr(n + 4);  // overwritten in place
    EXPECT_EQ(counter.MD5(), ReferenceMD5(all.substr(0, n + 4)));
    EXPECT_EQ(counter.Hashed(), static_cast<std::int64_t>(n + 4));
  }
}

TEST_F(MD5Test, CounterSeeksBackByRehashingAndForwardByHashingTheSkippedBytes) {
  const std::string bytes = Pattern(5000);
  TMemoryStream memory;
  TMD5Counter counter(&memory);
  Put(counter, bytes);
  EXPECT_EQ(counter.MD5(), ReferenceMD5(bytes));

  // MD5 cannot be run backwards, so going from 5000 to 1000 means starting again and hashing the
  // first 1000 bytes anew.
  EXPECT_EQ(counter.Seek(1000, TSeekOrigin::soBeginning), 1000);
  Put(counter, "new");
  EXPECT_EQ(counter.MD5(), ReferenceMD5(bytes.substr(0, 1000) + "new"));

  // From position 1003 to 5000 - 10 = 4990 the counter moves forward: the 3987 bytes in between
  // are read from the stream and added to the hash.
  EXPECT_EQ(counter.Seek(-10, TSeekOrigin::soEnd), 4990);
  std::string stored = bytes;
  stored.replace(1000, 3, "new");
  EXPECT_EQ(counter.MD5(), ReferenceMD5(stored.substr(0, 4990)));
  EXPECT_EQ(counter.Seek(0, TSeekOrigin::soCurrent), 4990) << "a seek to where it is costs nothing";
}

// Finishing an MD5 adds padding to the state. Taking the digest must therefore work on a copy, or
// the second call and the bytes written later would give another result.
TEST_F(MD5Test, DigestMayBeTakenAgainWhileHashingGoesOn) {
  TMemoryStream memory;
  TMD5Counter counter(&memory);
  Put(counter, "abc");
  EXPECT_EQ(counter.MD5(), kRfc1321[2].md5);
  EXPECT_EQ(counter.MD5(), kRfc1321[2].md5);
  Put(counter, "defghijklmnopqrstuvwxyz");
  EXPECT_EQ(counter.MD5(), ReferenceMD5("abcdefghijklmnopqrstuvwxyz"));
}

TEST_F(MD5Test, ArrayFormsHashTheBytesAtTheOffsetThatReachTheStream) {
  TMemoryStream memory;
  TMD5Counter counter(&memory);
  const TBytes bytes{'x', 'x', 'a', 'b', 'c', 'y'};
  // Offset 2 and count 3 pick 'a', 'b', 'c'; the bytes around them must reach neither the stream
  // nor the hash.
  EXPECT_EQ(counter.Write(bytes, 2, 3), 3);
  EXPECT_EQ(counter.MD5(), kRfc1321[2].md5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.Memory()), 3), "abc");

  // Has to come before the reader is made: at position 3 the reader would count "abc" as bytes
  // already passed.
  memory.SetPosition(0);
  TMD5Counter reader(&memory);
  TBytes into(5, 0);
  // Four bytes are asked for and three arrive; the hash must go by the number read, not by the
  // number wanted.
  EXPECT_EQ(reader.Read(into, 1, 4), 3) << "only three bytes are there";
  EXPECT_EQ(reader.MD5(), kRfc1321[2].md5);
}

TEST_F(MD5Test, ReadsThroughTheCounterAreHashedToo) {
  const std::string bytes = Pattern(3000);
  TMemoryStream memory;
  Put(memory, bytes);
  memory.SetPosition(0);
  TMD5Counter counter(&memory);
  std::string into(3000, '\0');
  // The count is larger than the buffer, which works here because the stream ends after 3000 bytes
  // and no more are written into it.
  EXPECT_EQ(counter.Read(into.data(), 5000), 3000);
  EXPECT_EQ(counter.MD5(), ReferenceMD5(bytes));
}

TEST_F(MD5Test, ResizingThroughTheCounterKeepsPositionAndHash) {
  TMemoryStream memory;
  TMD5Counter counter(&memory);
  Put(counter, "abc");
  // Growing from 3 to 100 bytes adds 97 bytes beyond the position; they stay out of the hash.
  counter.SetSize(100);
  EXPECT_EQ(counter.GetSize(), 100);
  EXPECT_EQ(memory.Position(), 3);
  EXPECT_EQ(counter.MD5(), kRfc1321[2].md5);
}

TEST_F(MD5Test, FailedCatchUpReadIsRaisedAndThePositionRestored) {
  const std::string file = sandbox.WriteFile("w.bin", Pattern(500)).string();
  {
    TFileStream writeOnly(file, fmOpenWrite);
    TMD5Counter counter(&writeOnly);
    // Seeking forward to 100 means reading bytes 0 to 99, which a file opened only for writing
    // refuses. The position still ends where the caller asked.
    EXPECT_THROW(counter.Seek(100, TSeekOrigin::soBeginning), EReadError);
    EXPECT_EQ(writeOnly.Position(), 100);
  }
  TMemoryStream memory;
  Put(memory, "abc");
  TMD5Counter counter(&memory);
  // The stream holds 3 bytes, so bytes 3 to 9 cannot be read. Position and hash part here: the
  // stream stands at 10 while the hash stays at 3 bytes and can still be asked for.
  EXPECT_THROW(counter.Seek(10, TSeekOrigin::soBeginning), EReadError) << "nothing to hash there";
  EXPECT_EQ(memory.Position(), 10);
  EXPECT_EQ(counter.Hashed(), 3) << "the hash stays valid as far as it got";
  EXPECT_EQ(counter.MD5(), kRfc1321[2].md5);
}

// Zero bytes of any length without storage, for gaps beyond 32-bit counts.
class ZeroStream : public TStream {
 public:
  explicit ZeroStream(std::int64_t size) : size_(size) {}
  using TStream::Read;
  using TStream::Write;
  std::int64_t GetSize() override { return size_; }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // Past the end the difference is negative and becomes 0, so a read there gives no bytes; near
    // the end the read is short. The count must not be negative, as clamp needs its lower bound
    // not above the upper one.
    const std::int64_t n = std::clamp<std::int64_t>(size_ - position_, 0, count);
    std::memset(buffer, 0, static_cast<std::size_t>(n));
    position_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { throw EWriteError("read only"); }
  // The target is not checked against the size, so the position may lie beyond the end.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    position_ = (origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? position_
                                                    : size_) +
                offset;
    return position_;
  }

 private:
  std::int64_t size_;
  std::int64_t position_ = 0;
};

TEST_F(MD5Test, CatchUpBeyondTwoGibibytesHashesEveryByte) {
  // 2147487744 bytes, 4097 more than a signed 32-bit count can hold, so a length cut to 32 bits
  // anywhere on the way would show. The expected digest is a literal because ReferenceMD5 would
  // need all these bytes in memory.
  const std::int64_t size = (std::int64_t{1} << 31) + 4096;
  ZeroStream zeros(size);
  TMD5Counter counter(&zeros);
  EXPECT_EQ(counter.Seek(0, TSeekOrigin::soEnd), size);
  EXPECT_EQ(counter.Hashed(), size);

  // md5sum of that many zero bytes.
  EXPECT_EQ(counter.MD5(), "91E157C7E944D12879069EDAD019AD5E");
}

TEST_F(MD5Test, FileStreamHashesAnExistingFileSoughtToItsEndAndWhatFollows) {
  const std::string start = Pattern(70000);
  const std::string file = sandbox.WriteFile("join.tmp", start).string();
  {
    // Opened for reading as well as writing, since the seek to the end has to read the bytes
    // already there.
    TMD5FileStream join(file, fmOpenReadWrite | fmShareExclusive);
    EXPECT_EQ(join.MD5(), ReferenceMD5("")) << "a newly opened file stands at 0";
    EXPECT_EQ(join.Seek(0, TSeekOrigin::soEnd), 70000);
    Put(join, "more");
    EXPECT_EQ(join.MD5(), ReferenceMD5(start + "more"));
    EXPECT_THROW(TFileStream(file, fmOpenRead | fmShareDenyWrite), EFOpenError) << "no sharing";
  }
  // Only possible after the block above has closed the exclusive stream.
  EXPECT_EQ(MD5DigestToHex(MD5OfFile(file)), ReferenceMD5(start + "more"));
  EXPECT_THROW(TMD5FileStream(Path("none/x.tmp"), fmCreate), EFOpenError);
}

TEST_F(MD5Test, FileStreamCopyFromAnotherFileHashesWhatTheCopyWrote) {
  const std::string start = Pattern(1000);
  const std::string part = Pattern(200000);
  const std::string file = sandbox.WriteFile("join.tmp", start).string();
  const std::string source = sandbox.WriteFile("part.seg", "skip" + part).string();
  {
    TMD5FileStream join(file, fmOpenReadWrite | fmShareExclusive);
    join.Seek(0, TSeekOrigin::soEnd);
    TFileStream from(source, fmOpenRead | fmShareDenyWrite);
    // Starts behind the four bytes "skip", so a copy that went back to the start of the source
    // would give another digest.
    from.SetPosition(4);
    join.CopyFrom(from, static_cast<std::int64_t>(part.size()));
    EXPECT_EQ(join.MD5(), ReferenceMD5(start + part));
    EXPECT_EQ(join.Position(), static_cast<std::int64_t>(start.size() + part.size()));
    // Reads the joined file back through the same stream, which also shows that the copied bytes
    // are in the file. MD5OfStream puts the position back to the end, where the next copy has to
    // begin.
    EXPECT_EQ(MD5DigestToHex(MD5OfStream(join)), ReferenceMD5(start + part));

    from.SetPosition(4);
    EXPECT_THROW(join.CopyFrom(from, static_cast<std::int64_t>(part.size()) + 1), EReadError)
        << "the source ends before the count";
    EXPECT_EQ(join.MD5(), ReferenceMD5(start + part)) << "a failed copy hashes nothing";
    EXPECT_EQ(join.Position(), static_cast<std::int64_t>(start.size() + part.size()));
  }
}

// Copies over several blocks, the last one short or whole, and sources that
// end in the first or a later block: the file holds the bytes, the hash
// covers them, and a failure leaves hash and positions as they were.
TEST_F(MD5Test, FileStreamCopyFromHashesEveryBlockOnceAndAFailureKeepsTheHash) {
  // 4194304 bytes. The cases lie at and just beyond multiples of this size; 2 * kBlock + 17 is
  // 8388625.
  constexpr std::size_t kBlock = 4 << 20;
  struct Case {
    std::size_t sourceSize, count;
  };
  const Case cases[] = {
      {1, 1},
      {kBlock, kBlock},
      {kBlock + 1, kBlock + 1},
      {2 * kBlock + 17, 2 * kBlock + 17},
      {2 * kBlock + 17, kBlock + 3},       // the rest of the source stays unread
      {100, 101},                          // ends in the first block
      {2 * kBlock + 17, 2 * kBlock + 18},  // ends in the last block
  };
  const std::string start = Pattern(333);
  // Five bytes more than the largest source, because each source file begins with a five-byte
  // prefix that the copy must leave out.
  const std::string all = Pattern(2 * kBlock + 17 + 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceSize) + " bytes, copying " + std::to_string(c.count));
    const std::string file = sandbox.WriteFile("join.tmp", start).string();
    const std::string part = all.substr(5, c.sourceSize);
    const std::string source = sandbox.WriteFile("part.seg", all.substr(0, 5) + part).string();
    // The last two cases ask for one byte more than the source has after its prefix, so their copy
    // must fail.
    const bool fits = c.count <= c.sourceSize;
    {
      TMD5FileStream join(file, fmOpenReadWrite | fmShareExclusive);
      join.Seek(0, TSeekOrigin::soEnd);
      TFileStream from(source, fmOpenRead | fmShareDenyWrite);
      from.SetPosition(5);
      const auto count = static_cast<std::int64_t>(c.count);
      if (fits) {
        join.CopyFrom(from, count);
        EXPECT_EQ(join.MD5(), ReferenceMD5(start + part.substr(0, c.count)));
        EXPECT_EQ(join.Position(), static_cast<std::int64_t>(start.size() + c.count));
        EXPECT_EQ(from.Position(), static_cast<std::int64_t>(5 + c.count));
      } else {
        EXPECT_THROW(join.CopyFrom(from, count), EReadError);
        EXPECT_EQ(join.MD5(), ReferenceMD5(start)) << "a failed copy hashes nothing";
        // Back at 333, where the failed copy began, and the source back at 5, so the caller could
        // try again from the same state.
        EXPECT_EQ(join.Position(), static_cast<std::int64_t>(start.size()));
        EXPECT_EQ(from.Position(), 5);
      }
    }
    // After a failed copy only hash and positions are checked; what the file holds beyond its old
    // end is left open.
    if (fits) {
      EXPECT_EQ(MD5DigestToHex(MD5OfFile(file)), ReferenceMD5(start + part.substr(0, c.count)));
    }
  }
}

// The join's way: the bytes already in the file hashed on the way to its
// end (by a seek, or behind), each range then copied where the file ends
// after the file has grown to take it, the hashes of the earlier ranges
// still going on behind; the hash covers every byte once, in order.
TEST_F(MD5Test, FileStreamCopiesRangesAfterEachOtherWhileTheirHashesGoOnBehind) {
  const std::string start = Pattern(777);
  const std::string all = Pattern(3 * (1 << 20) + 1000);
  // The ranges are 1, 1048580, 1048571 and 1049576 bytes long. After the 777 bytes of the start,
  // none of them begins at a multiple of the 64-byte MD5 block, so every range goes on in the
  // middle of one.
  const std::size_t cuts[] = {0, 1, (1 << 20) + 5, 2 * (1 << 20), all.size()};
  for (const bool startBehind : {false, true}) {
    SCOPED_TRACE(startBehind ? "start hashed behind" : "start hashed by the seek");
    const std::string file = sandbox.WriteFile("join.tmp", start).string();
    {
      TMD5FileStream join(file, fmOpenReadWrite | fmShareExclusive);
      // Both ways return the end of the file, 777, at once or with the hash of those bytes still
      // under way.
      std::int64_t joined = startBehind ? join.SeekToEndBehind() : join.Seek(0, TSeekOrigin::soEnd);
      EXPECT_EQ(joined, static_cast<std::int64_t>(start.size()));
      for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        const std::string part = all.substr(cuts[i], cuts[i + 1] - cuts[i]);
        const std::string source = sandbox.WriteFile("part.seg", part).string();
        // The source is closed and its file written anew in each round while earlier hashes may
        // still be going on. They can depend only on the joined file, which is read back for
        // hashing.
        TFileStream from(source, fmOpenRead | fmShareDenyWrite);
        const auto length = static_cast<std::int64_t>(part.size());
        // The file grows before the copy, so its end is no longer where the next byte goes; the
        // seek below has to name the old end and not soEnd.
        join.SetSize(joined + length);
        join.Seek(joined, TSeekOrigin::soBeginning);
        join.CopyFrom(from, length);
        joined += length;
        EXPECT_EQ(join.Position(), joined);
      }
      // Asking for the digest has to wait for all the hashes behind; it then covers 777 + 3146728
      // = 3147505 bytes.
      EXPECT_EQ(join.MD5(), ReferenceMD5(start + all));
      EXPECT_EQ(join.Hashed(), static_cast<std::int64_t>(start.size() + all.size()));
      EXPECT_EQ(join.SeekToEndBehind(), joined) << "nothing left to hash";
      EXPECT_EQ(join.MD5(), ReferenceMD5(start + all));
    }
    EXPECT_EQ(MD5DigestToHex(MD5OfFile(file)), ReferenceMD5(start + all));
  }
}

// The join goes on from a hash of the file's first bytes made elsewhere:
// only what follows them is read, the first bytes are taken on trust.
TEST_F(MD5Test, FileStreamResumedFromAnotherCountersStateHashesOnlyWhatFollows) {
  const std::string all = Pattern(3 * (1 << 20) + 1000);
  // 63 leaves a partly filled block in the state, so the buffered bytes must be carried over too;
  // 1 << 20 ends on a whole block, 0 has nothing before it and the full size nothing after it.
  for (const std::size_t n : {std::size_t{0}, std::size_t{63}, std::size_t{1 << 20}, all.size()}) {
    SCOPED_TRACE(n);
    TMemoryStream memory;
    TMD5Counter first(&memory);
    Put(first, all.substr(0, n));
    // The file's first bytes differ from the ones hashed: they are not read.
    const std::string file =
        sandbox.WriteFile("join.tmp", std::string(n, 'x') + all.substr(n)).string();
    TMD5FileStream join(file, fmOpenReadWrite | fmShareExclusive);
    // The count has to match the bytes the state has hashed, as the file is not read to compare
    // them.
    join.ResumeFrom(first.Context(), static_cast<std::int64_t>(n));
    EXPECT_EQ(join.Position(), static_cast<std::int64_t>(n));
    EXPECT_EQ(join.Hashed(), static_cast<std::int64_t>(n));
    EXPECT_EQ(join.SeekToEndBehind(), static_cast<std::int64_t>(all.size()));
    EXPECT_EQ(join.MD5(), ReferenceMD5(all));
    EXPECT_EQ(first.MD5(), ReferenceMD5(all.substr(0, n))) << "the state was copied, not taken";
  }
}

TEST_F(MD5Test, FileStreamRaisesAFailedReadBackWhenTheHashIsAskedAndKeepsTheHashBefore) {
  const std::string part = Pattern(300000);
  const std::string file = sandbox.WriteFile("join.tmp", "").string();
  const std::string source = sandbox.WriteFile("part.seg", part).string();
  // The copy itself only writes and so succeeds in this mode; reading the bytes back for the hash
  // cannot.
  TMD5FileStream join(file, fmOpenWrite);
  TFileStream from(source, fmOpenRead);
  join.CopyFrom(from, static_cast<std::int64_t>(part.size()));
  EXPECT_EQ(join.Position(), static_cast<std::int64_t>(part.size())) << "the copy is done";
  EXPECT_THROW(join.MD5(), EReadError) << "a file open for writing only cannot be read back";
  EXPECT_EQ(join.Hashed(), 0);
  // The failure is raised once. The second call gives the digest of the 0 bytes hashed before it,
  // although the position is at 300000.
  EXPECT_EQ(join.MD5(), ReferenceMD5(""));
}

}  // namespace
}  // namespace vexil
