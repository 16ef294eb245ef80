/*
 * Checks helpers that keep files private to their user: replacing a file whole, creating one just
 * once, and reading one that was handed over. The tests compare content, permission bits and the
 * number of entries in the folder, which would give away a leftover temporary file. Failures
 * arrive as std::system_error with an errno value.
 */
#include "platform/PrivateFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

class PrivateFileTest : public test::SandboxTest {};

// Returns the permission bits without the file type. If stat fails the test is marked failed but
// goes on, and the zeroed struct gives 0.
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
  // Starts the old file at 0777, so 0600 afterwards shows that the mode is not taken over from the
  // file replaced.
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
  // The missing parent folder is not made on the way; the write fails.
  EXPECT_THROW(WritePrivateFile(folder / "missing" / "file", "new"), std::system_error);
  EXPECT_THROW(ReadWholeFile(folder / "missing"), std::system_error);
}

TEST_F(PrivateFileTest, CreateNeverReplacesAnExistingFile) {
  const fs::path folder = sandbox.Dir("once");
  const fs::path file = folder / "key";
  EXPECT_TRUE(CreatePrivateFile(file, "first"));
  // A taken name is an answer, not an exception, so the caller that comes second can go on to read
  // the first one's content.
  EXPECT_FALSE(CreatePrivateFile(file, "second"));
  EXPECT_EQ(ReadWholeFile(file), "first");
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(PrivateFileTest, AHandedOverFileIsReadOnlyWhenItIsARegularFileOfTheUser) {
  const fs::path folder = sandbox.Dir("drop");
  const fs::path file = sandbox.WriteFile("drop/a.cmd", "text");
  // One byte over the cap of 100 used below: a regular file of the user, yet too big to read.
  const fs::path big = sandbox.WriteFile("drop/big.cmd", std::string(101, 'x'));
  const fs::path link = folder / "link.cmd";
  fs::create_symlink(file, link);
  const fs::path pipe = folder / "pipe.cmd";
  // A plain open for reading would wait here for a writer, so the pipe has to be refused without
  // blocking.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const fs::path sub = sandbox.Dir("drop/sub.cmd");
  const struct {
    fs::path path;
    bool regular;
    int error;  // of ReadOwnFile with a cap of 100 bytes; 0: read
  } cases[] = {
      {file, true, 0},      {big, true, EFBIG},  {link, false, ELOOP},
      {pipe, false, EPERM}, {sub, false, EPERM}, {folder / "none.cmd", false, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    EXPECT_EQ(IsOwnRegularFile(c.path), c.regular);
    try {
      EXPECT_EQ(ReadOwnFile(c.path, 100), "text");
      // Reached when the read did not throw, so a case that expects an error fails here.
      EXPECT_EQ(c.error, 0);
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), c.error) << e.what();
    }
  }
  EXPECT_TRUE(IsOwnClosedFolder(folder));
  // One write bit for others is enough to lose the closed state. It is taken back before the next
  // checks, so that those fail for their own reasons.
  fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
  EXPECT_FALSE(IsOwnClosedFolder(folder));
  fs::permissions(folder, fs::perms::others_write, fs::perm_options::remove);
  EXPECT_FALSE(IsOwnClosedFolder(file));
  // The folder behind the link would pass by itself; the refusal is due to the link.
  fs::create_directory_symlink(folder, sandbox.Root() / "drop-link");
  EXPECT_FALSE(IsOwnClosedFolder(sandbox.Root() / "drop-link"));
}

}  // namespace
}  // namespace vexil
