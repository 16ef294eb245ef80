// Changes from the other computer that make the history thread wait for
// other threads (a folder's listing, the main window's answer) while the
// window's timers run, and a large file that comes while the sync queue is
// busy with a burst: everything arrives, and the program stays responsive.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Numbered(const std::string& folder, int i) {
  return folder + "/file" + std::to_string(i) + ".txt";
}

int FilesBelow(const Tree& tree, const std::string& folder) {
  return static_cast<int>(std::count_if(tree.begin(), tree.end(), [&](const auto& entry) {
    return entry.second.kind == 'f' && entry.first.starts_with(folder + "/");
  }));
}

using ProgramBusyHistoryTest = ProgramScenario;

TEST_F(ProgramBusyHistoryTest, AFolderMovedThenEditedInsideAndMoreChangesAllArrive) {
  WriteFile(alpha.Root(), "Projects/Plan/notes.txt", "the first notes");
  WriteFile(alpha.Root(), "Projects/Plan/sketch.txt", ContentOf("sketch", 1200));
  fs::create_directories(alpha.Root() / "Archive");
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());

  fs::rename(alpha.Root() / "Projects/Plan", alpha.Root() / "Archive/Plan");
  ASSERT_TRUE(Converged());
  WriteFile(beta.Root(), "Archive/Plan/notes.txt", "the notes, edited on beta after the move");
  ASSERT_TRUE(Converged());
  WriteFile(alpha.Root(), "Archive/Plan/more.txt", "made on alpha afterwards");
  WriteFile(beta.Root(), "Projects/after.txt", "made on beta afterwards");
  ASSERT_TRUE(Converged());

  const Tree there = alpha.Local();
  EXPECT_FALSE(there.contains("Projects/Plan"));
  EXPECT_EQ(
      there.at("Archive/Plan/notes.txt").size,
      static_cast<std::int64_t>(std::string("the notes, edited on beta after the move").size()));
  EXPECT_TRUE(beta.Local().contains("Archive/Plan/more.txt"));
  EXPECT_TRUE(there.contains("Projects/after.txt"));
}

TEST_F(ProgramBusyHistoryTest, ThreeHundredFilesDeletedOnOneAreDeletedOnTheOther) {
  constexpr int kFiles = 300;
  beta.DeleteWhatTheServiceDeletes();
  for (int i = 0; i < kFiles; ++i) {
    WriteFile(alpha.Root(), Numbered("Many", i), ContentOf(Numbered("Many", i), 50 + i % 9));
  }
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged(240s));
  ASSERT_EQ(FilesBelow(beta.Local(), "Many"), kFiles);

  for (int i = 0; i < kFiles; ++i) fs::remove(alpha.Root() / Numbered("Many", i));
  ASSERT_TRUE(Converged(240s));
  EXPECT_EQ(FilesBelow(beta.Local(), "Many"), 0);
  // Beta goes on syncing afterwards, both ways, and ends when asked.
  WriteFile(beta.Root(), "after the deletions.txt", "beta still syncs");
  ASSERT_TRUE(Converged());
  EXPECT_TRUE(alpha.Local().contains("after the deletions.txt"));
  EXPECT_EQ(beta.Stop(), 0) << "beta's window answers its stop";
}

TEST_F(ProgramBusyHistoryTest, ALargeFileWrittenRightAfterABurstIsUploaded) {
  constexpr int kBurst = 2000;
  constexpr int kMebibytes = 64;
  ASSERT_TRUE(StartBoth());
  for (int i = 0; i < kBurst; ++i) {
    WriteFile(alpha.Root(), Numbered("Burst/d" + std::to_string(i / 50), i),
              ContentOf(std::to_string(i), 20 + i % 100));
  }
  WriteLargeFile(alpha.Root(), "large.bin", kMebibytes);
  // The burst takes two minutes on an idle machine and twice that on a
  // loaded one; the fault this shows left the large file out for good.
  ASSERT_TRUE(Converged(420s));
  const Tree service = ServiceNow();
  ASSERT_TRUE(service.contains("large.bin"));
  EXPECT_EQ(service.at("large.bin").size, std::int64_t{kMebibytes} << 20);
  EXPECT_EQ(FilesBelow(service, "Burst"), kBurst);
}

}  // namespace
}  // namespace vexil::test
