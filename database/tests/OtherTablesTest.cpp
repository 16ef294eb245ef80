/*
 * Tests how local items, folder permissions and the delete and move queues are stored and found
 * again. Each group has a fixture on top of RowsTest, with helpers that write a row or boil a
 * lookup down to a text or a list of ids. Writes mostly go through db and are read back through
 * it, while raw SQL on Sync() sets up special rows or looks at what a column really holds. Several
 * ids and sizes exceed 32 bits, so a narrowed integer shows up as a wrong value. A lookup without
 * a match gives null, but a queue without matches gives an empty list.
 */
#include <algorithm>
#include <numeric>

#include "database/tests/RowsTestSupport.h"
#include "foundation/DataProtector.h"

namespace vexil::test {
namespace {

using enum TTableList;

class LocalItemRowsTest : public RowsTest {
 protected:
  // Leaves the id unset so that the table assigns it. Rows differ only in name, directory and
  // kind. A failed ASSERT leaves this helper but not the test that called it.
  void Store(const std::string& name, const std::string& directory, bool isFile) {
    TLocalItem item;
    item.name = name;
    item.directory = directory;
    item.isFile = isFile;
    item.size = 5'000'000'000;
    item.date = EncodeDateTime(2021, 5, 6, 7, 8, 9);
    item.md5 = "d41d8cd98f00b204e9800998ecf8427e";
    ASSERT_TRUE(db->AddItem(tlLocalItem, &item));
  }
  // Gives "-" for no row, so that one table of cases can hold hits and misses alike.
  std::string Found(const std::string& name, bool isFile, std::uint8_t findLNK) {
    const auto item = db->GetLocalItem(name, "/home/u/Vexil/Films", isFile, findLNK);
    return item ? item->name : "-";
  }
};

TEST_F(LocalItemRowsTest, RowKeepsTheStoredFieldsAndGetsItsIdFromTheTable) {
  Store("it's ä.txt", "/home/u/Vexil/Films", true);
  // Name and directory are both compared with case, also beyond ASCII: Ä does not find ä.
  EXPECT_EQ(db->GetLocalItem("IT'S Ä.TXT", "/home/u/Vexil/Films", true, 1), nullptr);
  EXPECT_EQ(db->GetLocalItem("it's ä.txt", "/home/u/vexil/films", true, 1), nullptr);
  const auto item = db->GetLocalItem("it's ä.txt", "/home/u/Vexil/Films", true, 1);
  ASSERT_NE(item, nullptr);
  EXPECT_GT(item->id, 0);
  EXPECT_EQ(item->name, "it's ä.txt");
  EXPECT_EQ(item->directory, "/home/u/Vexil/Films");
  EXPECT_TRUE(item->isFile);
  EXPECT_EQ(item->size, 5'000'000'000);
  EXPECT_DOUBLE_EQ(item->date, EncodeDateTime(2021, 5, 6, 7, 8, 9));
  EXPECT_EQ(item->md5, "d41d8cd98f00b204e9800998ecf8427e");

  const auto all = db->GetItems<TLocalItem>(tlLocalItem);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->Count(), 1);
  // The item type has to fit the table. A mismatch gives null and not an empty list.
  EXPECT_EQ(db->GetItems<TLocalItem>(tlSTask), nullptr);
}

TEST_F(LocalItemRowsTest, ShortcutFormFoundAsTheModeSays) {
  Store("clip.lnk", "/home/u/Vexil/Films", true);
  Store("both.avi", "/home/u/Vexil/Films", true);
  Store("both.lnk", "/home/u/Vexil/Films", true);
  Store("noext.lnk", "/home/u/Vexil/Films", true);
  Store("Folder", "/home/u/Vexil/Films", false);
  // Asking for clip.avi when only clip.lnk is stored succeeds in modes 0 and 2 and fails in 1 and
  // 3. With both.avi and both.lnk stored, mode 0 prefers the exact name and mode 2 the shortcut.
  // The .lnk replaces an extension, or is appended where there is none, as noext shows. The kind
  // has to match too: Folder is not found as a file.
  const std::vector<std::tuple<std::string, bool, std::uint8_t, std::string>> cases = {
      {"clip.avi", true, 0, "clip.lnk"}, {"clip.avi", true, 1, "-"},
      {"clip.avi", true, 2, "clip.lnk"}, {"clip.avi", true, 3, "-"},
      {"both.avi", true, 0, "both.avi"}, {"both.avi", true, 2, "both.lnk"},
      {"noext", true, 0, "noext.lnk"},   {"Folder", false, 0, "Folder"},
      {"Folder", true, 1, "-"},          {"clip.lnk", true, 1, "clip.lnk"},
  };
  for (const auto& [name, isFile, mode, expected] : cases) {
    EXPECT_EQ(Found(name, isFile, mode), expected) << name << " mode " << int(mode);
  }
  // The directory has to match in full, so a parent folder does not find the item.
  EXPECT_EQ(db->GetLocalItem("clip.avi", "/home/u/Vexil", true, 0), nullptr);
}

TEST_F(LocalItemRowsTest, UpdateRewritesTheRowByOldOrOwnId) {
  Store("a.txt", "/d", true);
  auto item = db->GetLocalItem("a.txt", "/d", true, 1);
  ASSERT_NE(item, nullptr);
  const std::int64_t old = item->id;
  item->name = "b.txt";
  item->size = 1;
  // With 0 as the old id, the row is found by the id inside the item.
  ASSERT_TRUE(db->UpdateItem(tlLocalItem, item.get(), 0));
  EXPECT_NE(db->GetLocalItem("b.txt", "/d", true, 1), nullptr);
  item->id = old + 100;
  // A nonzero old id names the row to rewrite, which lets the id itself change. Passing 0 here
  // would look for old + 100, which no row has yet.
  ASSERT_TRUE(db->UpdateItem(tlLocalItem, item.get(), old));
  const auto moved = db->GetLocalItem("b.txt", "/d", true, 1);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->id, old + 100);
  EXPECT_EQ(moved->size, 1);
  // Still one row, so both updates rewrote it and neither added another.
  EXPECT_EQ(db->GetItemsCount(tlLocalItem, 0), 1);
}

TEST_F(LocalItemRowsTest, LocalItemsSaveThroughTheProcesssDatabase) {
  TLocalItem item;
  item.name = "scan.txt";
  item.directory = "/d";
  item.isFile = true;
  // Save takes no database argument and uses the one of the process, so without one it can only
  // answer false.
  EXPECT_FALSE(item.Save(true));  // no database yet
  CreateGlobalDB(SyncDb());
  GlobalDB()->CreateDB();
  EXPECT_TRUE(item.Save(true));
  // True here does not mean that a row was written; the count of 1 at the end shows that this call
  // added nothing.
  EXPECT_TRUE(item.Save(false));  // only new items are written
  // The global database would outlive this test, and the first check above relies on none being
  // left over.
  FreeGlobalDB();
  EXPECT_EQ(Count("SELECT count(*) FROM LocalItem WHERE LI_Name = 'scan.txt'"), 1);
}

class FolderPermissionTest : public RowsTest {
 protected:
  // Access is 0 on purpose of the check below: 0 is a known value and must not come back as
  // unknown. The quote in the subdomain shows that text reaches the SQL intact.
  static TFolderProperties Properties(const std::string& password, bool sharedWithMe) {
    TFolderProperties p;
    p.ShareMode = 1;
    p.Access = 0;
    p.Password = password;
    p.SubDomain = "team's";
    p.SharedWithMe = sharedWithMe;
    p.HasInvites = true;
    return p;
  }
  std::string StoredPassword(std::int64_t folder) {
    std::unique_ptr<TLumoSqlTable> row;
    if (!Sync()->ExecSQL("SELECT FP_Password FROM FolderPermission WHERE FP_FolderID = " +
                             std::to_string(folder),
                         row)) {
      return "<none>";
    }
    return row->ReadStr(0);
  }
};

TEST_F(FolderPermissionTest, PasswordIsStoredProtectedAndReadBack) {
  ASSERT_TRUE(db->SetFolderProperties(9'000'000'000, Properties("s3cret'pw", false)));
  const std::string stored = StoredPassword(9'000'000'000);
  // The clear text must not appear in the column, and the next line checks that the stored form
  // can be opened again for this user.
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_EQ(UnprotectForUser(stored).status, TDataProtector::TUnprotectStatus::Unprotected);

  const auto read = db->GetFolderProperties(9'000'000'000, false);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->FolderID, 9'000'000'000);
  EXPECT_EQ(read->Password, "s3cret'pw");
  EXPECT_EQ(read->ShareMode, 1);
  EXPECT_EQ(read->Access, 0);
  EXPECT_EQ(read->SubDomain, "team's");
  EXPECT_FALSE(read->SharedWithMe);
  EXPECT_TRUE(read->HasInvites);
  // The second argument has to equal the stored SharedWithMe. The row was saved with false, so
  // asking for true finds nothing, just like an unknown folder.
  EXPECT_EQ(db->GetFolderProperties(9'000'000'000, true), nullptr);
  EXPECT_EQ(db->GetFolderProperties(5, false), nullptr);
}

TEST_F(FolderPermissionTest, SecondSaveRewritesTheOneRowAndUnknownValuesStayUnknown) {
  ASSERT_TRUE(db->SetFolderProperties(7, Properties("first", false)));
  TFolderProperties second;  // share mode and access not known
  second.SharedWithMe = true;
  // A save replaces the whole row: fields that the second object leaves at their defaults do not
  // keep the values of the first.
  ASSERT_TRUE(db->SetFolderProperties(7, second));
  EXPECT_EQ(Count("SELECT count(*) FROM FolderPermission"), 1);
  // An unknown share mode is stored as -1, and an empty password as empty text and not in
  // protected form.
  EXPECT_EQ(Count("SELECT FP_ShareMode FROM FolderPermission"), -1);
  EXPECT_EQ(StoredPassword(7), "");
  const auto read = db->GetFolderProperties(7, true);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->ShareMode, TFolderProperties::kUnknown);
  EXPECT_EQ(read->Access, TFolderProperties::kUnknown);
  EXPECT_EQ(read->Password, "");
  EXPECT_EQ(read->SubDomain, "");
  EXPECT_FALSE(read->HasInvites);
}

TEST_F(FolderPermissionTest, LegacyClearPasswordIsReadAsItStands) {
  // The insert names no columns, so it depends on the table having exactly these seven in this
  // order. The password here is plain text that was never protected, and it is returned unchanged.
  ASSERT_TRUE(
      Sync()->ExecSQL("INSERT INTO FolderPermission VALUES (3, 1, 1, 'old plain', '', 0, 0)"));
  const auto read = db->GetFolderProperties(3, false);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Password, "old plain");
}

TEST_F(FolderPermissionTest, PasswordOfAnotherKeyIsAbsentAndReportedOnce) {
  // A second protector with its own key file makes a value that is in protected form but can't be
  // opened with the key of the database under test.
  TDataProtector other(sandbox.Dir("elsewhere") / "other.key");
  const std::string foreign = other.Protect("not ours");
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO FolderPermission VALUES (4, 1, 1, " +
                              TSQLiteDB::PrepareStr(foreign) + ", 'sub', 0, 0)"));
  for (int i = 0; i < 3; ++i) {
    // The row is still returned with its other fields; only the password comes back empty.
    const auto read = db->GetFolderProperties(4, false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Password, "");
    EXPECT_EQ(read->SubDomain, "sub");
  }
  // A marker written after the reads. Once it shows up in the log, the lines of the reads can be
  // counted, and three reads must have left a single report.
  Log().AddText("after the reads");
  const auto lines = WaitForText("after the reads");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("share password of folder 4") != std::string::npos;
                          }),
            1);
  EXPECT_FALSE(Contains(lines, "not ours"));
}

TEST_F(FolderPermissionTest, RowsGoWithTheirFolder) {
  ASSERT_TRUE(db->SetFolderProperties(1, Properties("", false)));
  ASSERT_TRUE(db->SetFolderProperties(2, Properties("", false)));
  db->DeleteItemById(tlFolderPermission, 1, false, 0);
  EXPECT_EQ(db->GetFolderProperties(1, false), nullptr);
  EXPECT_NE(db->GetFolderProperties(2, false), nullptr);
}

class QueueRowsTest : public RowsTest {
 protected:
  // Takes the parent last, as TFileID does. It returns nothing because ASSERT needs a void
  // function.
  void Queue(TTableList kind, std::int64_t id, bool isFile, std::int64_t parent) {
    const TFileID item(id, isFile, parent);
    ASSERT_TRUE(db->AddItem(kind, &item));
  }
  // `count` queued files from id `base` on.
  void FillDeleteQueue(std::int64_t base, std::int64_t count) {
    // The recursive query counts x from 0 to count - 1 and adds the base, so base 10 and count 3
    // give 10, 11 and 12. It starts with a row for 0, so even a count of 0 would insert one. A
    // single statement fills the queue, and -1 marks each row as a file.
    ASSERT_TRUE(Sync()->ExecSQL(
        "INSERT INTO DeleteQueue (Q_FileID, Q_IsFile, Q_ParentDirID) WITH RECURSIVE n(x) AS "
        "(SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " +
        std::to_string(count - 1) + ") SELECT " + std::to_string(base) + " + x, -1, 0 FROM n"));
  }
  // Keeps the order of the list, which the comparisons rely on. The list must not be null, as it
  // is used without a check.
  static std::vector<std::int64_t> Ids(const std::unique_ptr<TMyOwnedList<TFileID>>& list) {
    std::vector<std::int64_t> ids;
    for (const auto* item : list->List()) ids.push_back(item->FileID);
    return ids;
  }
};

TEST_F(QueueRowsTest, BothQueuesKeepTheirItemsByKind) {
  Queue(tlDeleteQueue, 9'000'000'001, true, 9'000'000'000);
  Queue(tlDeleteQueue, 2, false, 1);
  Queue(tlMoveQueue, 3, true, 1);
  const auto files = db->GetQItems(tlDeleteQueue, true, false);
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->Count(), 1);
  EXPECT_EQ(files->GetItems(0)->FileID, 9'000'000'001);
  EXPECT_TRUE(files->GetItems(0)->IsFile);
  EXPECT_EQ(files->GetItems(0)->ParentDirID, 9'000'000'000);
  EXPECT_EQ(Ids(db->GetQItems(tlDeleteQueue, false, false)), (std::vector<std::int64_t>{2}));
  // With the last argument true the kind is ignored, so the file and the folder both come back
  // although false was passed for the kind.
  EXPECT_EQ(Ids(db->GetQItems(tlDeleteQueue, false, true)),
            (std::vector<std::int64_t>{9'000'000'001, 2}));
  EXPECT_EQ(Ids(db->GetQItems(tlMoveQueue, true, true)), (std::vector<std::int64_t>{3}));
  // A queue with no matching rows gives an empty list; the next line shows that a table which is
  // not a queue gives null.
  EXPECT_EQ(db->GetQItems(tlMoveQueue, false, false)->Count(), 0);
  EXPECT_EQ(db->GetQItems(tlSTask, true, true), nullptr);
}

TEST_F(QueueRowsTest, DeletionByIdsKindAndParent) {
  // Even ids are files and odd ones are not; 1 to 3 lie in parent 10 and 4 to 6 in parent 20.
  for (std::int64_t id = 1; id <= 6; ++id) Queue(tlMoveQueue, id, id % 2 == 0, id <= 3 ? 10 : 20);
  const std::int64_t ids[] = {1, 2, 3, 4, 5, 6};
  // All six ids are listed, but only files in parent 10 may go, and 2 is the only one.
  EXPECT_TRUE(db->DeleteQItems(tlMoveQueue, true, false, ids, 10));  // 2
  EXPECT_EQ(Ids(db->GetQItems(tlMoveQueue, true, true)),
            (std::vector<std::int64_t>{1, 3, 4, 5, 6}));
  // Parent 0 means any parent, so the three that are not files go from both.
  EXPECT_TRUE(db->DeleteQItems(tlMoveQueue, false, false, ids, 0));  // 1, 3, 5
  EXPECT_EQ(Ids(db->GetQItems(tlMoveQueue, true, true)), (std::vector<std::int64_t>{4, 6}));
  const size_t before = SentCount();
  // An empty list is a success, and the unchanged count shows that no statement was sent. Left to
  // run, a delete without ids could match too much or be malformed.
  EXPECT_TRUE(db->DeleteQItems(tlMoveQueue, true, true, {}, 0));
  EXPECT_EQ(SentCount(), before);
  const std::int64_t four[] = {4};
  EXPECT_TRUE(db->DeleteQItems(tlMoveQueue, true, true, four, 0));
  EXPECT_EQ(Ids(db->GetQItems(tlMoveQueue, true, true)), (std::vector<std::int64_t>{6}));
}

TEST_F(QueueRowsTest, ManyIdsGoInSeveralStatementsUnderTheBound) {
  // The digits alone come to 200,000 times 13, or 2.6 million characters, so under a bound of one
  // million the ids need at least three statements.
  constexpr std::int64_t kCount = 200'000;
  constexpr std::int64_t kBase = 1'000'000'000'000;  // 13 digits: long statements
  FillDeleteQueue(kBase, kCount);
  // Not in the list of ids, so it has to outlive all the batches.
  Queue(tlDeleteQueue, 5, true, 0);
  std::vector<std::int64_t> ids(kCount);
  std::iota(ids.begin(), ids.end(), kBase);

  EXPECT_TRUE(db->DeleteQItems(tlDeleteQueue, true, false, ids, 0));
  const auto statements = Sent("DELETE FROM DeleteQueue");
  EXPECT_GT(statements.size(), 1u);
  for (const auto& sql : statements) EXPECT_LT(sql.size(), 1'000'000u);
  EXPECT_EQ(Ids(db->GetQItems(tlDeleteQueue, true, true)), (std::vector<std::int64_t>{5}));
}

TEST_F(QueueRowsTest, BatchDeletionFailsWhenAnyStatementFailed) {
  // 150,000 ids of 13 digits make 1.95 million characters, so there are at least two statements:
  // one to fail and one to succeed.
  constexpr std::int64_t kCount = 150'000;
  constexpr std::int64_t kBase = 1'000'000'000'000;
  FillDeleteQueue(kBase, kCount);
  // The first statement fails on one of its rows (an integer overflow, an
  // ordinary error); the later ones run.
  ASSERT_TRUE(
      Sync()->ExecSQL("CREATE TRIGGER keep BEFORE DELETE ON DeleteQueue WHEN OLD.Q_FileID = " +
                      std::to_string(kBase + 3) + " BEGIN SELECT abs(-9223372036854775808); END"));
  // The ids ascend from the base, which puts the row that the trigger guards, base + 3, into the
  // first statement.
  std::vector<std::int64_t> ids(kCount);
  std::iota(ids.begin(), ids.end(), kBase);

  // One failure decides the answer, even though later statements deleted their rows.
  EXPECT_FALSE(db->DeleteQItems(tlDeleteQueue, true, false, ids, 0));
  // SQLite undoes a failed statement as a whole. More than one row is therefore left, and not just
  // the guarded one.
  const int left = Count("SELECT count(*) FROM DeleteQueue");
  EXPECT_GT(left, 1);            // the first statement's ids stayed
  EXPECT_LT(left, int(kCount));  // the others were deleted
}

}  // namespace
}  // namespace vexil::test
