// The server-history check of a sync folder against the stand-in service,
// over a real sync.db and real files, with the real sync actions it hands
// the events to.
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/LocalDisk.h"
#include "foundation/UserOptions.h"
#include "model/SyncQueueRow.h"
#include "serverapi/Account.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/ItemServer.h"
#include "serverapi/ItemServerWeb.h"
#include "sync/ServerFolderListing.h"
#include "sync/SiteHistoryEvents.h"
#include "sync/SyncFolderHistory.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncHistory.h"
#include "sync/SyncQueue.h"
#include "sync/tests/AnalysisTestSupport.h"
#include "sync/tests/SyncQueueTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using enum TSiteHistoryTaskOperation;
using A = TSyncHistoryTaskAction;

// Counts the wake-ups of the summary.
class CountingSummary : public ISyncSummaryThread {
 public:
  void ShowSummary() override { ++shown; }
  void Stop() override {}
  std::atomic<int> shown{0};
};

class SyncFolderHistoryTest : public AnalysisTest {
 protected:
  SyncFolderHistoryTest() {
    sync->showSyncSummaryThread = summary;
    history = std::make_unique<TSyncFolderHistory>(folder);
  }
  ~SyncFolderHistoryTest() override {
    LocalDisk::SetDiskFault(nullptr);
    SetItemServer(nullptr);
    // The free-space worker the check starts waits on the clock first.
    EXPECT_TRUE(WaitUntil([&] {
      clock.Advance(std::chrono::seconds(1));
      return gThreadCount.GetAccountFreeSpace.load() == 0;
    }));
  }

  // A file on the service, its synced row and its local copy.
  std::int64_t SyncedFile(std::int64_t parent, const std::string& name,
                          const std::string& md5 = "0123456789abcdef0123456789abcdef") {
    const std::int64_t id = Service().CreateFile(login, parent, name, 3, md5);
    File(id, parent, name, md5, 3);
    Write(std::filesystem::relative(paths.at(parent) + "/" + name, rootPath).string(), "abc");
    return id;
  }
  std::int64_t SyncedFolder(std::int64_t parent, const std::string& name) {
    const std::int64_t id = Service().CreateFolder(login, parent, name);
    Folder(id, parent, name);
    std::filesystem::create_directories(paths.at(id));
    return id;
  }
  std::string NameOf(std::int64_t file) { return Read(file, true)->name; }
  // The local renames the check makes, by the file's old name, in order; the
  // file layer's hook answers `answer` (an error number, 0 to let it pass)
  // before each.
  void OnLocalRename(std::function<int(const std::string& name)> answer) {
    LocalDisk::SetDiskFault([answer](std::string_view step, const std::string& path) {
      return step == "rename" ? answer(std::filesystem::path(path).filename().string()) : 0;
    });
  }
  // What the web site changes: no computer in its events.
  void WebChange(const std::string& op, bool isFile, std::int64_t id, httplib::Params more = {}) {
    more.emplace("op", op);
    more.emplace("file", isFile ? "1" : "0");
    more.emplace("id", std::to_string(id));
    Service().Admin("/admin/change", more);
  }
  std::int64_t LastEvent() { return AcquireMyWeb()->getHistoryLastId(rootId); }
  // The history so far counts as applied.
  void PassHistory() { folder->siteSHId = LastEvent(); }

  // A stored event, as if the server had sent it with the rest.
  static void Store(std::int64_t id, std::int64_t item, TSiteHistoryTaskOperation op,
                    bool isFile = true, const std::string& computer = "", std::int64_t parent = 0) {
    TSiteHistoryTask e;
    e.ID = id;
    e.fileID = item;
    e.IsFile = isFile;
    e.Operation = op;
    e.computerName = computer;
    e.parentDirId = parent;
    ASSERT_TRUE(GlobalDB()->AddItem(TTableList::tlSiteTask, &e));
  }
  static int StoredEvents() { return GlobalDB()->SHTCount(""); }
  // The names the tasks window lists among the sync errors.
  std::vector<std::string> ListedErrors() const {
    TActiveList& errors = sync->ActiveTasks.Error;
    std::vector<std::string> names;
    for (int i = 0; i < errors.Count(); ++i) {
      names.push_back(static_cast<TSTaskError*>(errors.GetItems(i))->name);
    }
    return names;
  }

  bool Check() {
    bool isUpdate = false;
    return history->Check(isUpdate);
  }

  std::shared_ptr<CountingSummary> summary = std::make_shared<CountingSummary>();
  std::unique_ptr<TSyncFolderHistory> history;
};

TEST_F(SyncFolderHistoryTest, WebSiteChangesReachTheirItemsOnceEach) {
  const std::int64_t a = SyncedFile(rootId, "a.txt");
  const std::int64_t b = SyncedFile(rootId, "b.txt");
  const std::int64_t c = SyncedFile(rootId, "c.txt");
  PassHistory();
  for (const char* name : {"a1.txt", "a2.txt", "a3.txt"})
    WebChange("rename", true, a, {{"name", name}});
  WebChange("delete", true, b);
  WebChange("update", true, c, {{"size", "9"}, {"md5", "FEDCBA9876543210FEDCBA9876543210"}});

  ASSERT_TRUE(Check());
  EXPECT_THAT(calls.Take(), IsEmpty()) << "nothing goes back to the server";
  EXPECT_EQ(NameOf(a), "a3.txt");
  EXPECT_EQ(HistoryRecords("a3.txt", TSyncHistoryTaskAction::shtaRenamedOld), 1)
      << "three renames, applied as one";
  EXPECT_TRUE(std::filesystem::exists(rootPath + "/a3.txt"));
  EXPECT_FALSE(Read(b, true));
  EXPECT_THAT(TrashedNames(), ElementsAre("b.txt"));
  const auto updated = Read(c, true);
  EXPECT_EQ(updated->md5, "fedcba9876543210fedcba9876543210");
  EXPECT_EQ(updated->Action, TSyncTaskAction::staDownload);
  EXPECT_EQ(folder->siteSHId, LastEvent());
  EXPECT_EQ(StoredEvents(), 0);
  EXPECT_EQ(summary->shown.load(), 1);
  EXPECT_FALSE(folder->CheckHistoryInProcess.load());
  EXPECT_EQ(folder->analysis.Status(), TAnalyzeFolderStatus::afsNone);

  // Nothing new: the service is not asked for events at all.
  Service().Admin("/admin/requests/clear");
  ASSERT_TRUE(Check());
  EXPECT_EQ(Calls("getHistoryFromId"), 0U);
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(NameOf(a), "a3.txt");
}

TEST_F(SyncFolderHistoryTest, ThisComputersOwnChangesArePassedInAnyLetterCase) {
  const std::int64_t a = SyncedFile(rootId, "a.txt");
  PassHistory();
  const IMyWeb web = AcquireMyWeb();
  const std::int64_t made = web->createNewFolder(rootId, "Made here");
  ASSERT_GT(made, 0);
  ASSERT_TRUE(web->deleteFolder(made));
  ASSERT_TRUE(web->renameFile(a, "mine.txt"));
  userOptions->SetComputerName("DESK");  // the events still carry "desk"

  ASSERT_TRUE(Check());
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(folder->siteSHId, LastEvent());
  EXPECT_EQ(Calls("getFiles") + Calls("getDirs"), 0U) << "nothing of its own is looked up";
  EXPECT_EQ(StoredEvents(), 0);
}

// The recycle bin window restores through this computer's own calls: the
// items it brings back have no rows here and come back into the folder,
// while a restore of an item the engine still holds stays its own change.
TEST_F(SyncFolderHistoryTest, ItemsRestoredFromThisComputersRecycleBinComeBack) {
  userOptions->SetComputerName("desk");  // as the calls name it
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  const std::int64_t held = SyncedFile(rootId, "held.txt");
  const std::int64_t file = Service().CreateFile(login, rootId, "restored.txt", 3, md5);
  const std::int64_t dir = Service().CreateFolder(login, rootId, "Restored");
  const std::int64_t inner = Service().CreateFile(login, dir, "inner.txt", 3, md5);
  WebChange("delete", true, file);
  WebChange("delete", false, dir);
  PassHistory();  // gone here before
  const IMyWeb web = AcquireMyWeb();
  ASSERT_TRUE(web->deleteFile(held));
  ASSERT_TRUE(web->restoreFile(held));
  ASSERT_TRUE(web->restoreFiles(std::array{file}));
  ASSERT_TRUE(web->restoreFolders(std::array{dir}));

  ASSERT_TRUE(Check());
  EXPECT_EQ(folder->siteSHId, LastEvent());
  const auto restored = Read(file, true);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->name, "restored.txt");
  EXPECT_EQ(restored->Action, TSyncTaskAction::staDownload);
  ASSERT_TRUE(Read(dir, false));
  EXPECT_TRUE(std::filesystem::is_directory(rootPath + "/Restored"));
  const auto within = Read(inner, true);
  ASSERT_TRUE(within);
  EXPECT_EQ(within->parentId, dir);
  const auto kept = Read(held, true);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Action, TSyncTaskAction::staNone) << "its own restore changed nothing here";
  EXPECT_TRUE(std::filesystem::exists(rootPath + "/held.txt"));
}

// A restore answered item by item can bring folders back before the folder
// that holds them, and the folder's listing then names them again. Each
// waits for its folder without a place of its own, is placed below it once
// it arrives, and keeps its one row; nothing is made in the working folder.
TEST_F(SyncFolderHistoryTest, ItemsBackBeforeTheirFolderWaitForItAndKeepOneRow) {
  const std::int64_t back = Service().CreateFolder(login, rootId, "Back");
  const std::int64_t empty = Service().CreateFolder(login, back, "empty");
  const std::int64_t deep = Service().CreateFolder(login, back, "deep");
  const std::int64_t deeper = Service().CreateFolder(login, deep, "deeper");
  PassHistory();
  const std::filesystem::path working = sandbox.Dir("working");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(working);
  // In the order the folders came back: each before the folder holding it.
  Store(1, empty, shtoRestore, false, "", back);
  Store(2, deeper, shtoRestore, false, "", deep);
  Store(3, back, shtoRestore, false, "", rootId);
  Store(4, deep, shtoRestore, false, "", back);
  Service().CreateFolder(login, rootId, "After");

  const bool checked = Check();
  std::filesystem::current_path(before);
  ASSERT_TRUE(checked);
  EXPECT_TRUE(std::filesystem::is_empty(working)) << "nothing made in the working folder";
  EXPECT_EQ(CountOf(LogUpToNow(), "UNIQUE constraint"), 0) << "no row inserted twice";
  for (const std::int64_t id : {back, empty, deep, deeper}) {
    const auto row = Read(id, false);
    ASSERT_TRUE(row) << id;
    EXPECT_EQ(row->stopType, TSyncStopType::sstNone) << row->name;
    const auto parent = Read(row->parentId, false);
    ASSERT_TRUE(parent) << row->name;
    EXPECT_EQ(row->directory, parent->Path()) << row->name;
  }
  EXPECT_EQ(LocalTree(rootPath), ServiceTree(Service(), login, rootId));
}

TEST_F(SyncFolderHistoryTest, AMoveBetweenTwoSyncedFoldersIsAppliedOnce) {
  const std::int64_t from = SyncedFolder(rootId, "From");
  const std::int64_t to = SyncedFolder(rootId, "To");
  const std::int64_t f = SyncedFile(from, "f.txt");
  PassHistory();
  WebChange("move", true, f, {{"to", std::to_string(to)}});

  ASSERT_TRUE(Check());
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(Read(f, true)->parentId, to);
  EXPECT_EQ(HistoryRecords("f.txt", TSyncHistoryTaskAction::shtaMoved), 1);
  EXPECT_TRUE(std::filesystem::exists(rootPath + "/To/f.txt"));
  EXPECT_FALSE(std::filesystem::exists(rootPath + "/From/f.txt"));
}

TEST_F(SyncFolderHistoryTest, ManyEventsShowProgressAndFetchTheirItemsInBatches) {
  constexpr int kFiles = 105;
  std::vector<std::int64_t> ids;
  for (int i = 0; i < kFiles; ++i) ids.push_back(SyncedFile(rootId, "f" + std::to_string(i)));
  PassHistory();
  for (const std::int64_t id : ids) {
    WebChange("rename", true, id, {{"name", "g" + std::to_string(id)}});
  }
  std::vector<int> done;
  OnLocalRename([&](const std::string&) {
    EXPECT_EQ(folder->analysis.Status(), TAnalyzeFolderStatus::afsProcessSiteQueue);
    done.push_back(folder->analysis.Done());
    return 0;
  });
  Service().Admin("/admin/requests/clear");

  ASSERT_TRUE(Check());
  ASSERT_EQ(done.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(done.front(), 1);  // Round(100 * 1 / 105)
  EXPECT_EQ(done[52], 50);
  EXPECT_EQ(done.back(), 100);
  EXPECT_EQ(Calls("getFiles"), 2U) << "100 ids, then 5";
  EXPECT_EQ(Calls("getItemInfo"), 0U) << "every item came from the batches";
  EXPECT_EQ(folder->analysis.Status(), TAnalyzeFolderStatus::afsNone);
}

// An event that fails holds up only itself: the events after it are
// applied and the cursor passes it, its item is listed among the sync
// errors, and it is applied again once its pause is over, a pause that
// doubles with each failure. A later event of its item waits behind it.
TEST_F(SyncFolderHistoryTest, AFailedEventHoldsUpOnlyItselfAndIsAppliedAgainAfterAGrowingPause) {
  using namespace std::chrono_literals;
  std::vector<std::int64_t> ids;
  for (int i = 1; i <= 5; ++i) ids.push_back(SyncedFile(rootId, std::to_string(i) + ".txt"));
  PassHistory();
  for (const std::int64_t id : ids) {
    WebChange("rename", true, id, {{"name", "new" + std::to_string(id)}});
  }
  bool failThird = true;
  int thirdTries = 0;
  std::vector<std::string> renamed;
  OnLocalRename([&](const std::string& name) {
    renamed.push_back(name);
    if (name != "3.txt") return 0;
    ++thirdTries;
    return failThird ? EIO : 0;
  });

  const auto start = clock.SteadyNow();
  EXPECT_TRUE(Check());
  EXPECT_THAT(std::exchange(renamed, {}), ElementsAre("1.txt", "2.txt", "3.txt", "4.txt", "5.txt"));
  EXPECT_EQ(NameOf(ids[2]), "3.txt") << "its rename failed here";
  for (const int i : {0, 1, 3, 4}) EXPECT_EQ(NameOf(ids[i]), "new" + std::to_string(ids[i]));
  EXPECT_EQ(folder->siteSHId, LastEvent());
  EXPECT_EQ(StoredEvents(), 0);
  EXPECT_FALSE(folder->CheckHistoryInProcess.load());
  EXPECT_THAT(ListedErrors(), ElementsAre("3.txt"));
  ASSERT_LT(clock.SteadyNow() - start, 10s) << "the check itself took the pause";

  // Renamed again on the service: the event waits behind the failed one.
  WebChange("rename", true, ids[2], {{"name", "third.txt"}});
  EXPECT_TRUE(Check());
  EXPECT_EQ(thirdTries, 1) << "not before its pause is over";
  EXPECT_EQ(folder->siteSHId, LastEvent());

  // 10 s, then 20 s: each failure doubles the pause.
  clock.Advance(10s);
  EXPECT_TRUE(Check());
  EXPECT_EQ(thirdTries, 2);
  EXPECT_THAT(ListedErrors(), ElementsAre("3.txt")) << "listed once";
  clock.Advance(15s);
  EXPECT_TRUE(Check());
  EXPECT_EQ(thirdTries, 2);

  failThird = false;
  clock.Advance(5s);
  EXPECT_TRUE(Check());
  EXPECT_EQ(thirdTries, 3);
  EXPECT_EQ(NameOf(ids[2]), "third.txt") << "and the rename that waited behind it";
  EXPECT_TRUE(std::filesystem::exists(rootPath + "/third.txt"));
  EXPECT_THAT(ListedErrors(), ::testing::IsEmpty());
  clock.Advance(10min);
  renamed.clear();
  EXPECT_TRUE(Check());
  EXPECT_THAT(renamed, ::testing::IsEmpty()) << "nothing is held any more";
}

// A folder back from the recycle bin whose listing the service refuses
// waits alone: a change elsewhere arrives in the same check, and the
// folder's content comes once the service lists it again and its pause,
// which grew with each refusal, is over.
TEST_F(SyncFolderHistoryTest, AFolderWhoseListingFailsWaitsAloneAndGetsItsContentOnceListed) {
  using namespace std::chrono_literals;
  const std::int64_t other = SyncedFolder(rootId, "Other");
  const std::int64_t elsewhere = SyncedFile(other, "elsewhere.txt");
  const std::int64_t back = SyncedFolder(rootId, "Back");
  const std::int64_t inside =
      Service().CreateFile(login, back, "inside.txt", 3, "0123456789abcdef0123456789abcdef");
  PassHistory();
  WebChange("delete", false, back);
  ASSERT_TRUE(Check());
  ASSERT_FALSE(std::filesystem::exists(rootPath + "/Back"));

  Service().ScriptFault("getItems", "fault", 1000, "listing refused");
  WebChange("restore", false, back);
  WebChange("rename", true, elsewhere, {{"name", "renamed.txt"}});
  EXPECT_TRUE(Check());
  EXPECT_EQ(NameOf(elsewhere), "renamed.txt") << "the change after it arrived";
  EXPECT_TRUE(std::filesystem::exists(rootPath + "/Other/renamed.txt"));
  EXPECT_FALSE(Read(inside, true));
  EXPECT_EQ(folder->siteSHId, LastEvent());
  EXPECT_THAT(ListedErrors(), ElementsAre("Back"));

  // Refused again after 10 s: the next try waits 20 s.
  clock.Advance(10s);
  EXPECT_TRUE(Check());
  EXPECT_FALSE(Read(inside, true));
  Service().ClearFaults();
  clock.Advance(10s);
  EXPECT_TRUE(Check());
  EXPECT_FALSE(Read(inside, true)) << "not before its pause is over";
  clock.Advance(10s);
  EXPECT_TRUE(Check());
  const auto arrived = Read(inside, true);
  ASSERT_TRUE(arrived) << "the folder made by the first try gets its content";
  EXPECT_EQ(arrived->parentId, back);
  EXPECT_EQ(arrived->Action, TSyncTaskAction::staDownload);
  EXPECT_THAT(ListedErrors(), IsEmpty());
}

// A synced folder that the user replaces by a link to an outside folder
// just as the check renames a file in it: the rename is refused and the
// outside folder keeps what it had.
TEST_F(SyncFolderHistoryTest, AFolderReplacedByALinkDuringTheCheckGetsNothingThroughIt) {
  const std::int64_t sub = SyncedFolder(rootId, "Sub");
  const std::int64_t file = SyncedFile(sub, "a.txt");
  PassHistory();
  const std::filesystem::path outside = sandbox.Dir("outside");
  std::ofstream(outside / "a.txt") << "the user's own";
  WebChange("rename", true, file, {{"name", "b.txt"}});
  OnLocalRename([&](const std::string& name) {
    if (name == "a.txt" && !std::filesystem::is_symlink(rootPath + "/Sub")) {
      std::filesystem::remove_all(rootPath + "/Sub");
      std::filesystem::create_directory_symlink(outside, rootPath + "/Sub");
    }
    return 0;
  });

  EXPECT_TRUE(Check());
  EXPECT_TRUE(std::filesystem::is_symlink(rootPath + "/Sub"));
  EXPECT_EQ(Sandbox::ReadFile(outside / "a.txt"), "the user's own");
  EXPECT_FALSE(std::filesystem::exists(outside / "b.txt"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
}

TEST_F(SyncFolderHistoryTest, APauseDuringTheCheckEndsItSilentlyAfterTheEventInWork) {
  const std::int64_t a = SyncedFile(rootId, "a.txt");
  const std::int64_t b = SyncedFile(rootId, "b.txt");
  PassHistory();
  WebChange("rename", true, a, {{"name", "a2.txt"}});
  const std::int64_t first = LastEvent();
  WebChange("rename", true, b, {{"name", "b2.txt"}});
  std::vector<std::string> renamed;
  OnLocalRename([&](const std::string& name) {
    renamed.push_back(name);
    Pause(*folder);
    return 0;
  });

  EXPECT_FALSE(Check());
  EXPECT_THAT(renamed, ElementsAre("a.txt"));
  EXPECT_EQ(NameOf(a), "a2.txt");
  EXPECT_EQ(NameOf(b), "b.txt");
  EXPECT_EQ(folder->siteSHId, first);
  EXPECT_EQ(StoredEvents(), 0);
}

TEST_F(SyncFolderHistoryTest, WithoutHistorySwitchNothingIsAsked) {
  const std::int64_t a = SyncedFile(rootId, "a.txt");
  PassHistory();
  WebChange("rename", true, a, {{"name", "a2.txt"}});
  const std::int64_t cursor = folder->siteSHId;
  desktop->Params.noHistory = true;
  Service().Admin("/admin/requests/clear");

  EXPECT_TRUE(Check());
  EXPECT_EQ(Calls("getHistoryFromId"), 0U);
  EXPECT_EQ(PathCalls("/rest/history"), 0U);
  EXPECT_EQ(folder->siteSHId, cursor);
  EXPECT_THAT(calls.Take(), IsEmpty());
}

// A pass that ended on a row it could not apply yet (a file still being
// written, an action that failed) leaves it waiting with nothing written
// since to start the queue again: a check that finds the rows as the check
// before left them starts it, with events or without. Rows that move (a
// writer or a pass at work on them) and a paused program start nothing.
TEST_F(SyncFolderHistoryTest, ACheckStartsTheQueueOfRowsLeftAsTheCheckBeforeFoundThem) {
  // The passes end at the rows of files still being written, which wait.
  const auto host =
      std::make_shared<RecordingQueueHost>(calls, [](const std::string& p) { return p; });
  gSyncQueueHost.Set(host);
  const auto passes = [&] {
    EXPECT_TRUE(WaitUntil([&] {
      clock.Advance(std::chrono::seconds(1));
      return gThreadCount.SyncQueue.load() == 0;
    }));
    return host->idle.load();
  };
  std::vector<int> writers;
  folder->SetStatus(TSyncFolderStatus::sfsAnalyzed);
  const std::int64_t a = SyncedFile(rootId, "a.txt");
  PassHistory();
  const auto queue = [&](const std::string& name) {
    const std::string path = rootPath + "/" + name;
    std::ofstream(path) << "part";
    writers.push_back(open(path.c_str(), O_WRONLY));
    TSyncQueueTask row;
    row.Source = TSyncQueueSource::sqsLocal;
    row.Action = TSyncHistoryTaskAction::shtaUpdated;
    row.SFolderID = folder->ID;
    row.Name = name;
    row.Directory = rootPath;
    row.isFile = true;
    ASSERT_TRUE(SyncQueueOf(*folder).SaveTask(row));
  };
  ASSERT_TRUE(Check());
  queue("large.bin");
  ASSERT_TRUE(Check());
  EXPECT_EQ(passes(), 0) << "the row is new since the check before";
  ASSERT_TRUE(Check());
  EXPECT_EQ(passes(), 1);
  EXPECT_EQ(SyncQueueOf(*folder).TasksCount(), 1) << "the pass left the row of the open file";
  WebChange("rename", true, a, {{"name", "a2.txt"}});
  ASSERT_TRUE(Check());
  EXPECT_EQ(NameOf(a), "a2.txt");
  EXPECT_EQ(passes(), 2) << "also a check with events";

  queue("more.bin");
  ASSERT_TRUE(Check());
  EXPECT_EQ(passes(), 2) << "a row came meanwhile";
  folder->QueueInProcess = true;
  ASSERT_TRUE(Check());
  folder->QueueInProcess = false;
  SetPausedFlag(true);
  ASSERT_TRUE(Check());
  SetPausedFlag(false);
  EXPECT_EQ(passes(), 2) << "a pass runs, then the program is paused";
  ASSERT_TRUE(Check());
  EXPECT_EQ(passes(), 3);

  for (const int writer : writers) close(writer);
  SyncQueueOf(*folder).ClearTasks(0);
  gSyncQueueHost.Set(nullptr);
}

TEST_F(SyncFolderHistoryTest, UnknownOperationsAndItemsTheServerLostAreLeftAlone) {
  const std::int64_t a = SyncedFile(rootId, "a.txt");
  File(7'000'000, rootId, "lost.txt");  // the service never had it
  PassHistory();
  // Stored before the service's event (their ids are below it), walked with it.
  Store(1, a, static_cast<TSiteHistoryTaskOperation>(42));
  Store(2, 7'000'000, shtoRename);
  WebChange("rename", true, a, {{"name", "a2.txt"}});

  ASSERT_TRUE(Check());
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(NameOf(a), "a2.txt");
  EXPECT_TRUE(Read(7'000'000, true)) << "the lost item's row stays";
  EXPECT_EQ(folder->siteSHId, LastEvent());
  EXPECT_EQ(CountOf(LogUpToNow(), "Unknown history operation 42"), 1);
}

TEST_F(SyncFolderHistoryTest, ADeniedSharedFolderIsUninvited) {
  // Another account's folder that the user is not invited to: the service
  // denies him access to it, so its local copy goes, with a notice.
  const std::string owner = "owner." + login;
  const std::int64_t ownerRoot = Service().CreateAccount(owner, kPassword).root;
  const std::int64_t shared = Service().CreateFolder(owner, ownerRoot, "Theirs");
  InstallItemServer();
  paths[kSharedWithMeId] = rootPath + "/Shared With Me";
  Folder(shared, kSharedWithMeId, "Theirs");
  const std::filesystem::path theirs = paths.at(shared);
  std::filesystem::create_directories(theirs);
  const std::int64_t a = SyncedFile(rootId, "a.txt");
  PassHistory();
  Store(1, shared, shtoPermissionUpdate, false);
  WebChange("rename", true, a, {{"name", "a2.txt"}});  // the check has news
  const auto notices = std::make_shared<RecordingNotices>();
  SetHintManager(notices);
  // The check runs on this thread, and the local deletion's short wait with it.
  const std::thread::id checking = std::this_thread::get_id();
  clock.HoldSleepsWhere([checking] {
    return std::this_thread::get_id() != checking &&
           !TGetDirItemsAsSTaskThread::PausesOnThisThread();
  });

  const std::size_t asked = ServiceApiTest::Calls("getInvitePermission");

  ASSERT_TRUE(Check());
  SetHintManager(nullptr);
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(NameOf(a), "a2.txt");
  bool deletionRecorded = false;
  const TMyOwnedList<TSyncHistoryTask>& entries = SyncHistory()->Tasks;
  for (int i = 0; i < entries.Count(); ++i) {
    const TSyncHistoryTask& e = *entries.GetItems(i);
    deletionRecorded |= e.name == "Theirs" && e.Action == A::shtaDeleted;
  }
  EXPECT_TRUE(deletionRecorded) << "the sync history shows the folder's deletion";
  EXPECT_GT(ServiceApiTest::Calls("getInvitePermission"), asked)
      << "the access comes from the server, not the cache";
  EXPECT_FALSE(std::filesystem::exists(theirs));
  const auto row = Read(shared, false);
  EXPECT_TRUE(!row || row->Status == TSyncTaskStatus::stsDeleted);
  EXPECT_THAT(notices->texts,
              ElementsAre("'Theirs' was unshared with you. Folder will be deleted"));
}

// The coalescing of stored events before any is applied.
class EventMergeTest : public SyncFolderHistoryTest {
 protected:
  struct Row {
    Row(std::int64_t id, std::int64_t item, TSiteHistoryTaskOperation op, bool isFile = true,
        std::string computer = "")
        : id(id), item(item), op(op), isFile(isFile), computer(std::move(computer)) {}
    std::int64_t id;
    std::int64_t item;
    TSiteHistoryTaskOperation op;
    bool isFile;
    std::string computer;
  };
  std::vector<std::int64_t> Merged(const std::vector<Row>& rows) {
    GlobalDB()->ClearTable(TTableList::tlSiteTask, 0);
    for (const Row& r : rows) Store(r.id, r.item, r.op, r.isFile, r.computer);
    RemoveMultiplyEvents();
    std::vector<std::int64_t> left;
    for (auto e = GlobalDB()->GetSHTFirst("", {}); e;
         e = GlobalDB()->GetSHTNextOfID(e->ID, "", {})) {
      left.push_back(e->ID);
    }
    return left;
  }
};

TEST_F(EventMergeTest, LaterEventsMakeEarlierOnesPointless) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<std::int64_t> left;
  };
  const std::vector<Case> cases = {
      {"made and deleted by one computer",
       {{1, 5, shtoNew, true, "pc"}, {2, 5, shtoDelete, true, "pc"}},
       {}},
      // What came back from the recycle bin after it stays.
      {"made, deleted and restored by one computer",
       {{1, 5, shtoNew, true, "pc"},
        {2, 5, shtoDelete, true, "pc"},
        {3, 5, shtoRestore, true, "pc"}},
       {3}},
      {"made, deleted, restored and deleted again by one computer",
       {{1, 5, shtoNew, true, "pc"},
        {2, 5, shtoDelete, true, "pc"},
        {3, 5, shtoRestore, true, "pc"},
        {4, 5, shtoDelete, true, "pc"}},
       {4}},
      // Another computer's deletion: the creation goes only when the deletion is reached.
      {"made and deleted by two",
       {{1, 5, shtoNew, true, "pc"}, {2, 5, shtoDelete, true, "PC"}},
       {2}},
      {"the last of three renames",
       {{1, 5, shtoRename}, {2, 5, shtoRename}, {3, 5, shtoRename}},
       {3}},
      {"renames and updates apart",
       {{1, 5, shtoUpdate}, {2, 5, shtoRename}, {3, 5, shtoUpdate}, {4, 5, shtoRename}},
       {3, 4}},
      {"a deletion ends what came before",
       {{1, 5, shtoRename}, {2, 5, shtoUpdate}, {3, 5, shtoDelete}, {4, 5, shtoRestore}},
       {3, 4}},
      {"invited again after a withdrawal",
       {{1, 5, shtoInvite, false}, {2, 5, shtoUnInvite, false}, {3, 5, shtoInvite, false}},
       {3}},
      // The last withdrawal stands.
      {"withdrawn after an invitation",
       {{1, 5, shtoInvite, false}, {2, 5, shtoUnInvite, false}, {3, 5, shtoUnInvite, false}},
       {3}},
      {"other items untouched",
       {{1, 5, shtoRename}, {2, 6, shtoRename}, {3, 5, shtoRename}},
       {2, 3}},
      // Files and folders number their ids apart: the folder's rename stays.
      {"a folder and a file of one id",
       {{1, 5, shtoRename, false}, {2, 5, shtoDelete, true}, {3, 5, shtoRename, true}},
       {1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Merged(c.rows), c.left) << c.what;
}

// Thousands of new events are merged item by item: a statement of another
// thread (a transfer's status change) gets in while the merge goes on,
// not only after its last event.
TEST_F(EventMergeTest, AnotherThreadGetsInWhileManyEventsAreMerged) {
  constexpr int kEvents = 500;
  GlobalDB()->ClearTable(TTableList::tlSiteTask, 0);
  for (int i = 1; i <= kEvents; ++i) Store(i, i, shtoRename);
  const auto connection = GlobalDB()->GetConnection(TTableList::tlSiteTask);
  std::thread merge([&] { RemoveMultiplyEvents(); });
  const bool merging = Eventually([&] { return connection->Gate().Levels() > 0; });
  // The merge marks the events it has done, and unmarks them all at its end.
  const std::int64_t marked =
      connection->ExecInt64("SELECT count(*) FROM SiteTask WHERE SiteTask_Checked <> 0");
  merge.join();
  ASSERT_TRUE(merging);
  EXPECT_GT(marked, 0) << "the statement waited for the whole merge";
  EXPECT_EQ(StoredEvents(), kEvents);
  EXPECT_EQ(GlobalDB()->GetSHTFirst("", {})->ID, 1) << "every event is left to walk";
}

// A merge cut short (the program ended) leaves its marks; the next one
// still walks those events.
TEST_F(EventMergeTest, EventsAMergeCutShortMarkedAreMergedAgain) {
  GlobalDB()->ClearTable(TTableList::tlSiteTask, 0);
  Store(1, 5, shtoRename);
  Store(2, 5, shtoRename);
  Store(3, 6, shtoRename);
  GlobalDB()->SetSHTCheckedById(5, true, 0);
  RemoveMultiplyEvents();
  std::vector<std::int64_t> left;
  for (auto e = GlobalDB()->GetSHTFirst("", {}); e; e = GlobalDB()->GetSHTNextOfID(e->ID, "", {})) {
    left.push_back(e->ID);
  }
  EXPECT_EQ(left, (std::vector<std::int64_t>{2, 3})) << "the marked item's earlier rename goes too";
}

}  // namespace
}  // namespace vexil::test
