// The import of the XML state files of older versions over a real sync.db:
// the folder list, the items and the transfers of each folder, and the rows
// that the import's order writes from them.
#include <gmock/gmock.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/TextTable.h"
#include "model/Segment.h"
#include "sync/LegacyImport.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderTransfers.h"
#include "sync/SyncList.h"
#include "sync/tests/SyncedItemTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using DTS = TDownloadTaskStatus;
using FS = TSyncFolderStatus;
using S = TSyncTaskStatus;
using ST = TSyncStopType;
using A = TSyncTaskAction;

// The file names "sync.stasks.300.xml" and "sync.dtasks.300.xml" and the parentID in Transfer
// spell this id out as text, so a change here has to be made there too.
constexpr std::int64_t kFolderId = 300;

// Each test writes the XML files into the user directory, runs a loader on them and compares the
// objects it gives. The loaders build on each other: the folder list comes first, then a folder's
// items, then its transfers, which are matched against the items just read.
class LegacyImportTest : public SyncedItemTest {
 protected:
  // An existing file of that name is replaced, so a test can write the same file twice. Binary
  // mode keeps the bytes as given, which the windows-1251 text needs, and the temporary stream
  // closes the file at the end of the statement, before a loader opens it.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(desktop->Path.myUserDir + "/" + name, std::ios::binary) << text;
  }
  // A folder of the list, not stored, as the folder-list import leaves it.
  TSyncFolder* ImportedFolder(FS status = FS::sfsSynced) {
    auto* folder = new TSyncFolder();
    folder->ID = kFolderId;
    folder->Name = "Docs";
    // A folder directly under the sandbox's root: the root item made for it is expected to have
    // that root as its directory.
    folder->PCFolder = sandbox.Dir("Docs").string();
    folder->SetStatus(status);
    sync->List.Add(folder);
    return folder;
  }
  // Name and id go into one string, as in "Docs#13", so that a single ElementsAre checks the order
  // and that each name kept its own id.
  std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    for (int i = 0; i < sync->List.Count(); ++i) {
      names.push_back(sync->List.GetItems(i)->Name + "#" +
                      std::to_string(sync->List.GetItems(i)->ID));
    }
    return names;
  }
  static std::vector<std::string> ItemNames(const TSyncTaskList& items) {
    std::vector<std::string> names;
    for (int i = 0; i < items.Count(); ++i) names.push_back(items.GetItems(i)->name);
    return names;
  }
  static std::vector<std::int64_t> TaskIds(const TDownloadTaskList& tasks) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < tasks.Count(); ++i) ids.push_back(tasks.GetItems(i)->id);
    return ids;
  }
  // Gives the first item of that name, or null if none was read. Callers that dereference the
  // result at once depend on the entry having been kept.
  static const TSyncTask* ItemNamed(const TSyncTaskList& items, const std::string& name) {
    for (int i = 0; i < items.Count(); ++i) {
      if (items.GetItems(i)->name == name) return items.GetItems(i);
    }
    return nullptr;
  }
};

// One item entry; `extra` adds or overrides elements after the usual ones.
std::string Item(const std::string& name, std::int64_t id, bool isFile, int status,
                 const std::string& extra = "") {
  // The tag is made of the file flag and the id: file 5 becomes STask-15, folder 300 becomes
  // STask0300 and the upload -30 becomes STask-1-30. The two dates differ in form on purpose of
  // the checks: one has a single-digit hour and seconds, the other no seconds.
  return "<STask" + std::string(isFile ? "-1" : "0") + std::to_string(id) + "><name>" + name +
         "</name><isFile>" + (isFile ? "-1" : "0") + "</isFile><id>" + std::to_string(id) +
         "</id><downloadLink>http://d/" + name +
         "</downloadLink><directLink></directLink><size>10</size><parentId>" +
         std::to_string(kFolderId) +
         "</parentId><directory>/s/Docs</directory><date>17.12.2026 9:05:30</date>"
         "<dateLocal>16.12.2026 8:00</dateLocal><Status>" +
         std::to_string(status) + "</Status><Action>0</Action><md5>ABCDEF</md5>" + extra +
         "</STask" + std::string(isFile ? "-1" : "0") + std::to_string(id) + ">";
}

// The entry with one element's text replaced.
std::string With(std::string entry, const std::string& element, const std::string& text) {
  // The brackets are part of the search, so "date" does not hit the dateLocal element. With "size"
  // and "12kB", the text 10 between the tags is cut out and 12kB put in its place.
  const std::string open = "<" + element + ">", close = "</" + element + ">";
  // The element has to be in the entry: the position is computed from the find result without a
  // check for a miss.
  const std::size_t from = entry.find(open) + open.size();
  return entry.replace(from, entry.find(close, from) - from, text);
}

// The entries' order matters to the tests: items come out in the order of the file, unlike the
// folders of sync.xml, which come out reversed.
std::string Items(const std::string& entries) {
  return "<?xml version=\"1.0\"?><XMLFolderSTasks><STasks>" + entries +
         "</STasks></XMLFolderSTasks>";
}

// One transfer entry of a file unless told.
std::string Transfer(std::int64_t id, int status, int action, const std::string& extra = "",
                     bool isFile = true) {
  // The flag is written as True or False here, where the item entries use -1 and 0, so both
  // spellings get read. A transfer has 100 of its 300 bytes loaded, and its update id, data center
  // and ranges are present only when passed in `extra`.
  return "<DTask" + std::to_string(id) + "><isFile>" + (isFile ? "True" : "False") +
         "</isFile><Name>t" + std::to_string(id) +
         ".bin</Name><URL>http://d/t</URL><FileSize>300</FileSize><LoadSize>100</LoadSize>"
         "<Directory>/s/Docs</Directory><Status>" +
         std::to_string(status) +
         "</Status><SubLevel>1</SubLevel><Elapsed>5</Elapsed><TempFile>/tmp/t.crvx</TempFile>"
         "<ErrorText></ErrorText><Id>" +
         std::to_string(id) + "</Id><Action>" + std::to_string(action) +
         "</Action><parentID>300</parentID>" + extra + "</DTask" + std::to_string(id) + ">";
}

std::string Transfers(const std::string& entries) {
  return "<?xml version=\"1.0\"?><XMLFolderDTasks><DTasks>" + entries +
         "</DTasks></XMLFolderDTasks>";
}

// ---- sync.xml ----

TEST_F(LegacyImportTest, WithoutSyncXmlTheListStaysAsItIs) {
  // A missing file counts as success. The one folder is there from the fixture's set-up, so the
  // count shows that the load did not clear the list.
  EXPECT_TRUE(LoadXML(sync->List));
  EXPECT_EQ(sync->List.Count(), 1);
}

TEST_F(LegacyImportTest, FoldersAreReadFromTheLastAndABadEntryIsLeftOut) {
  // The fixture's own folder goes first, so that the names compared below can come only from the
  // file.
  sync->List.ClearItems();
  Write("sync.xml", R"(<?xml version="1.0"?>
<XMLSync><curLocalID>-4000000000</curLocalID></XMLSync>)");
  EXPECT_FALSE(LoadXML(sync->List)) << "a counter beyond 32 bits does not read";

  // Two entries are bad, one by an id that is no number and one by the status 99. Folder4 has
  // neither a status nor a siteSHId, to show the defaults for elements that are absent.
  Write("sync.xml", R"(<?xml version="1.0"?>
<XMLSync><curLocalID>-150</curLocalID><Folders>
  <Folder0><Name>Photos</Name><PCFolder>/s/Photos</PCFolder><AccountFolder>/Photos</AccountFolder>
    <Id>11</Id><Status>1</Status></Folder0>
  <Folder1><Name>Broken</Name><PCFolder>/s/Broken</PCFolder><Id>x12</Id><Status>3</Status></Folder1>
  <Folder2><Name>Docs</Name><PCFolder>/s/Docs</PCFolder><AccountFolder>/Docs</AccountFolder>
    <Id>13</Id><Status>3</Status><siteSHId>9876543210</siteSHId><mappedDrive>X:</mappedDrive></Folder2>
  <Folder3><Name>Bad status</Name><Id>14</Id><Status>99</Status></Folder3>
  <Folder4><Name>Plain</Name><PCFolder>/s/Plain</PCFolder><Id>15</Id></Folder4>
</Folders></XMLSync>)");
  ASSERT_TRUE(LoadXML(sync->List));
  // Entries 4, 2 and 0 remain, in that order. The bad entries cost only themselves; the document
  // still reads as a whole.
  EXPECT_THAT(FolderNames(), ElementsAre("Plain#15", "Docs#13", "Photos#11"));
  EXPECT_EQ(sync->List.curLocalID, -150);
  const TSyncFolder& plain = *sync->List.GetItems(0);
  EXPECT_EQ(plain.Status(), FS::sfsNew);
  EXPECT_EQ(plain.siteSHId, -1);
  const TSyncFolder& docs = *sync->List.GetItems(1);
  EXPECT_EQ(docs.PCFolder, "/s/Docs");
  EXPECT_EQ(docs.AccountFolder, "/Docs");
  EXPECT_EQ(docs.Status(), FS::sfsSynced);
  // The value needs more than 32 bits, which this field takes although the counter does not.
  EXPECT_EQ(docs.siteSHId, 9876543210);
  EXPECT_EQ(docs.mappedDrive, "X:");
  EXPECT_EQ(sync->List.GetItems(2)->Status(), FS::sfsNew) << "an analysing folder starts anew";
}

// A failed read is not the same as a missing file: the list that was there is gone afterwards, and
// the failure is logged with its reason.
TEST_F(LegacyImportTest, ADocumentThatDoesNotReadEmptiesTheList) {
  // Taken from the text table rather than written out, so the check follows the wording the
  // program itself logs.
  const std::string cantLoad = TranslatedText("Errors", "cantLoad");
  struct Case {
    const char* name;
    std::string text;
    std::string logged;
  };
  // The first document is well-formed and its folder is complete; it fails for the missing counter
  // alone. The other two fail in the parser, and the log has to carry a part of the parser's
  // message.
  const std::vector<Case> cases = {
      {"no counter",
       "<XMLSync><Folders><Folder0><Name>A</Name><Id>1</Id></Folder0></Folders></XMLSync>",
       cantLoad},
      {"not well-formed", "<XMLSync><curLocalID>-5</curLocalID><Folders>", "well-formed"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such\"?><XMLSync/>", "x-no-such"},
  };
  // The log is read from its beginning each time, so the expected number of failure lines grows by
  // one with each case: 1, 2, 3.
  int failures = 0;
  for (const Case& c : cases) {
    // Puts a folder into the list before each load; without it the later cases would find the list
    // empty already and the count of 0 would prove nothing.
    ImportedFolder();
    Write("sync.xml", c.text);
    EXPECT_FALSE(LoadXML(sync->List)) << c.name;
    EXPECT_EQ(sync->List.Count(), 0) << c.name;
    const auto log = LogUpToNow(c.name);
    EXPECT_EQ(CountOf(log, "TSyncList.LoadXML"), ++failures) << c.name;
    EXPECT_TRUE(Contains(log, c.logged)) << c.name;
  }
}

TEST_F(LegacyImportTest, ADeclaredEncodingIsConverted) {
  sync->List.ClearItems();
  // "Фото" in windows-1251.
  Write("sync.xml",
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><XMLSync><curLocalID>-3</curLocalID>"
        "<Folders><F><Name>\xD4\xEE\xF2\xEE</Name><Id>7</Id></F></Folders></XMLSync>");
  ASSERT_TRUE(LoadXML(sync->List));
  // The four single bytes have become four two-byte UTF-8 characters. The entry's tag here is F
  // and not Folder0, so the reader does not depend on that name.
  EXPECT_THAT(FolderNames(), ElementsAre("\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE#7"));
}

// ---- sync.stasks.<id>.xml ----

TEST_F(LegacyImportTest, AMissingOrEmptyItemFileGivesTheRootItemAndANewFolder) {
  TSyncFolder* folder = ImportedFolder();
  // The first pass has no file; the second has one whose only item carries the deleted status 4
  // and is dropped. Both end without items and must give the same result.
  for (const bool written : {false, true}) {
    if (written) Write("sync.stasks.300.xml", Items(Item("gone.txt", 5, true, 4)));
    // Set back on each pass, as the load before it left the folder new; otherwise the second pass
    // could not show that its own load changed the state.
    folder->SetStatus(FS::sfsSynced);
    const auto items = LoadSTasksXML(*folder);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->Count(), 1) << written;
    const TSyncTask& root = *items->GetItems(0);
    EXPECT_EQ(root.name, "Docs");
    EXPECT_FALSE(root.isFile);
    EXPECT_EQ(root.id, kFolderId);
    EXPECT_EQ(root.SFolder_id, kFolderId);
    // The root item stands for the folder itself, so its directory is the one that holds the
    // folder, not the folder's own path.
    EXPECT_EQ(root.directory, sandbox.Root().string());
    EXPECT_EQ(root.Status, S::stsSynced);
    EXPECT_EQ(folder->Status(), FS::sfsNew) << written;
    EXPECT_EQ(folder->STasksFileName, "sync.stasks.300.xml");
    EXPECT_EQ(folder->STasksPath, desktop->Path.myUserDir);
  }
}

TEST_F(LegacyImportTest, ItemsAreReadAndDeletedOrUnreadableOnesLeftOut) {
  TSyncFolder* folder = ImportedFolder();
  // Four entries must go: status 4 is deleted, 12kB is no size, an empty date does not read and 17
  // is no status. Each has just one thing wrong, so a kept entry points to the check that failed.
  Write("sync.stasks.300.xml",
        Items(Item("Docs", kFolderId, false, 1) + Item("a.txt", 5, true, 0, "<retry>2</retry>") +
              Item("deleted.txt", 6, true, 4) +
              With(Item("bad size.txt", 7, true, 0), "size", "12kB") +
              With(Item("no date.txt", 8, true, 0), "date", "") +
              Item("bad status.txt", 9, true, 17) +
              Item("stopped.txt", 10, true, 5,
                   "<doNotSync>True</doNotSync><errorText>Access denied</errorText>")));
  const auto items = LoadSTasksXML(*folder);
  ASSERT_TRUE(items);
  EXPECT_THAT(ItemNames(*items), ElementsAre("Docs", "a.txt", "stopped.txt"));
  EXPECT_EQ(folder->Status(), FS::sfsSynced) << "a folder with items keeps its state";

  const TSyncTask& file = *ItemNamed(*items, "a.txt");
  EXPECT_TRUE(file.isFile);
  EXPECT_EQ(file.id, 5);
  EXPECT_EQ(file.SFolder_id, kFolderId);
  EXPECT_EQ(file.parentId, kFolderId);
  EXPECT_EQ(file.size, 10);
  EXPECT_EQ(file.downloadLink, "http://d/a.txt");
  EXPECT_EQ(file.directory, "/s/Docs");
  // The dates count in days, so 1e-6 is less than a tenth of a second and a wrong second would
  // show. The day comes before the month in the file.
  EXPECT_NEAR(file.date, EncodeDateTime(2026, 12, 17, 9, 5, 30), 1e-6);
  EXPECT_NEAR(file.dateLocal, EncodeDateTime(2026, 12, 16, 8, 0), 1e-6);
  EXPECT_EQ(file.Status, S::stsNew);
  EXPECT_EQ(file.md5, "ABCDEF");
  EXPECT_EQ(file.retry, 2);
  EXPECT_EQ(file.stopType, ST::sstNone);
  EXPECT_FALSE(ItemNamed(*items, "Docs")->isFile);

  const TSyncTask& stopped = *ItemNamed(*items, "stopped.txt");
  EXPECT_TRUE(stopped.doNotSync);
  EXPECT_EQ(stopped.stopType, ST::sstError);
  EXPECT_EQ(stopped.GetErrorText(), "Access denied");
  // The lookup goes by id and file flag. Loading the items thus has an effect beyond the returned
  // list: it also fills the list of active tasks.
  auto entry = sync->ActiveTasks.GetTaskById(TSyncHistoryTaskAction::shtaNone, 10, true);
  ASSERT_TRUE(entry) << "the error stop is listed among the errors";
  // The cast is unchecked and relies on an entry found in this way being an error entry.
  EXPECT_EQ(static_cast<TSTaskError*>(entry.get())->text, "Access denied");
  EXPECT_FALSE(sync->ActiveTasks.GetTaskById(TSyncHistoryTaskAction::shtaNone, 5, true));
}

// The result is null and not a list with a root item, so a caller can tell a damaged file from a
// missing one.
TEST_F(LegacyImportTest, AnItemFileThatDoesNotReadGivesNothing) {
  TSyncFolder* folder = ImportedFolder();
  Write("sync.stasks.300.xml", "<XMLFolderSTasks><STasks><a>");
  EXPECT_FALSE(LoadSTasksXML(*folder));
  EXPECT_TRUE(Contains(LogUpToNow(), "TSyncFolder.LoadSTasksXML"));
}

// ---- sync.dtasks.<id>.xml ----

TEST_F(LegacyImportTest, TransfersOfItemsStillToDoAreKeptStoppedWithTheirRanges) {
  // Each transfer stands for one rule. Kept are 21 and the upload -30 for new items, 23 for a
  // folder and -40 for an updated item. Left out are 22, whose file is synced, 25 and 26 for their
  // status, 27 for its unreadable level, 28, which has no item, and -31 for its empty data center.
  TSyncFolder* folder = ImportedFolder();
  Write("sync.stasks.300.xml",
        Items(Item("Docs", kFolderId, false, 1) + Item("new.bin", 21, true, 0) +
              Item("synced.bin", 22, true, 1) + Item("Sub", 23, false, 1) +
              Item("upd.bin", 24, true, 2) + Item("loaded.bin", 25, true, 0) +
              Item("deleted.bin", 26, true, 0) + Item("bad.bin", 27, true, 0) +
              Item("up.bin", -30, true, 0) + Item("up2.bin", -31, true, 0)));
  // The middle range does not read. Only that range is to be lost; the transfer and the ranges on
  // either side of it stay.
  const std::string ranges =
      "<SegmentsOK><Segment0>0-99</Segment0><Segment1>junk</Segment1>"
      "<Segment2>200-249</Segment2></SegmentsOK>";
  Write("sync.dtasks.300.xml",
        Transfers(Transfer(21, 3, 2, ranges) + Transfer(22, 0, 2) + Transfer(23, 7, 2, "", false) +
                  Transfer(-40, 1, 2, "<updateFileId>24</updateFileId>") + Transfer(25, 2, 2) +
                  Transfer(26, 6, 2) + With(Transfer(27, 0, 2), "SubLevel", "deep") +
                  Transfer(28, 0, 2) +
                  Transfer(-30, 0, 1,
                           "<fileDataCenter>4</fileDataCenter><uploadUrl>http://u/1</uploadUrl>") +
                  Transfer(-31, 0, 1, "<fileDataCenter></fileDataCenter>")));
  // The items have to be read first: the transfers are looked up among them, and each one kept
  // writes its id into its item's DTask_id.
  const auto items = LoadSTasksXML(*folder);
  ASSERT_TRUE(items);
  const auto tasks = LoadDTasksXML(*folder, *items);
  ASSERT_TRUE(tasks);
  EXPECT_THAT(TaskIds(*tasks), ElementsAre(21, 23, -40, -30));
  EXPECT_EQ(folder->DTasksFileName, "sync.dtasks.300.xml");
  // The files hold the statuses 3, 7, 1 and 0 for these four; whatever a transfer was doing, it
  // comes in stopped.
  for (int i = 0; i < tasks->Count(); ++i) {
    EXPECT_EQ(tasks->GetItems(i)->Status, DTS::dtsStoped) << tasks->GetItems(i)->id;
  }
  EXPECT_EQ(ItemNamed(*items, "new.bin")->DTask_id, 21);
  EXPECT_EQ(ItemNamed(*items, "Sub")->DTask_id, 23) << "a synced folder's transfer is kept";
  EXPECT_EQ(ItemNamed(*items, "upd.bin")->DTask_id, -40) << "found by its update id";
  EXPECT_EQ(ItemNamed(*items, "up.bin")->DTask_id, -30);
  // A transfer left out must leave no link behind, so the item keeps 0.
  EXPECT_EQ(ItemNamed(*items, "synced.bin")->DTask_id, 0);
  EXPECT_EQ(ItemNamed(*items, "loaded.bin")->DTask_id, 0);

  const TDownloadTask& file = *tasks->GetItems(0);
  EXPECT_EQ(file.name, "t21.bin");
  EXPECT_EQ(file.FileSize, 300);
  EXPECT_EQ(file.LoadSize, 100);
  EXPECT_EQ(file.subLevel, 1);
  EXPECT_EQ(file.Elapsed, 5);
  EXPECT_EQ(file.TempFile, "/tmp/t.crvx");
  EXPECT_EQ(file.Action, A::staDownload);
  EXPECT_EQ(file.parentID, 300);
  ASSERT_NE(file.SegmentsOK, nullptr);
  ASSERT_EQ(file.SegmentsOK->Count(), 2);
  EXPECT_EQ(file.SegmentsOK->GetItems(0)->Start, 0);
  EXPECT_EQ(file.SegmentsOK->GetItems(0)->Finish, 99);
  EXPECT_EQ(file.SegmentsOK->GetItems(1)->Start, 200);
  EXPECT_EQ(file.SegmentsOK->GetItems(1)->Finish, 249);
  // The range text holds no id; it is filled in from the transfer the range belongs to.
  EXPECT_EQ(file.SegmentsOK->GetItems(1)->DTask_Id, 21);
  const TDownloadTask& upload = *tasks->GetItems(3);
  EXPECT_EQ(upload.fileDataCenter, 4);
  EXPECT_EQ(upload.uploadUrl, "http://u/1");
}

TEST_F(LegacyImportTest, AMissingTransferFileGivesNoneAndOneThatDoesNotReadNothing) {
  // No file means an empty list, and a file that breaks off means null. An empty item list is
  // enough here, since no transfer gets as far as being matched.
  TSyncFolder* folder = ImportedFolder();
  TSyncTaskList items;
  auto tasks = LoadDTasksXML(*folder, items);
  ASSERT_TRUE(tasks);
  EXPECT_EQ(tasks->Count(), 0);
  Write("sync.dtasks.300.xml", "<XMLFolderDTasks><DTasks>");
  EXPECT_FALSE(LoadDTasksXML(*folder, items));
  EXPECT_TRUE(Contains(LogUpToNow(), "TSyncFolder.LoadDTasksXML"));
}

// ---- The import's order ----

TEST_F(LegacyImportTest, TheImportOrderWritesRowsThatMatchTheFiles) {
  sync->List.ClearItems();
  Write("sync.xml",
        "<XMLSync><curLocalID>-60</curLocalID><Folders><F><Name>Docs</Name>"
        "<PCFolder>/s/Docs</PCFolder><AccountFolder>/Docs</AccountFolder>"
        "<Id>300</Id><Status>3</Status></F></Folders></XMLSync>");
  Write("sync.stasks.300.xml", Items(Item("Docs", kFolderId, false, 1) +
                                     Item("new.bin", 21, true, 0) + Item("old.txt", 22, true, 1)));
  Write("sync.dtasks.300.xml",
        Transfers(Transfer(21, 3, 2, "<SegmentsOK><Segment0>0-99</Segment0></SegmentsOK>")));

  ASSERT_TRUE(LoadXML(sync->List));
  // The folders are stored before their items and transfers are read. The reference taken next
  // points into the list, so the list must not be emptied while it is in use.
  ASSERT_TRUE(Save(sync->List, true));
  TSyncFolder& folder = *sync->List.GetItems(0);
  auto items = LoadSTasksXML(folder);
  ASSERT_TRUE(items);
  auto tasks = LoadDTasksXML(folder, *items);
  ASSERT_TRUE(tasks);
  // One transaction spans the transfers and the items. Begin and end are called with the same name
  // and table.
  db->BeginTransaction("TDesktop.ConvertDB", TTableList::tlSTask,
                       TSQLBeginTransactionType::btGlobal);
  // The transfers are written before the items that refer to them by DTask_id. If the first save
  // fails, the second is not tried.
  const bool saved = SaveDTasks(*tasks, true, true) && SaveSTasks(*items, true);
  // Ended before the result is asserted, as a failing ASSERT leaves the test at once and would
  // skip this call.
  db->EndTransaction("TDesktop.ConvertDB", TTableList::tlSTask);
  ASSERT_TRUE(saved);

  const auto stored = db->GetSFolderById(kFolderId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->PCFolder, "/s/Docs");
  EXPECT_EQ(stored->Status(), FS::sfsSynced);
  const auto file = Read(21, true);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->DTask_id, 21);
  EXPECT_EQ(file->SFolder_id, kFolderId);
  // The tolerance is wider than for the loaded item, a little under one second, as the date has
  // been through the database.
  EXPECT_NEAR(file->date, EncodeDateTime(2026, 12, 17, 9, 5, 30), 1e-5);
  EXPECT_EQ(Read(22, true)->Status, S::stsSynced);
  EXPECT_EQ(Read(kFolderId)->name, "Docs");
  const auto task = db->GetDTaskById(21, true);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Status, DTS::dtsStoped);
  EXPECT_EQ(task->LoadSize, 100);
  const auto& segments = db->SegmentOkTable();
  // The range row is found by the transfer's id, 21, and by its end, which proves that saving the
  // transfer saved its range too.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + segments.GetTableName() + " WHERE " + segments.Id +
                  " = 21 AND " + segments.Finish + " = 99"),
            1);
}

}  // namespace
}  // namespace vexil::test
