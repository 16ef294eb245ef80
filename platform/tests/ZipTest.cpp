/*
 * Checks that Unzip writes an archive's files and folders below a target directory and refuses an
 * archive with an entry name that would leave it. MakeZip builds the archives in the sandbox; the
 * tests unpack them, then look at the files on disk and the error text. The name check,
 * IsSafeZipEntry, is also tested directly.
 */
#include "platform/Zip.h"

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"
#include "tests/support/ZipArchive.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;

fs::path MakeZip(const test::Sandbox& sandbox, const std::string& name, const Entries& entries) {
  const fs::path path = sandbox.Dir("archives") / name;
  test::WriteZip(path, entries);
  return path;
}

using ZipTest = test::SandboxTest;

TEST_F(ZipTest, ExtractsFilesAndFolders) {
  // The entry with backslashes must land as Vexil/lang/en.xml, so they count as folder separators
  // too.
  const fs::path zip = MakeZip(sandbox, "update.zip",
                               {{"Vexil/", ""},
                                {"Vexil/bin/vexil", std::string(100000, 'v')},
                                {"Vexil\\lang\\en.xml", "<lang/>"},
                                {"readme.txt", "hi"}});
  const fs::path to = sandbox.Root() / "out";
  std::string error;
  ASSERT_TRUE(Unzip(zip.string(), to.string(), error)) << error;
  EXPECT_EQ(test::Sandbox::ReadFile(to / "Vexil/bin/vexil"), std::string(100000, 'v'));
  EXPECT_EQ(test::Sandbox::ReadFile(to / "Vexil/lang/en.xml"), "<lang/>");
  EXPECT_EQ(test::Sandbox::ReadFile(to / "readme.txt"), "hi");
}

TEST_F(ZipTest, ArchiveWithAnEscapingEntryIsRefusedWhole) {
  for (const std::string bad :
       {"../evil.sh", "a/../../evil.sh", "/etc/evil", "..\\evil.bat", "C:\\evil.bat", "\\evil"}) {
    const fs::path zip = MakeZip(sandbox, "bad.zip", {{"good.txt", "fine"}, {bad, "evil"}});
    // Two levels deep, so "../evil.sh" would land in out/evil.sh, still inside the sandbox, where
    // the check below can find it.
    const fs::path to = sandbox.Root() / "out" / "deep";
    std::string error;
    EXPECT_FALSE(Unzip(zip.string(), to.string(), error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
    // good.txt comes first in the archive, so its absence shows that a later bad name holds back
    // the entries before it too.
    EXPECT_FALSE(fs::exists(to / "good.txt")) << bad;
    EXPECT_FALSE(fs::exists(sandbox.Root() / "out" / "evil.sh"));
    fs::remove(zip);
  }
}

TEST_F(ZipTest, EntryNamesThatStayInsideAreSafe) {
  // Two dots matter only as a whole path component: "..a/b" and "a..b" have them inside a name and
  // pass.
  for (const std::string good : {"a.txt", "a/b/c", "..a/b", "a..b", "dir/", "./x"}) {
    EXPECT_TRUE(IsSafeZipEntry(good)) << good;
  }
  EXPECT_FALSE(IsSafeZipEntry(""));
  EXPECT_FALSE(IsSafeZipEntry(".."));
}

TEST_F(ZipTest, BrokenArchiveFails) {
  const fs::path notZip = sandbox.WriteFile("archives/not.zip", "PK but not really");
  std::string error;
  EXPECT_FALSE(Unzip(notZip.string(), (sandbox.Root() / "out").string(), error));
  EXPECT_FALSE(Unzip((sandbox.Root() / "missing.zip").string(), "/tmp", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vexil
