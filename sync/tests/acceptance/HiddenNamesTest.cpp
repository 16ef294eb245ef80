// An item made under a hidden name stays local; renamed to a visible name
// it is new and reaches the service with its content, as whatever writes a
// dot-named temporary and renames it leaves it (rsync, curl, archive tools,
// an editor's safe save). Renames that follow each other at once end under
// the last name.
#include <filesystem>
#include <string>

#include "sync/tests/acceptance/AcceptanceTest.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

TEST_F(AcceptanceTest, ItemsRenamedFromHiddenNamesAreUploadedWithTheirContent) {
  WriteFile(alpha.Root(), "synced.txt", "synced before the renames");
  alpha.Start();
  ASSERT_TRUE(Converged());
  const fs::path root = alpha.Root();
  WriteFile(root, ".part.tmp", ContentOf("part", 5000));
  fs::rename(root / ".part.tmp", root / "visible.txt");
  WriteFile(root, ".stage/inside.txt", "staged content");
  WriteFile(root, ".stage/deeper/more.txt", "more staged content");
  fs::rename(root / ".stage", root / "staged");
  WriteFile(root, ".still hidden", "stays here");
  // One after the other, well inside one second.
  WriteFile(root, "a.txt", "renamed twice");
  fs::rename(root / "a.txt", root / "b.txt");
  fs::rename(root / "b.txt", root / "c.txt");
  fs::rename(root / "synced.txt", root / "synced b.txt");
  fs::rename(root / "synced b.txt", root / "synced c.txt");
  ASSERT_TRUE(Converged());
  const Tree service = ServiceNow();
  for (const char* path :
       {"visible.txt", "staged/inside.txt", "staged/deeper/more.txt", "c.txt", "synced c.txt"}) {
    EXPECT_TRUE(service.contains(path)) << path;
  }
  for (const char* path :
       {".part.tmp", ".stage", ".still hidden", "a.txt", "b.txt", "synced.txt", "synced b.txt"}) {
    EXPECT_FALSE(service.contains(path)) << path;
  }
  EXPECT_EQ(service.at("visible.txt").md5, alpha.Local().at("visible.txt").md5);
}

}  // namespace
}  // namespace vexil::test
