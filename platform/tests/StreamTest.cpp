#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

using namespace TFileMode;

class FileStreamTest : public test::SandboxTest {
 protected:
  std::string Path(const char* name) { return (sandbox.Root() / name).string(); }
};

std::string ReadAll(TStream& stream) {
  std::string text(static_cast<std::size_t>(stream.GetSize()), '\0');
  stream.SetPosition(0);
  text.resize(
      static_cast<std::size_t>(stream.Read(text.data(), static_cast<std::int64_t>(text.size()))));
  return text;
}

TEST_F(FileStreamTest, WritesReadsAndSeeksFromEveryOrigin) {
  TFileStream file(Path("f.bin"), fmCreate);
  EXPECT_EQ(file.Write("hello world", 11), 11);
  EXPECT_EQ(file.GetSize(), 11);
  EXPECT_EQ(file.Seek(-5, TSeekOrigin::soEnd), 6);
  EXPECT_EQ(file.Seek(-1, TSeekOrigin::soCurrent), 5);
  EXPECT_EQ(file.Seek(0, TSeekOrigin::soBeginning), 0);
  char part[5] = {};
  EXPECT_EQ(file.Read(part, 5), 5);
  EXPECT_EQ(std::string(part, 5), "hello");
  EXPECT_EQ(file.Position(), 5);
  file.SetPosition(11);
  EXPECT_EQ(file.Read(part, 5), 0) << "the end reads nothing";
  EXPECT_THROW(file.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
}

TEST_F(FileStreamTest, SeeksAndSizesBeyondFourGibibytes) {
  TFileStream file(Path("big.bin"), fmCreate);
  const std::int64_t far = (std::int64_t{5} << 30) + 3;  // sparse
  file.SetSize(far + 1);
  EXPECT_EQ(file.GetSize(), far + 1);
  EXPECT_EQ(file.Seek(far, TSeekOrigin::soBeginning), far);
  EXPECT_EQ(file.Write("x", 1), 1);
  EXPECT_EQ(file.Seek(-1, TSeekOrigin::soEnd), far);
}

TEST_F(FileStreamTest, ArrayFormsUseThePartAtTheOffset) {
  TFileStream file(Path("a.bin"), fmCreate);
  const TBytes bytes{'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(file.Write(bytes, 1, 3), 3);
  EXPECT_EQ(ReadAll(file), "bcd");
  TBytes into(4, '.');
  file.SetPosition(0);
  EXPECT_EQ(file.Read(into, 2, 2), 2);
  EXPECT_EQ(std::string(into.begin(), into.end()), "..bc");
  EXPECT_THROW(file.Write(bytes, 4, 2), EStreamError) << "a part outside the array";
  EXPECT_THROW(file.Read(into, -1, 1), EStreamError);
}

TEST_F(FileStreamTest, OpenModesAndShareModes) {
  const std::string name = Path("m.bin");
  EXPECT_THROW(TFileStream(name, fmOpenRead), EFOpenError) << "a missing file";
  { TFileStream(name, fmCreate).Write("old content", 11); }
  {
    TFileStream reader(name, fmOpenRead);
    EXPECT_EQ(ReadAll(reader), "old content");
    EXPECT_THROW(reader.Write("x", 1), EWriteError);
  }
  {
    TFileStream exclusive(name, fmOpenReadWrite | fmShareExclusive);
    EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyWrite), EFOpenError);
    EXPECT_NO_THROW(TFileStream(name, fmOpenRead | fmShareDenyNone)) << "asks for no share mode";
  }
  {
    TFileStream shared(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_NO_THROW(TFileStream(name, fmOpenRead | fmShareDenyWrite));
    EXPECT_THROW(TFileStream(name, fmOpenReadWrite | fmShareExclusive), EFOpenError);
  }
  TFileStream created(name, fmCreate);
  EXPECT_EQ(created.GetSize(), 0) << "create empties an existing file";
}

TEST_F(FileStreamTest, FailedWriteRaisesAndKeepsThePosition) {
  TFileStream full("/dev/full", fmOpenWrite);
  const std::int64_t before = full.Position();
  EXPECT_THROW(full.Write("abc", 3), EWriteError);
  EXPECT_EQ(full.Position(), before);
  TFileStream writeOnly(Path("w.bin"), fmCreate);
  writeOnly.Write("abc", 3);
  TFileStream noRead(Path("w.bin"), fmOpenWrite);
  char c = 0;
  EXPECT_THROW(noRead.Read(&c, 1), EReadError);
}

TEST_F(FileStreamTest, ReadAtReadsFromItsOffsetAndLeavesThePosition) {
  TFileStream file(Path("r.bin"), fmCreate);
  file.Write("0123456789", 10);
  file.SetPosition(3);
  char part[8] = {};
  EXPECT_EQ(file.ReadAt(part, 4, 5), 4);
  EXPECT_EQ(std::string(part, 4), "5678");
  EXPECT_EQ(file.ReadAt(part, 8, 7), 3) << "short at the end";
  EXPECT_EQ(std::string(part, 3), "789");
  EXPECT_EQ(file.ReadAt(part, 8, 10), 0);
  EXPECT_EQ(file.Position(), 3);
  TFileStream noRead(Path("r.bin"), fmOpenWrite);
  EXPECT_THROW(noRead.ReadAt(part, 1, 0), EReadError);
}

TEST_F(FileStreamTest, CopyFromCopiesFromPositionToPositionAndAdvancesBoth) {
  struct Case {
    const char* source;  // a file of the sandbox, or a special file
    std::int64_t from;
    std::int64_t count;
    std::string expected;
    std::int64_t sourceAfter;  // a special file has no position
  };
  { TFileStream(Path("src.bin"), fmCreate).Write("0123456789", 10); }
  // A special file goes through the program: the kernel copies only
  // between regular files.
  const Case cases[] = {
      {"src.bin", 2, 5, "ab23456", 7},
      {"src.bin", 0, 10, "ab0123456789", 10},
      {"/dev/zero", 0, 3, std::string("ab\0\0\0", 5), 0},
  };
  for (const Case& c : cases) {
    const std::string source = c.source[0] == '/' ? c.source : Path(c.source);
    TFileStream from(source, fmOpenRead);
    from.SetPosition(c.from);
    TFileStream to(Path("dst.bin"), fmCreate);
    to.Write("ab", 2);
    to.CopyFrom(from, c.count);
    EXPECT_EQ(to.Position(), 2 + c.count) << c.source;
    EXPECT_EQ(from.Position(), c.sourceAfter) << c.source;
    EXPECT_EQ(ReadAll(to), c.expected) << c.source;
  }
}

TEST_F(FileStreamTest, FailedCopyRaisesAndPutsBothPositionsBack) {
  { TFileStream(Path("src.bin"), fmCreate).Write("0123456789", 10); }
  TFileStream from(Path("src.bin"), fmOpenRead);
  from.SetPosition(4);
  {
    TFileStream to(Path("dst.bin"), fmCreate);
    to.Write("ab", 2);
    EXPECT_THROW(to.CopyFrom(from, 7), EReadError) << "the source ends first";
    EXPECT_EQ(to.Position(), 2);
    EXPECT_EQ(from.Position(), 4);
  }
  TFileStream readOnly(Path("dst.bin"), fmOpenRead);
  EXPECT_THROW(readOnly.CopyFrom(from, 3), EWriteError);
  EXPECT_EQ(readOnly.Position(), 0);
  EXPECT_EQ(from.Position(), 4);
}

TEST(MemoryStreamTest, GrowsOnWriteAndFillsGapsWithZeros) {
  TMemoryStream memory;
  EXPECT_EQ(memory.Write("abc", 3), 3);
  EXPECT_EQ(memory.Seek(2, TSeekOrigin::soEnd), 5) << "a seek past the end is allowed";
  EXPECT_EQ(memory.GetSize(), 3);
  memory.Write("z", 1);
  EXPECT_EQ(ReadAll(memory), std::string("abc\0\0z", 6));
  memory.SetSize(2);
  EXPECT_EQ(memory.Position(), 2) << "a cut puts the position at the new end";
  EXPECT_EQ(ReadAll(memory), "ab");
  char c = 0;
  memory.SetPosition(7);
  EXPECT_EQ(memory.Read(&c, 1), 0);
  EXPECT_THROW(memory.Seek(-3, TSeekOrigin::soEnd), EStreamError);
  memory.Clear();
  EXPECT_EQ(memory.GetSize(), 0);
  EXPECT_EQ(memory.Position(), 0);
}

}  // namespace
}  // namespace vexil
