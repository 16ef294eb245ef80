/*
 * Compares MD5 and SHA-1 digests of files and strings with known values, and checks how often a
 * locked file is tried and what is reported. Tests on the fixture use its fake clock, whose
 * recorded sleeps Slept adds up, and its log lines; ExclusiveHolder plays the other program. The
 * last two tests run without the fixture.
 */
#include "foundation/LocalProcHashes.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <numeric>

#include "foundation/MyProcCredentials.h"
#include "foundation/Notifications.h"
#include "foundation/tests/LocalFilesTestSupport.h"

namespace vexil::test {
namespace {

using namespace TLocalProc;
using HashesTest = LocalFilesTest;

std::chrono::milliseconds Slept(const FakeClock& clock) {
  const auto sleeps = clock.Sleeps();
  return std::accumulate(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(0));
}

// Holds a file the way another program locks it for itself.
class ExclusiveHolder {
 public:
  // A flock belongs to the open file description, so this lock also conflicts with a second open
  // of the same file in this process. LOCK_EX blocks until it is granted, so no one else may hold
  // a lock on the file at this point.
  explicit ExclusiveHolder(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) {
    flock(fd_, LOCK_EX);
  }
  // Closing the only descriptor of this description also drops the lock.
  ~ExclusiveHolder() { close(fd_); }

 private:
  int fd_;
};

TEST_F(HashesTest, FileDigestsOfTheWholeContent) {
  EXPECT_EQ(GetFileMD5(Write("abc", "abc"), 3), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(GetFileMD5(Write("empty", ""), 3), "d41d8cd98f00b204e9800998ecf8427e");
  const std::string big(3 << 20, 'a');  // more than one read
  // The 3 MiB content is checked against the string digest of the same bytes, so a block lost or
  // repeated between reads would show.
  EXPECT_EQ(GetFileMD5(Write("big", big), 1), TMyProc::GetStringMD5(big));
  const std::vector<std::uint8_t> sha1 = GetFileSha1(In("abc"), 3);
  const std::vector<std::uint8_t> expected = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81,
                                              0x6a, 0xba, 0x3e, 0x25, 0x71, 0x78, 0x50,
                                              0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
  EXPECT_EQ(sha1, expected);
}

TEST_F(HashesTest, AMissingFileIsEmptyAtOnce) {
  EXPECT_EQ(GetFileMD5(In("none"), 3), "");
  // Even with a count of 0 a missing file must return at once, since waiting would not bring it
  // back.
  EXPECT_EQ(GetFileMD5(In("none"), 0), "") << "no endless wait either";
  EXPECT_TRUE(GetFileSha1(In("none"), 3).empty());
  EXPECT_EQ(Slept(clock).count(), 0);
  EXPECT_EQ(CountContaining(LoggedLines(), "TLocalProc.GetFile"), 0);
}

TEST_F(HashesTest, ABusyFileIsTriedEverySecondThenGivenUp) {
  const std::string file = Write("busy.bin", "data");
  const ExclusiveHolder holder(file);
  EXPECT_EQ(GetFileMD5(file, 3), "");
  // Three tries have two one-second pauses between them and none after the last. The log gets one
  // line for the whole call, not one per try.
  EXPECT_EQ(Slept(clock), std::chrono::seconds(2));
  const auto lines = LoggedLines();
  EXPECT_EQ(CountContaining(lines, "TLocalProc.GetFileMD5"), 1);
  EXPECT_EQ(CountContaining(lines, "File in use: " + file), 1);
}

TEST_F(HashesTest, ABusyFileForSha1IsReportedToTheMainWindowEachTime) {
  const std::string file = Write("busy.bin", "data");
  const ExclusiveHolder holder(file);
  const auto main = std::make_shared<RecordingMainWindow>();
  // The recorder is installed just for the call and taken out again before its messages are read.
  gInterfaceController.Get()->MainWindow.Set(main);
  EXPECT_TRUE(GetFileSha1(file, 2).empty());
  gInterfaceController.Get()->MainWindow.Set(nullptr);
  std::vector<std::string> told;
  for (const Message& m : main->messages) {
    if (m.msg == WM_SHOW_BALLOON_HINT && m.wParam == htWarning) {
      told.push_back(std::any_cast<std::string>(m.payload));
    }
  }
  const std::string text = "Unable to calculate sha1. File in use: " + file;
  // Two tries give two identical hints but only one pause, so the SHA-1 variant reports each
  // failed try and not just the end.
  EXPECT_EQ(told, (std::vector<std::string>{text, text}));
  EXPECT_EQ(Slept(clock), std::chrono::seconds(1));
}

TEST(FileDigests, AreTakenBeforeAndWithoutTheApplicationState) {
  const Sandbox sandbox;
  const std::string file = sandbox.WriteFile("abc", "abc").string();
  EXPECT_EQ(GetFileSha1(file, 1).size(), 20u);
  EXPECT_EQ(GetFileMD5(file, 1), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(StringDigest, NonAsciiNamesDoNotCollide) {
  EXPECT_EQ(GetStringMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // A conversion that replaced ä and ö by the same character would give both names one digest.
  EXPECT_NE(GetStringMD5("Bericht ä.txt"), GetStringMD5("Bericht ö.txt"));
  EXPECT_NE(GetStringMD5("отчёт.doc"), GetStringMD5("??????.doc"));
  EXPECT_EQ(GetStringMD5("é"), "66ddcd97cfdeabb2f6fb8a999b4bc76f") << "the UTF-8 bytes C3 A9";
}

}  // namespace
}  // namespace vexil::test
