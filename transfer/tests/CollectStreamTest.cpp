/*
 * Checks a file stream that gathers small writes in memory, by comparing what the stream reports
 * with what has reached the disk. The tests pin down which calls flush (asking for the size, a
 * write that fills the buffer, destruction) and which do not, such as asking for the position. The
 * last one uses a device that refuses writes to see that waiting bytes survive a failed flush.
 */
#include "transfer/CollectStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/PlatformLogCapture.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

using namespace TFileMode;
namespace fs = std::filesystem;

class MemoryFileStreamTest : public test::SandboxTest {
 protected:
  std::string name = (sandbox.Root() / "segment").string();
  // Asks the file system rather than the stream, because the stream's GetSize would flush and hide
  // the waiting bytes.
  std::uintmax_t OnDisk() const { return fs::file_size(name); }
};

TEST_F(MemoryFileStreamTest, BufferIsNeverBelowSixtyFourKibibytes) {
  const struct {
    std::int64_t asked;
    std::int64_t used;
  } cases[] = {{0, 65536}, {-1, 65536}, {100, 65536}, {65536, 65536}, {1 << 20, 1 << 20}};
  for (const auto& c : cases) {
    TMemoryFileStream stream(name, fmCreate, c.asked);
    EXPECT_EQ(stream.BufSize(), c.used) << c.asked;
  }
}

TEST_F(MemoryFileStreamTest, SmallWritesWaitUntilTheSizeIsAsked) {
  TMemoryFileStream stream(name, fmCreate, 0);
  EXPECT_EQ(stream.Write("abc", 3), 3);
  EXPECT_EQ(stream.Write("de", 2), 2);
  EXPECT_EQ(OnDisk(), 0u);
  EXPECT_EQ(stream.Position(), 5) << "asking for the position does not flush";
  EXPECT_EQ(stream.Waiting(), 5);
  EXPECT_EQ(stream.GetSize(), 5);
  EXPECT_EQ(OnDisk(), 5u);
  EXPECT_EQ(stream.Waiting(), 0);
}

// 65000 + 536 reaches the buffer size of 65536 exactly, so the first 65000 bytes go out and the
// 536 new ones wait. Position counts both parts.
TEST_F(MemoryFileStreamTest, AWriteThatWouldFillTheBufferFlushesFirst) {
  TMemoryFileStream stream(name, fmCreate, 0);
  const std::string first(65000, 'a');
  stream.Write(first.data(), 65000);
  EXPECT_EQ(OnDisk(), 0u);
  stream.Write(std::string(536, 'b').data(), 536);  // 65,536 in all
  EXPECT_EQ(OnDisk(), 65000u);
  EXPECT_EQ(stream.Waiting(), 536);
  EXPECT_EQ(stream.Position(), 65536);
}

TEST_F(MemoryFileStreamTest, AWriteAsLargeAsTheBufferGoesStraightToTheFile) {
  TMemoryFileStream stream(name, fmCreate, 0);
  stream.Write("xy", 2);
  const std::string block(65536, 'c');
  EXPECT_EQ(stream.Write(block.data(), 65536), 65536);
  EXPECT_EQ(OnDisk(), 65538u) << "the waiting bytes first, then the block";
  EXPECT_EQ(stream.Waiting(), 0);
  EXPECT_EQ(stream.Position(), 65538);
}

TEST_F(MemoryFileStreamTest, ArrayWritesBufferOnlyFromOffsetZero) {
  TMemoryFileStream stream(name, fmCreate, 0);
  const TBytes bytes{'a', 'b', 'c', 'd'};
  stream.Write(bytes, 0, 2);
  EXPECT_EQ(OnDisk(), 0u);
  // Starting at offset 2, this write is not buffered: the waiting "ab" goes out first and "cd"
  // follows, which gives 4 bytes in the right order.
  stream.Write(bytes, 2, 2);
  EXPECT_EQ(OnDisk(), 4u);
  EXPECT_EQ(sandbox.ReadFile(name), "abcd");
}

TEST_F(MemoryFileStreamTest, ReadsAndSeeksSeeTheWaitingBytes) {
  TMemoryFileStream stream(name, fmCreate, 0);
  stream.Write("hello world", 11);
  EXPECT_EQ(stream.Seek(6, TSeekOrigin::soBeginning), 6);
  char word[5] = {};
  EXPECT_EQ(stream.Read(word, 5), 5);
  EXPECT_EQ(std::string(word, 5), "world");
  EXPECT_EQ(stream.Position(), 11);
  // Five back from the end of 11 bytes is position 6, so "there" replaces "world" and the length
  // stays 11.
  stream.Seek(-5, TSeekOrigin::soEnd);
  stream.Write("there", 5);
  TBytes into(11, 0);
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(into, 0, 11), 11);
  EXPECT_EQ(std::string(into.begin(), into.end()), "hello there");
}

TEST_F(MemoryFileStreamTest, DestructionFlushesAndAnExistingFileIsContinued) {
  { TMemoryFileStream(name, fmCreate, 0).Write("abc", 3); }
  EXPECT_EQ(sandbox.ReadFile(name), "abc");
  {
    TMemoryFileStream stream(name, fmOpenReadWrite | fmShareExclusive, 0);
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::soEnd), 3);
    stream.Write("def", 3);
  }
  EXPECT_EQ(sandbox.ReadFile(name), "abcdef");
}

TEST_F(MemoryFileStreamTest, AFailedFlushRaisesAndKeepsTheWaitingBytes) {
  test::PlatformLogCapture log;
  {
    // On Linux this device opens normally and fails each write as if the disk were full.
    TMemoryFileStream stream("/dev/full", fmOpenWrite, 0);
    stream.Write("abc", 3);
    EXPECT_THROW(stream.GetSize(), EWriteError);
    EXPECT_EQ(stream.Waiting(), 3);
    EXPECT_EQ(stream.Position(), 3);
  }
  // The stream's scope has ended, so its destructor has already run. The single line also shows
  // that the failure in GetSize was raised and not logged.
  ASSERT_EQ(log.Lines().size(), 1u) << "the flush at destruction fails too, and says so";
  EXPECT_NE(log.Lines()[0].find("TMemoryFileStream.Destroy"), std::string::npos);
}

}  // namespace
}  // namespace vexil
