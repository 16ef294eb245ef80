// The sync history over a real sync.db: the latest entry of each file that
// the tray window lists, the pages of the history window, and the import of
// the history file of older versions.
#include <gmock/gmock.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "sync/SyncHistory.h"
#include "sync/SyncHistorySave.h"
#include "sync/TrayIcon.h"
#include "sync/tests/SyncedItemTestSupport.h"

namespace vexil::test {
namespace {

using A = TSyncHistoryTaskAction;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Only the refresh of the tray window's list matters here.
struct RecordingTray : ICorvaneTrayIcon {
  void UpdateTrayWinLastFiles() override { ++refreshes; }
  // Atomic because entries are also added from several threads at once, and each may refresh the
  // tray window.
  std::atomic<int> refreshes{0};

  void AddTrayIcon() override {}
  void ChangeTrayIcon(std::uint8_t) override {}
  bool GetAnimated() override { return false; }
  std::string GetHint() override { return {}; }
  std::uint8_t GetTrayIconId() override { return 101; }
  void Hide() override {}
  void SetHint(const std::string&) override {}
  TRect ClickRect() override { return {}; }
  void ShowTrayBalloon(THintTypeEx, const std::string&, const std::string&) override {}
  void HideBalloonHint() override {}
  void StartAnimate(bool) override {}
  bool GetMenuVisible() override { return false; }
  void ShowTrayWindow(const std::string&, bool) override {}
  bool CloseTrayWindow() override { return false; }
  WindowHandle TrayWindowHandle() override { return 0; }
  void DisposeTrayWin() override {}
};

// Fixture that puts a recording tray in the place of the real one and works on the controller's
// own history, so tests can see both the list of latest entries and whether the tray window was
// told of a change.
class SyncHistoryObjectTest : public SyncedItemTest {
 protected:
  SyncHistoryObjectTest() {
    gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(
        kTrayIconForm, [this]() -> std::shared_ptr<ICorvaneTrayIcon> { return tray; });
    // Asks for the form before any entry is added, so that the very first refresh already reaches
    // the recording tray.
    gInterfaceController.Get()->GetFormInstance<ICorvaneTrayIcon>(kTrayIconForm);
    history = SyncHistory();
  }

  static TOwnedRef<TSyncHistoryTask> Entry(std::int64_t id, const std::string& name,
                                           A action = A::shtaUploaded, bool isFile = true,
                                           const std::string& directory = "/s/docs") {
    TOwnedRef<TSyncHistoryTask> task(new TSyncHistoryTask());
    task->id = id;
    task->name = name;
    task->directory = directory;
    task->isFile = isFile;
    task->Action = action;
    return task;
  }
  // Gives up the ownership of the entry: from here on the history is responsible for the raw
  // pointer.
  void Add(TOwnedRef<TSyncHistoryTask> task) { history->AddTask(task.release()); }
  // The latest entries as "name#id", oldest first.
  std::vector<std::string> Latest() {
    std::vector<std::string> names;
    // Held for reading during the walk, since other threads may change the list. The unlock below
    // must name the same kind of lock.
    history->LastUpdates.RWLock(TLockType::ltLockForRead, "LastUpdates");
    for (int i = 0; i < history->LastUpdates.Count(); ++i) {
      const TSyncHistoryTask* task = history->LastUpdates.GetItems(i);
      names.push_back(task->name + "#" + std::to_string(task->id));
    }
    history->LastUpdates.RWUnLock(TLockType::ltLockForRead, "LastUpdates");
    return names;
  }
  // Reads the counter and sets it back to 0 in one step, so each check sees only the refreshes
  // since the one before.
  int Refreshes() { return tray->refreshes.exchange(0); }

  std::shared_ptr<RecordingTray> tray = std::make_shared<RecordingTray>();
  std::shared_ptr<TSyncHistory> history;
};

TEST_F(SyncHistoryObjectTest, TheControllerKeepsOneHistory) {
  EXPECT_EQ(SyncHistory(), history);
  EXPECT_EQ(sync->History.Get(), history);
}

// One step of a run and the latest entries it leaves.
struct LatestCase {
  const char* what;
  std::int64_t id;
  const char* name;
  A action;
  bool isFile;
  std::vector<std::string> latest;  // oldest first
  bool refreshed;                   // the tray window was told
};

TEST_F(SyncHistoryObjectTest, TheLatestEntryOfEachFileEndsLast) {
  // Entries are looked up by id first and then by folder and name. Id 8 is unknown at its first
  // use, so "b.txt" leads to the entry of -3, which it replaces. Id 5 returns as "c.txt" and must
  // also free the name "a.txt"; otherwise the new file 11 would replace the renamed one. Folders,
  // and deletions of files without an entry, leave the list as it was and refresh nothing.
  const std::vector<LatestCase> steps = {
      {"a new file", 5, "a.txt", A::shtaUploaded, true, {"a.txt#5"}, true},
      {"a second file", -3, "b.txt", A::shtaUploaded, true, {"a.txt#5", "b.txt#-3"}, true},
      {"the first again goes to the end",
       5,
       "a.txt",
       A::shtaDownloaded,
       true,
       {"b.txt#-3", "a.txt#5"},
       true},
      {"a temporary id's file updated under its server id is found by folder and name",
       8,
       "b.txt",
       A::shtaUpdated,
       true,
       {"a.txt#5", "b.txt#8"},
       true},
      {"a folder never enters", 9, "Photos", A::shtaAdded, false, {"a.txt#5", "b.txt#8"}, false},
      {"a renamed file is found by its id",
       5,
       "c.txt",
       A::shtaRenamedNew,
       true,
       {"b.txt#8", "c.txt#5"},
       true},
      {"the old name leads nowhere: a new file of that name is a new entry",
       11,
       "a.txt",
       A::shtaUploaded,
       true,
       {"b.txt#8", "c.txt#5", "a.txt#11"},
       true},
      {"a deletion removes the entry",
       8,
       "b.txt",
       A::shtaDeleted,
       true,
       {"c.txt#5", "a.txt#11"},
       true},
      {"deleting a file without an entry changes nothing",
       12,
       "gone.txt",
       A::shtaDeleted,
       true,
       {"c.txt#5", "a.txt#11"},
       false},
  };
  int added = 0;
  for (const LatestCase& step : steps) {
    SCOPED_TRACE(step.what);
    Add(Entry(step.id, step.name, step.action, step.isFile));
    ++added;
    EXPECT_THAT(Latest(), ElementsAreArray(step.latest));
    EXPECT_EQ(Refreshes(), step.refreshed ? 1 : 0);
    // Tasks grows by one at each step, even for the folder and the deletions that the latest list
    // does not take in.
    EXPECT_EQ(history->Tasks.Count(), added) << "every entry of the run is kept";
  }
}

TEST_F(SyncHistoryObjectTest, FolderAndNameAreComparedExactly) {
  // The ids are all different, so two entries could only be merged through their folder and name.
  // Here those differ in the case of one letter, first in the name and then in the folder.
  Add(Entry(-1, "Report.doc"));
  Add(Entry(-2, "report.doc"));
  Add(Entry(-3, "Report.doc", A::shtaUploaded, true, "/s/Docs"));
  // Folder and name are two texts, whatever either holds.
  Add(Entry(-4, "b:::c", A::shtaUploaded, true, "/s/a"));
  // Joined with ":::" into one key, both pairs would read "/s/a:::b:::c" and this entry would
  // replace the one before. Kept as two texts they stay apart.
  Add(Entry(-5, "c", A::shtaUploaded, true, "/s/a:::b"));
  EXPECT_THAT(Latest(),
              ElementsAre("Report.doc#-1", "report.doc#-2", "Report.doc#-3", "b:::c#-4", "c#-5"));
}

TEST_F(SyncHistoryObjectTest, WritersOnManyThreadsLeaveOneEntryPerFile) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        // The ids 1 to 3 always go with the names f0 to f2, so all four threads compete for three
        // files. Each thread deletes at its own values of i, for instance thread 0 at 0, 7 and 14.
        Add(Entry(1 + i % 3, "f" + std::to_string(i % 3),
                  i % 7 == t ? A::shtaDeleted : A::shtaUploaded));
      }
    });
  }
  for (auto& w : writers) w.join();
  // Which files end up deleted depends on how the threads interleave, so only the upper bound is
  // fixed. The run's list loses nothing: 4 times 200 entries.
  EXPECT_LE(history->LastUpdates.Count(), 3);
  EXPECT_EQ(history->Tasks.Count(), 800);
}

TEST_F(SyncHistoryObjectTest, AnEntryIsSavedWithEveryFieldAndReadBackByPage) {
  // The quote would end a text in SQL, and the percent sign and underscore are wildcards in LIKE,
  // so the name comes back unchanged only if it is stored as plain data. The size below needs more
  // than 32 bits for the same kind of proof.
  auto task = Entry(42, "it's 100%_done.txt", A::shtaRenamedNew);
  task->url = "https://files.example.com/d/42";
  task->size = 1234567890123;
  task->Elapsed = 17;
  task->TimeFinish = EncodeDateTime(2026, 12, 17, 6, 30, 15);
  task->optionalStr = "old 'name'.txt";
  task->computerName = "desk||0a1b";
  RecordSyncHistory(std::move(task));
  ASSERT_EQ(history->Count(), 1);

  const auto page = history->Load(0, 10, "rowid", true);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Count(), 1);
  const TSyncHistoryTask& row = *page->GetItems(0);
  EXPECT_EQ(row.id, 42);
  EXPECT_EQ(row.name, "it's 100%_done.txt");
  EXPECT_TRUE(row.isFile);
  EXPECT_EQ(row.url, "https://files.example.com/d/42");
  EXPECT_EQ(row.directory, "/s/docs");
  EXPECT_EQ(row.Action, A::shtaRenamedNew);
  EXPECT_EQ(row.size, 1234567890123);
  EXPECT_EQ(row.Elapsed, 17);
  // A floating value, so it is compared within a small tolerance and not for equality.
  EXPECT_NEAR(row.TimeFinish, EncodeDateTime(2026, 12, 17, 6, 30, 15), 1e-6);
  EXPECT_EQ(row.optionalStr, "old 'name'.txt");
  EXPECT_EQ(row.computerName, "desk||0a1b");
  EXPECT_THAT(Latest(), ElementsAre("it's 100%_done.txt#42")) << "a recorded entry is listed";
}

TEST_F(SyncHistoryObjectTest, PagesComeNewestFirstAndLoadingOnStartKeepsTheFiftyNewest) {
  // Save writes the row alone, without listing the entry, so the latest list is filled only by
  // LoadLastUpdates further down.
  for (int i = 1; i <= 60; ++i) ASSERT_TRUE(Save(*Entry(i, "f" + std::to_string(i))));
  EXPECT_EQ(history->Count(), 60);
  const auto page = history->Load(0, 10, "rowid", true);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Count(), 10);
  EXPECT_EQ(page->GetItems(0)->id, 60);
  EXPECT_EQ(page->GetItems(9)->id, 51);
  // The range includes its start and excludes its end: rows 0 to 9 were the ids 60 to 51, so row
  // 10 is id 50.
  const auto second = history->Load(10, 20, "rowid", true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetItems(0)->id, 50);
  EXPECT_EQ(history->Load(0, 0, "rowid", false)->Count(), 60) << "Start >= Stop: every row";
  // The order must name a column; any other text is turned down with no list. The count after it
  // shows that the second statement did not run.
  EXPECT_EQ(history->Load(0, 10, "rowid; DELETE FROM SHistoryTask", true), nullptr);
  EXPECT_EQ(history->Count(), 60);

  history->LoadLastUpdates();
  const auto latest = Latest();
  ASSERT_EQ(latest.size(), 50u);
  // Of the 60 rows the 50 newest are kept, ids 11 to 60, and they are listed oldest first,
  // although the rows are chosen from the newest end.
  EXPECT_EQ(latest.front(), "f11#11");
  EXPECT_EQ(latest.back(), "f60#60") << "the newest ends last";
  EXPECT_EQ(history->Tasks.Count(), 50);
  EXPECT_EQ(history->Count(), 60) << "loading writes nothing";
}

TEST_F(SyncHistoryObjectTest, ClearingEmptiesTheTableAndTheLatestButNotTheRun) {
  RecordSyncHistory(Entry(1, "a.txt"));
  RecordSyncHistory(Entry(2, "b.txt"));
  history->Clear();
  EXPECT_EQ(history->Count(), 0);
  EXPECT_THAT(Latest(), IsEmpty());
  EXPECT_EQ(history->Tasks.Count(), 2);
  // The same id, folder and name as before the clearing. An index left behind would lead to an
  // entry that is no longer in the list.
  Add(Entry(1, "a.txt"));
  EXPECT_THAT(Latest(), ElementsAre("a.txt#1")) << "the indexes were emptied too";
}

TEST_F(SyncHistoryObjectTest, AFailedReadOrCountIsNeutral) {
  // Without its table every statement on the history fails, which covers the reading, the counting
  // and the saving at once.
  ASSERT_TRUE(db->GetConnection(TTableList::tlSHistory)->ExecSQL("DROP TABLE SHistoryTask"));
  EXPECT_EQ(history->Count(), 0);
  const auto page = history->Load(0, 10, "rowid", true);
  EXPECT_TRUE(!page || page->Count() == 0);
  EXPECT_FALSE(Save(*Entry(1, "a.txt")));
  RecordSyncHistory(Entry(1, "a.txt"));
  EXPECT_THAT(Latest(), ElementsAre("a.txt#1")) << "an entry that failed to save is still listed";
}

// ---- The history file of older versions ----

class LegacyHistoryImportTest : public SyncHistoryObjectTest {
 protected:
  // LoadXML takes the place of the old file from these two fields, so they are set before any test
  // calls it.
  LegacyHistoryImportTest() {
    history->Path = desktop->Path.myUserDir;
    history->FileName = "shistory.xml";
  }
  void WriteLegacy(const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is completely on
    // disk before LoadXML opens the file.
    std::ofstream(history->Path + "/" + history->FileName) << text;
  }
};

TEST_F(LegacyHistoryImportTest, WithoutTheFileNothingIsImported) {
  // A missing file is a success with nothing to do, unlike a damaged one, which gives false.
  EXPECT_TRUE(history->LoadXML());
  EXPECT_EQ(history->Tasks.Count(), 0);
}

TEST_F(LegacyHistoryImportTest, GoodRecordsAreImportedAndABadOneIsSkipped) {
  WriteLegacy(R"(<?xml version="1.0"?>
<SyncHistory><Tasks>
  <Task0><name>a.txt</name><isFile>True</isFile><url>http://x/a</url><directory>/s/docs</directory>
    <Action>3</Action><size>12</size><Elapsed>4</Elapsed><TimeFinish>17.12.2026 6:05:09</TimeFinish>
    <optionalStr></optionalStr><id>77</id><computerName>desk</computerName></Task0>
  <Task1><name>broken.txt</name><isFile>True</isFile><Action></Action><size>1</size>
    <Elapsed>1</Elapsed><TimeFinish>17.12.2026 6:05:09</TimeFinish></Task1>
  <Task2><name>Photos</name><isFile>maybe</isFile><directory>/s</directory><Action>1</Action>
    <size>0</size><Elapsed>0</Elapsed><TimeFinish>01.02.2013 23:59:00</TimeFinish></Task2>
  <Task3><name>late.txt</name><isFile>True</isFile><Action>4</Action><size>1</size>
    <Elapsed>1</Elapsed><TimeFinish>31.02.2013 10:00:00</TimeFinish></Task3>
</Tasks></SyncHistory>)");
  ASSERT_TRUE(history->LoadXML());
  // Task0 and Task2 remain. Task1 is skipped for its empty action and Task3 for 31 February, a
  // date that does not exist; neither stops the import of the others.
  ASSERT_EQ(history->Tasks.Count(), 2);
  const TSyncHistoryTask& first = *history->Tasks.GetItems(0);
  EXPECT_EQ(first.name, "a.txt");
  EXPECT_TRUE(first.isFile);
  EXPECT_EQ(first.url, "http://x/a");
  EXPECT_EQ(first.Action, A::shtaUploaded);
  EXPECT_EQ(first.size, 12);
  EXPECT_EQ(first.Elapsed, 4);
  // The file writes the day first and the hour without a leading zero: "17.12.2026 6:05:09" is 17
  // December, five past six.
  EXPECT_NEAR(first.TimeFinish, EncodeDateTime(2026, 12, 17, 6, 5, 9), 1e-6);
  EXPECT_EQ(first.id, 77);
  EXPECT_EQ(first.computerName, "desk");
  const TSyncHistoryTask& folder = *history->Tasks.GetItems(1);
  EXPECT_EQ(folder.name, "Photos");
  EXPECT_FALSE(folder.isFile) << "not a Boolean: false";
  EXPECT_EQ(folder.id, 0) << "no id element";
  EXPECT_EQ(folder.computerName, "");

  ASSERT_TRUE(history->Save());
  EXPECT_EQ(history->Count(), 2);
  // In ascending row order the first record of the file comes first, so saving keeps the order of
  // the import.
  EXPECT_EQ(history->Load(0, 0, "rowid", false)->GetItems(0)->name, "a.txt");
}

TEST_F(LegacyHistoryImportTest, AnUnreadableFileIsLoggedAndFalse) {
  // The text breaks off inside an element, so no parser can complete it. The load must catch that,
  // log it under its own name and leave the run's list empty.
  WriteLegacy("<SyncHistory><Tasks><Task0><name>a");
  EXPECT_FALSE(history->LoadXML());
  EXPECT_EQ(history->Tasks.Count(), 0);
  EXPECT_TRUE(Contains(LogUpToNow(), "TSyncHistory.LoadXML"));
}

}  // namespace
}  // namespace vexil::test
