#include "platform/PrivateFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

class PrivateFileTest : public test::SandboxTest {};

unsigned Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST_F(PrivateFileTest, ReplacesTheFileWholeWithOwnerOnlyModes) {
  const fs::path folder = sandbox.Root() / "app" / "Vexil";
  MakePrivateFolder(folder);
  const fs::path file = folder / "options.xml";
  sandbox.WriteFile("app/Vexil/options.xml", "old");
  fs::permissions(file, fs::perms::all, fs::perm_options::replace);

  WritePrivateFile(file, "new content");
  EXPECT_EQ(ReadWholeFile(file), "new content");
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(PrivateFileTest, FailedReplaceLeavesTheTargetAndNoTemporaryFile) {
  // A folder in the file's place makes the final rename fail, whatever the rights.
  const fs::path folder = sandbox.Dir("app");
  const fs::path target = sandbox.Dir("app/options.xml");
  sandbox.WriteFile("app/options.xml/keep", "kept");
  EXPECT_THROW(WritePrivateFile(target, "new"), std::system_error);
  EXPECT_EQ(ReadWholeFile(target / "keep"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_THROW(WritePrivateFile(folder / "missing" / "file", "new"), std::system_error);
  EXPECT_THROW(ReadWholeFile(folder / "missing"), std::system_error);
}

TEST_F(PrivateFileTest, CreateNeverReplacesAnExistingFile) {
  const fs::path folder = sandbox.Dir("once");
  const fs::path file = folder / "key";
  EXPECT_TRUE(CreatePrivateFile(file, "first"));
  EXPECT_FALSE(CreatePrivateFile(file, "second"));
  EXPECT_EQ(ReadWholeFile(file), "first");
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace vexil
