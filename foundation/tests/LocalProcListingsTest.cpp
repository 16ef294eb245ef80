/*
 * Checks folder listings, sub-folder searches, sizes, emptiness and file access on real files
 * below the fixture's root. Lines turns a listing into short strings of level and relative path,
 * which most listing tests compare, sorted where the directory order is open. ItemRows takes the
 * items of a saving listing into SQLite, and LocalDisk::SetDiskFault makes single steps fail or
 * changes the disk in the middle of a listing.
 */
#include "foundation/LocalProcListings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "foundation/tests/LocalFilesTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace TLocalProc;

class ListingsTest : public LocalFilesTest {
 public:
  // Each item as "<subLevel> <path below root>[/]" (a folder ends with "/").
  std::vector<std::string> Lines(const TLocalItemList& list) const {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) {
      const TLocalItem& item = *list.GetItems(i);
      std::string path = item.directory + "/" + item.name;
      // Cuts off the root and the slash after it, so the items must lie below root.
      path = path.substr(root.size() + 1);
      lines.push_back(std::to_string(item.subLevel) + " " + path + (item.isFile ? "" : "/"));
    }
    return lines;
  }
  std::vector<std::string> List(bool getTempFiles, bool onlyZeroLevel,
                                const std::string& mask = "*.*") {
    // Null means the listing failed, which is not the same as an empty list. The check records the
    // failure, and the empty vector returned then lets the test go on without touching a null
    // pointer.
    const auto list = GetAllFiles(root, getTempFiles, false, 0, mask, onlyZeroLevel);
    EXPECT_NE(list, nullptr);
    return list ? Lines(*list) : std::vector<std::string>{};
  }
  // Plain items are mixed with a temp file, hidden items and .crvx folders, so that each filter
  // has something to leave out. Files written without content hold one byte, which the size test
  // counts on.
  void WriteTree() {
    Write("A/a.txt", "12345");
    Write("A/B/c.txt");
    Write("b.txt", "1");
    Write("~$draft.docx");
    Write(".hidden.txt");
    Write(".h/inside.txt");
    Write("parts.crvx/seg");
    Write("A/.crvx/part");
  }
};

TEST_F(ListingsTest, FoldersComeBeforeTheirContentsAndFilesLast) {
  WriteTree();
  // Left unsorted on purpose: A/B and its content come before A/a.txt, and b.txt of the root comes
  // last.
  const std::vector<std::string> expected = {"0 A/", "1 A/B/", "2 A/B/c.txt", "1 A/a.txt",
                                             "0 b.txt"};
  EXPECT_EQ(List(false, false), expected);
  // A temp file is listed only when asked for; temp and hidden folders never.
  EXPECT_EQ(Sorted(List(true, false)),
            Sorted({"0 A/", "1 A/B/", "2 A/B/c.txt", "1 A/a.txt", "0 b.txt", "0 ~$draft.docx"}));
  // Only the root's own items remain, folders among them, without a step into A.
  EXPECT_EQ(List(false, true), (std::vector<std::string>{"0 A/", "0 b.txt"}));
  // The mask applies to files and not to folders. The one .docx here is a temp file, which was not
  // asked for, so just the folders are left.
  EXPECT_EQ(List(false, false, "*.docx"), (std::vector<std::string>{"0 A/", "1 A/B/"}));
  // The level counts up from the given start, here 3, and the trailing slash does not get into the
  // items' directory.
  const auto sub = GetAllFiles(In("A/"), false, false, 3, "*.*", false);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetItems(0)->directory, In("A"));
  EXPECT_EQ(sub->GetItems(0)->subLevel, 3);
  // A missing folder and a path that names a file both give an empty list; null is kept for
  // failures such as an unreadable root.
  for (const std::string& none : {In("none"), In("b.txt")}) {
    const auto missing = GetAllFiles(none, false, false, 0, "*.*", false);
    ASSERT_NE(missing, nullptr) << none;
    EXPECT_EQ(missing->Count(), 0);
  }
}

TEST_F(ListingsTest, FileItemsCarrySizeAndLocalWriteTime) {
  const std::string file = Write("a.txt", "12345");
  std::tm local{};
  // The fields count years from 1900 and months from 0, so 124 and 1 mean February 2024. With
  // tm_isdst at -1, mktime works out by itself whether daylight saving applies.
  local.tm_year = 124, local.tm_mon = 1, local.tm_mday = 29, local.tm_hour = 13, local.tm_min = 7;
  local.tm_sec = 9, local.tm_isdst = -1;
  fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                std::chrono::system_clock::from_time_t(std::mktime(&local))));
  const auto list = GetAllFiles(root, false, false, 0, "*.*", false);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->GetItems(0)->size, 5);
  EXPECT_DOUBLE_EQ(list->GetItems(0)->date, EncodeDateTime(2024, 2, 29, 13, 7, 9));
  EXPECT_DOUBLE_EQ(GetFileDateTime(file), EncodeDateTime(2024, 2, 29, 13, 7, 9));
  EXPECT_EQ(GetFileDateTime(In("none")), 0);
}

// The local-item rows of a listing, in a real SQLite file.
class ItemRows {
 public:
  explicit ItemRows(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_exec(db_,
                 "CREATE TABLE LocalItem (directory TEXT, name TEXT, isFile INTEGER, "
                 "subLevel INTEGER, size INTEGER)",
                 nullptr, nullptr, nullptr);
    // The saver keeps a pointer to this object and stays installed until the destructor runs, so
    // no listing that saves may run beyond the object's life.
    SetLocalItemSaver([this](const TLocalItem& item) {
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db_, "INSERT INTO LocalItem VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on the
      // item's strings.
      sqlite3_bind_text(insert, 1, item.directory.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, item.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 3, item.isFile);
      sqlite3_bind_int(insert, 4, item.subLevel);
      sqlite3_bind_int64(insert, 5, item.size);
      const bool done = sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_finalize(insert);
      // With failAll set the row is still inserted, but the saver reports failure, which is what
      // the listing reacts to.
      return done && !failAll;
    });
  }
  ~ItemRows() {
    // The saver goes first; otherwise a later listing could write through a closed database and a
    // dead object.
    SetLocalItemSaver(nullptr);
    sqlite3_close(db_);
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    sqlite3_exec(
        db_, "SELECT subLevel || ' ' || name || ' ' || isFile || ' ' || size FROM LocalItem",
        [](void* out, int, char** values, char**) {
          // Runs once per row. The query joins its columns into one, so values[0] is the whole
          // line; returning anything but 0 would abort the query.
          static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
          return 0;
        },
        &rows, nullptr);
    return rows;
  }
  bool failAll = false;

 private:
  sqlite3* db_ = nullptr;
};

TEST_F(ListingsTest, SavingWritesEachItemAsARowAndKeepsNothing) {
  Write("A/a.txt", "12345");
  Write("b.txt", "1");
  // The database lies outside the listed root, or it would turn up among the rows itself.
  ItemRows rows(sandbox.Dir("db").string() + "/sync.db");
  const auto list = GetAllFiles(root, false, true, 0, "*.*", false);
  ASSERT_NE(list, nullptr);
  // In saving mode the items go to the saver and the returned list stays empty, though not null.
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(rows.Rows(), (std::vector<std::string>{"0 A 0 0", "1 a.txt 1 5", "0 b.txt 1 1"}));
  rows.failAll = true;
  // A refused row turns the whole result into null and leaves a log line.
  EXPECT_EQ(GetAllFiles(root, false, true, 0, "*.*", false), nullptr);
  EXPECT_EQ(CountContaining(LoggedLines(), "TLocalProc.GetAllFiles"), 1);
}

TEST_F(ListingsTest, LinksAreNotFollowedAndStrangeNamesAreSkipped) {
  Write("A/a.txt");
  // This link points back to the root, so following it would lead round in a circle.
  fs::create_directory_symlink(root, In("A/loop"));
  fs::create_symlink(In("A/a.txt"), In("link.txt"));
  Write("bad\xff.txt");
  EXPECT_EQ(List(false, false), (std::vector<std::string>{"0 A/", "1 A/a.txt"}));
  std::vector<std::string> dirs;
  GetSubDirs(root, &dirs, true, true);
  EXPECT_EQ(dirs, (std::vector<std::string>{In("A")}));
  EXPECT_EQ(CountContaining(LoggedLines(), "Name is not UTF-8"), 2) << "one line per listing";
}

TEST_F(ListingsTest, UnreadableAndVanishingFoldersDoNotEndTheListing) {
  Write("A/a.txt");
  Write("B/b.txt");
  Write("c.txt");
  // The hook returns the errno a step shall fail with, or 0 to let it go on. A is still listed as
  // an item of the root; only its content is missing.
  LocalDisk::SetDiskFault([this](std::string_view step, const std::string& path) {
    return step == "opendir" && path == In("A") ? EACCES : 0;
  });
  EXPECT_EQ(Sorted(List(false, false)), Sorted({"0 A/", "0 B/", "1 B/b.txt", "0 c.txt"}));
  // The first sub-folder entered takes the other one away, after the root was read.
  bool vanished = false;
  // Which of A and B is entered first is open, so the hook removes whichever is not being opened.
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string& path) {
    if (step == "opendir" && path != root && !vanished) {
      vanished = true;
      fs::remove_all(path == In("A") ? In("B") : In("A"));
    }
    return 0;
  });
  const auto lines = List(false, false);
  // Both folders were already read from the root, so they are still listed; with the one surviving
  // file and c.txt that makes 4.
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "0 c.txt"), 1);
  LocalDisk::SetDiskFault([this](std::string_view step, const std::string& path) {
    return step == "opendir" && path == root ? EACCES : 0;
  });
  // Only a failure at the root itself makes the result null. The log count below covers this one
  // and the earlier failure at A.
  EXPECT_EQ(GetAllFiles(root, false, false, 0, "*.*", false), nullptr);
  EXPECT_EQ(CountContaining(LoggedLines(), "Permission denied"), 2);
}

TEST_F(ListingsTest, SubFoldersSkipHiddenAndTempOnesButLookBelowThem) {
  WriteTree();
  Write(".h/visible/x");
  std::vector<std::string> dirs;
  GetSubDirs(root, &dirs, false, false);
  EXPECT_EQ(dirs, (std::vector<std::string>{In("A")}));
  dirs.clear();
  // .h is left out but .h/visible is reported: the filter decides what is returned, not where the
  // search goes.
  GetSubDirs(root, &dirs, false, true);
  EXPECT_EQ(Sorted(dirs), Sorted({In("A"), In("A/B"), In(".h/visible")}));
  dirs.clear();
  // With the third argument true the .crvx folder is reported as well; with the fourth false the
  // search stays on one level.
  GetSubDirs(In("A"), &dirs, true, false);
  EXPECT_EQ(Sorted(dirs), Sorted({In("A/B"), In("A/.crvx")}));
  // A null result list is accepted.
  GetSubDirs(root, nullptr, false, false);
  EXPECT_EQ(GetDirectoriesEx(root, "p*", TSearchOption::soTopDirectoryOnly),
            (std::vector<std::string>{In("parts.crvx")}));
}

TEST_F(ListingsTest, FolderFacts) {
  Write("full/.hidden");
  Write("nested/a/b/c/.keep");
  // Removing the only file leaves a chain of folders with no file at any depth, which counts as
  // empty once folders are allowed.
  fs::remove(In("nested/a/b/c/.keep"));
  fs::create_directories(In("empty"));
  fs::create_directories(In("withEmpty/sub"));
  fs::create_directories(In("hiddenOnly/.h"));
  fs::create_directories(In("link"));
  // The link has no target, yet it counts as content, so the folder is not empty under either
  // rule.
  fs::create_symlink("/nowhere", In("link/l"));
  struct Case {
    const char* folder;
    bool empty, emptyAllowingFolders;
  };
  const Case cases[] = {{"none", true, true},    {"empty", true, true},  {"withEmpty", false, true},
                        {"nested", false, true}, {"full", false, false}, {"link", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsDirEmpty(In(c.folder), false), c.empty) << c.folder;
    EXPECT_EQ(IsDirEmpty(In(c.folder), true), c.emptyAllowingFolders) << c.folder;
  }
  EXPECT_TRUE(HasSubDirs(In("hiddenOnly"), false, false));
  EXPECT_FALSE(HasSubDirs(In("full"), false, true));
  EXPECT_FALSE(HasSubDirs(In("none"), false, true));
}

TEST_F(ListingsTest, SizesCountWhatTheListingShows) {
  WriteTree();
  EXPECT_EQ(GetDirSize(root), 5 + 1 + 1 + 1);  // a.txt, c.txt, b.txt, the temp file
  EXPECT_EQ(GetDirSize(In("none")), 0);
  EXPECT_EQ(GetFileSizeByName(In("A/a.txt")), 5);
  EXPECT_EQ(GetFileSizeByName(Write("empty", "")), 0);
  // A folder or a missing path gives -1, which keeps it apart from an empty file with 0.
  EXPECT_EQ(GetFileSizeByName(In("A")), -1);
  EXPECT_EQ(GetFileSizeByName(In("none")), -1);
}

TEST_F(ListingsTest, AFileIsBusyWhileAnotherHolderLocksOrHoldsIt) {
  const std::string file = Write("a.txt", "abc");
  EXPECT_TRUE(CanAccessFile(file, true));
  EXPECT_TRUE(CanAccessFile(Write("empty", ""), false));
  EXPECT_FALSE(CanAccessFile(In("none"), true));
  {
    // Nothing is locked here. The mere open descriptor, even one of this same process, is enough
    // to refuse access without sharing.
    const int other = open(file.c_str(), O_RDONLY);
    EXPECT_TRUE(CanAccessFile(file, true)) << "an open reader shares";
    EXPECT_FALSE(CanAccessFile(file, false)) << "but not for a reader without sharing";
    close(other);
  }
  const int holder = open(file.c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  // An exclusive lock refuses a sharing reader as well, until the close below releases it.
  EXPECT_FALSE(CanAccessFile(file, true));
  close(holder);
  EXPECT_TRUE(CanAccessFile(file, false));
}

}  // namespace
}  // namespace vexil::test
