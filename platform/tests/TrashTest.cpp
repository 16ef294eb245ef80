/*
 * Moves files and folders into a trash folder inside a sandbox, lists it and restores from it,
 * checking the files that result. A trashed item is a pair: the item itself under files, and a
 * .trashinfo text of the same name under info with the encoded original path and the deletion
 * time. The cases check that the two halves appear and disappear together and that a damaged half
 * keeps an item off the list.
 */
#include "platform/Trash.h"

#include <gtest/gtest.h>

#include "tests/support/FakeClock.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

class TrashTest : public test::SandboxTest {
 protected:
  // A fixed time makes the info text predictable; its one-digit parts also show the zero padding,
  // as in 2026-01-02T03:04:05.
  TrashTest() { clock.SetLocalNow(2026, 1, 2, 3, 4, 5); }

  fs::path Trash() const { return TrashFolder(); }

  test::FakeClock clock;
};

TEST_F(TrashTest, FileMovesToFilesWithItsInfoEntry) {
  const fs::path file = sandbox.WriteFile("sync/My Docs/a%b é.txt", "content");
  std::string error;
  ASSERT_TRUE(MoveToTrash(file.string(), error)) << error;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(test::Sandbox::ReadFile(Trash() / "files" / "a%b é.txt"), "content");
  // Only the Path value is encoded, not the file names: % becomes %25, a space %20, and the two
  // UTF-8 bytes of é become %C3%A9.
  EXPECT_EQ(test::Sandbox::ReadFile(Trash() / "info" / "a%b é.txt.trashinfo"),
            "[Trash Info]\nPath=" + TrashPathEncode(sandbox.Root().string()) +
                "/sync/My%20Docs/a%25b%20%C3%A9.txt\nDeletionDate=2026-01-02T03:04:05\n");
}

TEST_F(TrashTest, EqualNamesGetFreeEntriesAndFoldersMoveWhole) {
  std::string error;
  for (const char* dir : {"one", "two"}) {
    const fs::path folder = sandbox.Dir(std::string(dir) + "/Photos");
    // The content is the parent's name, which tells the two Photos folders apart once they are in
    // the trash.
    sandbox.WriteFile(std::string(dir) + "/Photos/sub/p.jpg", dir);
    ASSERT_TRUE(MoveToTrash(folder.string(), error)) << error;
  }
  EXPECT_EQ(test::Sandbox::ReadFile(Trash() / "files" / "Photos" / "sub" / "p.jpg"), "one");
  EXPECT_EQ(test::Sandbox::ReadFile(Trash() / "files" / "Photos.2" / "sub" / "p.jpg"), "two");
  // The info file takes the same .2 suffix, or the pair would no longer match.
  EXPECT_TRUE(fs::exists(Trash() / "info" / "Photos.2.trashinfo"));
}

TEST_F(TrashTest, FailureLeavesNoInfoEntry) {
  std::string error;
  EXPECT_FALSE(MoveToTrash((sandbox.Root() / "missing.txt").string(), error));
  EXPECT_FALSE(error.empty());
  // is_empty throws for a missing folder, so info must exist here and hold nothing.
  EXPECT_TRUE(fs::is_empty(Trash() / "info"));
  EXPECT_FALSE(MoveToTrash("relative/name", error));
}

TEST_F(TrashTest, EntriesComeFromWellFormedInfoFilesOnly) {
  const fs::path file = sandbox.WriteFile("sync/Docs/a b.txt", "a");
  std::string error;
  ASSERT_TRUE(MoveToTrash(file.string(), error)) << error;
  // Well formed, so the two files that use it below drop out for other reasons: one has no item,
  // the other has the wrong suffix.
  const std::string body = "[Trash Info]\nPath=/home/x\nDeletionDate=2026-01-02T03:04:05\n";
  // Each row breaks one rule. %G1 is not hexadecimal, %4 is cut short and %00 would put a null
  // byte in the path; %2E%2E shows that dot segments must be looked for after decoding.
  const std::pair<std::string, std::string> malformed[] = {
      {"noheader", "Path=/home/x\nDeletionDate=2026-01-02T03:04:05\n"},
      {"badescape", "[Trash Info]\nPath=/home/%G1\nDeletionDate=2026-01-02T03:04:05\n"},
      {"cutescape", "[Trash Info]\nPath=/home/%4\nDeletionDate=2026-01-02T03:04:05\n"},
      {"relative", "[Trash Info]\nPath=home/x\nDeletionDate=2026-01-02T03:04:05\n"},
      {"nodate", "[Trash Info]\nPath=/home/x\n"},
      {"baddate", "[Trash Info]\nPath=/home/x\nDeletionDate=yesterday\n"},
      {"nopath", "[Trash Info]\nDeletionDate=2026-01-02T03:04:05\n"},
      {"nul", "[Trash Info]\nPath=/home/x%00.txt\nDeletionDate=2026-01-02T03:04:05\n"},
      {"dotdot", "[Trash Info]\nPath=/home/ann/../../etc/x\nDeletionDate=2026-01-02T03:04:05\n"},
      {"dotdotend", "[Trash Info]\nPath=/home/ann/..\nDeletionDate=2026-01-02T03:04:05\n"},
      {"encodeddots", "[Trash Info]\nPath=/home/%2E%2E/x\nDeletionDate=2026-01-02T03:04:05\n"},
      {"dot", "[Trash Info]\nPath=/home/./x\nDeletionDate=2026-01-02T03:04:05\n"},
  };
  for (const auto& [name, info] : malformed) {
    // The item exists for each row, so only the info text can keep it off the list.
    sandbox.WriteFile("home/.local/share/Trash/files/" + name, "x");
    sandbox.WriteFile("home/.local/share/Trash/info/" + name + ".trashinfo", info);
  }
  sandbox.WriteFile("home/.local/share/Trash/info/gone.trashinfo", body);  // no item
  sandbox.WriteFile("home/.local/share/Trash/info/other.txt", body);
  const auto entries = TrashEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "a b.txt");
  EXPECT_EQ(entries[0].originalPath, file.string());
  EXPECT_EQ(entries[0].deletionDate, "2026-01-02T03:04:05");
}

TEST_F(TrashTest, RestorePutsTheItemBackButNeverOverAnotherOne) {
  const fs::path folder = sandbox.Dir("sync/Docs");
  sandbox.WriteFile("sync/Docs/a.txt", "old");
  std::string error;
  ASSERT_TRUE(MoveToTrash(folder.string(), error)) << error;
  ASSERT_EQ(TrashEntries().size(), 1u);
  const TrashEntry entry = TrashEntries()[0];
  // Writing this file makes sync/Docs again, so the original place is taken.
  sandbox.WriteFile("sync/Docs/new.txt", "new");
  EXPECT_FALSE(RestoreFromTrash(entry, error));
  EXPECT_NE(error.find(folder.string()), std::string::npos);
  EXPECT_EQ(test::Sandbox::ReadFile(folder / "new.txt"), "new");
  // A refused restore keeps the entry, which is why the same one can be used again below.
  EXPECT_EQ(TrashEntries().size(), 1u);

  fs::remove_all(sandbox.Root() / "sync");  // the parent folder is made again
  ASSERT_TRUE(RestoreFromTrash(entry, error)) << error;
  EXPECT_EQ(test::Sandbox::ReadFile(folder / "a.txt"), "old");
  EXPECT_TRUE(TrashEntries().empty());
  EXPECT_TRUE(fs::is_empty(Trash() / "info"));
}

TEST(TrashPathEncode, KeepsOnlyUnreservedCharactersAndSlashes) {
  // Slashes stay, so the path keeps its segments. The percent sign is escaped itself, which keeps
  // decoding unambiguous, and a newline becomes %0A, so the path fits on one line of the info
  // file.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/file.txt", "/home/u/file.txt"},
      {"/a b/c#d?e", "/a%20b/c%23d%3Fe"},
      {"/100%", "/100%25"},
      {"/x\ny", "/x%0Ay"},
  };
  for (const auto& [path, encoded] : cases) {
    EXPECT_EQ(TrashPathEncode(path), encoded) << path;
  }
}

}  // namespace
}  // namespace vexil
