#include "foundation/LocalProcRecycleBin.h"

#include "foundation/tests/LocalProcTestSupport.h"
#include "platform/Trash.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

class RecycleBinTest : public test::LocalProcTest {
 protected:
  // Deletes a file of that content at `relative` into the Trash at the given hour.
  fs::path Delete(const std::string& relative, const std::string& content, int hour) {
    clock.SetLocalNow(2026, 3, 4, hour, 0, 0);
    const auto file = sandbox.WriteFile(relative, content);
    std::string error;
    EXPECT_TRUE(MoveToTrash(file.string(), error)) << error;
    return file;
  }
};

TEST_F(RecycleBinTest, ItemsAreFoundByTheirExactFormerPath) {
  const auto file = Delete("Vexil/Docs/Report.txt", "r", 9);
  const std::string upper = (sandbox.Root() / "VEXIL/docs/REPORT.TXT").string();
  EXPECT_TRUE(TLocalProc::IsFSObjInOSRecycleBin(file.string(), false, ""));
  EXPECT_FALSE(TLocalProc::IsFSObjInOSRecycleBin(upper, false, ""));  // another file
  EXPECT_FALSE(TLocalProc::IsFSObjInOSRecycleBin(file.string() + "x", false, ""));
  EXPECT_FALSE(
      TLocalProc::IsFSObjInOSRecycleBin((sandbox.Root() / "Vexil/Docs").string(), true, ""));
  EXPECT_EQ(TLocalProc::FindFSObjInOSRecycleBin(file.string(), false, ""), "");
}

// Two folders whose names differ only in case are two folders: the restore
// of one never brings back the other's deletion.
TEST_F(RecycleBinTest, TheRestoreTakesOnlyTheDeletionOfThatExactPath) {
  Delete("Vexil/DOCS/report.txt", "other folder", 12);
  const fs::path wanted = sandbox.Root() / "Vexil/Docs/report.txt";
  EXPECT_FALSE(TLocalProc::RestoreFSObjFromRecycleBin(wanted.string(), false, ""));
  EXPECT_FALSE(fs::exists(wanted));
  EXPECT_FALSE(fs::exists(sandbox.Root() / "Vexil/DOCS/report.txt"));
  Delete("Vexil/Docs/report.txt", "this folder", 9);
  ASSERT_TRUE(TLocalProc::RestoreFSObjFromRecycleBin(wanted.string(), false, ""));
  EXPECT_EQ(test::Sandbox::ReadFile(wanted), "this folder");
  EXPECT_EQ(TrashEntries().size(), 1u);
}

TEST_F(RecycleBinTest, TheLatestDeletionIsRestoredAndTheOtherStays) {
  Delete("Vexil/a.txt", "morning", 9);
  Delete("Vexil/a.txt", "evening", 18);
  const auto file = Delete("Vexil/a.txt", "noon", 12);
  sandbox.WriteFile("home/.local/share/Trash/info/broken.trashinfo", "[Trash Info]\nPath=%zz\n");
  ASSERT_TRUE(TLocalProc::RestoreFSObjFromRecycleBin(file.string(), false, ""));
  EXPECT_EQ(test::Sandbox::ReadFile(file), "evening");
  EXPECT_EQ(TrashEntries().size(), 2u);

  // The restored item is back in its place: the next restore cannot go over it.
  EXPECT_FALSE(TLocalProc::RestoreFSObjFromRecycleBin(file.string(), false, ""));
  EXPECT_EQ(test::Sandbox::ReadFile(file), "evening");
  fs::remove(file);
  ASSERT_TRUE(TLocalProc::RestoreFSObjFromRecycleBin(file.string(), false, ""));
  EXPECT_EQ(test::Sandbox::ReadFile(file), "noon");
  EXPECT_FALSE(TLocalProc::RestoreFSObjFromRecycleBin(file.string() + ".none", false, ""));
  EXPECT_EQ(CountContaining(LoggedLines(), "TLocalProc.RestoreFSObjFromRecycleBin"), 1);
}

}  // namespace
}  // namespace vexil
