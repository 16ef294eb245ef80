// The background queues: server deletes and moves against the stand-in
// service over a real sync.db, overlay changes into a real overlay.db, and
// read-only changes on real files; the waiting rule on the manual clock.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/ItemTransaction.h"
#include "database/LumoSqlBase.h"
#include "database/TransactionGate.h"
#include "explorer/OverIcon.h"
#include "explorer/tests/OverlayTestSupport.h"
#include "foundation/LocalDisk.h"
#include "sync/BackgroundQueues.h"
#include "sync/SyncQueueHost.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The queue workers over the stand-in service; the managers are the sync
// controller's, made on first use as the program makes them.
class BackgroundQueuesTest : public ServiceSyncTest {
 protected:
  BackgroundQueuesTest() {
    RegisterBackgroundQueues();
    RegisterSyncQueueHost();
  }
  ~BackgroundQueuesTest() override { gSyncQueueHost.Set(nullptr); }

  // A file of the account's root that exists only on the service (its
  // local copy was deleted by the user).
  std::int64_t ServiceOnlyFile(const std::string& name) {
    return Service().CreateFile(login, serverRoot, name, 3, MD5Of("abc"));
  }
  std::int64_t Rows(TTableList table) {
    return Count(std::string("SELECT COUNT(*) FROM ") +
                 (table == TTableList::tlDeleteQueue ? "DeleteQueue" : "MoveQueue"));
  }
  bool RowOf(std::int64_t id, bool isFile) {
    return db->CheckQItems(TTableList::tlDeleteQueue, 0, id, isFile);
  }
  // A restart of the program: the controller goes with its workers, and a
  // new one finds what they left in sync.db.
  void Restart() {
    gSync.Set(std::make_unique<TSync>());
    sync = gSync.Get();
  }
  void ExpectUserState() { ExpectSameTrees(LocalTree(rootPath), ServiceTree(Service(), login)); }
  static std::size_t Calls(const std::string& operation) { return ServiceCalls(operation); }
};

TEST_F(BackgroundQueuesTest, RowsLeftByARunAreDeletedAtOnceInBatchesOfFifty) {
  ServerFile(kRootId, "keep.txt");
  for (int i = 0; i < 120; ++i) {
    const TFileID left(ServiceOnlyFile("gone" + std::to_string(i) + ".txt"), true, 0);
    ASSERT_TRUE(db->AddItem(TTableList::tlDeleteQueue, &left));
  }
  Service().Admin("/admin/requests/clear");

  ASSERT_TRUE(DeleteQueueMan());

  EXPECT_TRUE(Eventually([&] { return Rows(TTableList::tlDeleteQueue) == 0; }));
  EXPECT_EQ(Calls("deleteFiles"), 3u);
  EXPECT_EQ(Calls("deleteFile"), 0u);
  ExpectUserState();
}

TEST_F(BackgroundQueuesTest, OneIdIsDeletedAloneAndIdsTheServerDoesNotKnowAreIgnored) {
  const std::int64_t file = ServiceOnlyFile("a.txt");
  const std::int64_t dir = Service().CreateFolder(login, serverRoot, "Old");
  const auto queue = DeleteQueueMan();

  EXPECT_TRUE(queue->DeleteFile(-7, true));
  EXPECT_TRUE(queue->DeleteFile(0, false));
  EXPECT_EQ(Rows(TTableList::tlDeleteQueue), 0);
  ASSERT_TRUE(queue->DeleteFile(file, true));
  EXPECT_TRUE(Eventually([&] { return Calls("deleteFile") == 1 && !RowOf(file, true); }));
  ASSERT_TRUE(queue->DeleteFile(dir, false));
  EXPECT_TRUE(Eventually([&] { return Calls("deleteFolder") == 1 && !RowOf(dir, false); }));

  EXPECT_EQ(Calls("deleteFiles") + Calls("deleteFolders"), 0u);
  ExpectUserState();
}

// The start's analysis queues the deletions the user made while the
// program was stopped, inside its transaction, while the worker ends the
// first: the worker's row delete waits for that transaction, and it must
// not hold the queue meanwhile, or the analysis's next deletion and the
// worker wait for each other for good.
TEST_F(BackgroundQueuesTest, DeletionsQueuedInsideATransactionWhileTheWorkerEndsOneAreAllDone) {
  const std::int64_t first = ServiceOnlyFile("a.txt");
  const std::int64_t second = ServiceOnlyFile("b.txt");
  const auto queue = DeleteQueueMan();
  const TTransactionGate& gate = db->GetConnection(TTableList::tlDeleteQueue)->Gate();
  bool queued = false;
  std::thread analysis([&] {
    TItemTransaction transaction("DeletionsQueuedInsideATransaction");
    EXPECT_TRUE(queue->DeleteFile(first, true));
    if (!Eventually([&] { return gate.Waiting() > 0; })) {
      ADD_FAILURE() << "the worker did not come to its row";
      return;
    }
    // Queueing takes the queue's lock; a test of it first, so that a worker
    // that holds it fails the test instead of hanging it.
    const bool open = Eventually(
        [&] {
          if (!queue->CS.try_lock()) return false;
          queue->CS.unlock();
          return true;
        },
        5s);
    if (!open) {
      ADD_FAILURE() << "the worker holds the queue while it waits for the transaction";
      return;
    }
    queued = queue->DeleteFile(second, true);
    transaction.Commit();
  });
  analysis.join();
  EXPECT_TRUE(queued);
  EXPECT_TRUE(Eventually([&] { return Rows(TTableList::tlDeleteQueue) == 0; }));
  EXPECT_TRUE(Eventually([&] { return !ServiceTree(Service(), login).contains("b.txt"); }));
  EXPECT_FALSE(ServiceTree(Service(), login).contains("a.txt"));
  ExpectUserState();
}

TEST_F(BackgroundQueuesTest, AFailedBatchIsRetriedIdByIdAndARefusalRestoresTheItem) {
  const std::vector<std::int64_t> ids = {ServiceOnlyFile("a.txt"), ServiceOnlyFile("b.txt"),
                                         ServiceOnlyFile("c.txt")};
  for (const std::int64_t id : ids) {
    const TFileID left(id, true, 0);
    ASSERT_TRUE(db->AddItem(TTableList::tlDeleteQueue, &left));
  }
  Service().ScriptFault("deleteFiles", "fault", 1, "Server busy");
  Service().ScriptFault("deleteFile", "fault", 1, "Permission denied");
  Service().Admin("/admin/requests/clear");

  ASSERT_TRUE(DeleteQueueMan());

  EXPECT_TRUE(Eventually([&] { return Rows(TTableList::tlDeleteQueue) == 0; }));
  EXPECT_EQ(Calls("deleteFiles"), 1u);
  EXPECT_EQ(Calls("deleteFile"), 3u);
  // The refused file is still the user's on the service and comes back:
  // a synced item again, new from the server (no transfer runs here, so
  // the test writes what the download would).
  const auto restored = Read(ids[0], true);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->name, "a.txt");
  EXPECT_EQ(restored->Status, TSyncTaskStatus::stsNew);
  for (const std::int64_t deleted : {ids[1], ids[2]}) EXPECT_FALSE(Read(deleted, true));
  WriteFile(rootPath + "/a.txt", "abc");
  ExpectUserState();
}

TEST_F(BackgroundQueuesTest, AFailedDeletionIsTriedAgainWithTheNextRequests) {
  const std::int64_t file = ServiceOnlyFile("a.txt");
  Service().ScriptFault("deleteFile", "http500", 5);
  const auto queue = DeleteQueueMan();

  ASSERT_TRUE(queue->DeleteFile(file, true));
  ASSERT_TRUE(
      Eventually([&] { return Calls("deleteFile") == 5 && queue->FilesQueueThread->Suspended(); }));
  EXPECT_TRUE(RowOf(file, true));
  EXPECT_EQ(ServiceTree(Service(), login).count("a.txt"), 1u);

  // With the next request it goes again; an item the service no longer
  // knows ends its row as well.
  ASSERT_TRUE(queue->DeleteFile(987654, true));
  EXPECT_TRUE(Eventually([&] { return Rows(TTableList::tlDeleteQueue) == 0; }));
  ExpectUserState();
  EXPECT_EQ(StoredTransfers(), 0);
}

TEST_F(BackgroundQueuesTest, AFailedDeletionIsDoneAfterARestart) {
  const std::int64_t file = ServiceOnlyFile("a.txt");
  Service().ScriptFault("deleteFile", "http500", 5);
  ASSERT_TRUE(DeleteQueueMan()->DeleteFile(file, true));
  ASSERT_TRUE(Eventually([&] { return Calls("deleteFile") == 5; }));

  Restart();
  EXPECT_TRUE(RowOf(file, true));
  ASSERT_TRUE(DeleteQueueMan());

  EXPECT_TRUE(Eventually([&] { return Rows(TTableList::tlDeleteQueue) == 0; }));
  ExpectUserState();
}

TEST_F(BackgroundQueuesTest, MovesGoByTargetInCallsOfFiftyOnceStarted) {
  const std::int64_t photos = ServerFolder(kRootId, "Photos");
  const std::int64_t docs = ServerFolder(kRootId, "Docs");
  std::vector<std::int64_t> files, dirs;
  for (int i = 0; i < 60; ++i) files.push_back(ServerFile(kRootId, "p" + std::to_string(i))->id);
  for (int i = 0; i < 10; ++i) dirs.push_back(ServerFolder(kRootId, "d" + std::to_string(i)));
  const std::int64_t letter = ServerFile(kRootId, "letter.txt")->id;
  // The user moved them on the disk.
  for (int i = 0; i < 60; ++i) {
    fs::rename(rootPath + "/p" + std::to_string(i), rootPath + "/Photos/p" + std::to_string(i));
  }
  for (int i = 0; i < 10; ++i) {
    fs::rename(rootPath + "/d" + std::to_string(i), rootPath + "/Photos/d" + std::to_string(i));
  }
  fs::rename(rootPath + "/letter.txt", rootPath + "/Docs/letter.txt");
  Service().Admin("/admin/requests/clear");
  const auto queue = MoveQueueMan();

  EXPECT_EQ(queue->MoveFiles(files, dirs, photos), "");
  EXPECT_EQ(queue->MoveFile(letter, true, docs), "");
  EXPECT_EQ(queue->MoveFile(-3, false, docs), "");
  EXPECT_EQ(Rows(TTableList::tlMoveQueue), 71);
  EXPECT_EQ(Calls("pasteFilesDirs"), 0u);

  SyncQueueHost()->StartMoving();  // as a sync queue's pass ends

  EXPECT_EQ(Calls("pasteFilesDirs"), 3u);
  EXPECT_EQ(Rows(TTableList::tlMoveQueue), 0);
  ExpectUserState();
}

TEST_F(BackgroundQueuesTest, AnyAnswerStopsTheWholeGroupAndItsRowsGo) {
  const std::int64_t docs = ServerFolder(kRootId, "Docs");
  const std::int64_t file = ServerFile(kRootId, "a.txt")->id;
  const std::int64_t dir = ServerFolder(kRootId, "Old");
  const std::int64_t other = ServerFile(kRootId, "b.txt")->id;
  Service().ScriptFault("pasteFilesDirs", "reply", 1,
                        SoapReply("pasteFilesDirs", std::string("Not now")));
  const auto queue = MoveQueueMan();

  EXPECT_EQ(queue->MoveFiles({file}, {dir}, docs), "");
  // A target that is gone on the service.
  EXPECT_EQ(queue->MoveFile(other, true, 999999), "");
  {
    // The re-analyses wait for the folder's items, which the test holds
    // while it reads the errors the refusals left.
    std::unique_lock items(sync->List.GetItems(0)->csSTasks);
    queue->StartMoving();

    EXPECT_EQ(Rows(TTableList::tlMoveQueue), 0);
    EXPECT_EQ(Read(file, true)->GetErrorText(), "Unable to move file");
    EXPECT_EQ(Read(dir)->GetErrorText(), "Unable to move folder");
    EXPECT_EQ(Read(other, true)->GetErrorText(), "Unable to move file");
  }
  // Each refusal is its item's error of no known kind, which asks for one
  // more analysis of the item (what that finds is the analysis' own).
  EXPECT_TRUE(Eventually([] { return gThreadCount.AnalyzeSTask.load() == 0; }));
  EXPECT_EQ(Read(file, true)->ReanalyzeCount, 1);
  EXPECT_EQ(Read(dir)->ReanalyzeCount, 1);
  EXPECT_EQ(Read(other, true)->ReanalyzeCount, 1);
  EXPECT_EQ(ServiceTree(Service(), login).count("a.txt"), 1u);
}

// The in-memory queues on the manual clock, with their managers made here.
class OperationQueueTest : public LogTest {
 protected:
  OperationQueueTest() {
    desktop->FLoggedIn = true;
    Log().SetLogFileName(logFile);
    desktop->Path.userDir = sandbox.Dir("home/.local/share/Vexil/user").string();
    root = sandbox.Dir("Sync").string();
    gSync.Set(std::make_unique<TSync>());
    LocalDisk::SetDiskFault([this](std::string_view step, const std::string& path) {
      if (step != "chmod") return 0;
      changed.Add(path);
      return failing.count(path) ? EACCES : 0;
    });
  }
  ~OperationQueueTest() override {
    EndWorkers();
    LocalDisk::SetDiskFault(nullptr);
    desktop->ShellIcon.Set(nullptr);
    gSync.Free();
    DBResetAll(true);
  }

  std::string NewFile(const std::string& relative) {
    const std::string path = root + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
    fs::permissions(path, fs::perms(0666));
    return path;
  }
  static bool Writable(const std::string& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
  }
  // Waits until `done`, the clock moving on meanwhile.
  ::testing::AssertionResult Processed(const std::function<bool()>& done) {
    return Eventually([&] {
      manual.Advance(100ms);
      return done();
    });
  }
  // Moves the clock on by `slices` of the workers' poll, one at a time, each
  // once the worker sits in its next sleep (or is suspended).
  void Tick(TQueueThreadBase& worker, int slices) {
    for (int i = 0; i < slices; ++i) {
      const std::size_t before = manual.Sleeps().size();
      manual.Advance(std::chrono::milliseconds(TQueueThreadBase::kPollMs));
      ASSERT_TRUE(
          Eventually([&] { return manual.Sleeps().size() > before || worker.Suspended(); }));
    }
  }
  // A worker told to end may be on its way into a sleep of the manual
  // clock (it saw no end just before), which no move of it ever ends: it is
  // woken until it has ended, then freed.
  void EndWorkers() {
    const auto end = [&](TQueueThreadBase& worker) {
      worker.Terminate();
      worker.Resume();  // a suspended one
      EXPECT_TRUE(Eventually([&] {
        manual.WakeAll();
        return worker.Finished();
      }));
    };
    if (attribs) end(*attribs->OperationQueueThread);
    if (icons) end(*icons->OperationQueueThread);
    attribs.reset();
    icons.reset();
  }
  bool Suspended(TQueueThreadBase& worker) {
    return Eventually([&] { return worker.Suspended(); });
  }
  bool Changed(const std::string& path) {
    const auto seen = changed.Peek();
    return std::find(seen.begin(), seen.end(), path) != seen.end();
  }

  FakeClock manual{FakeClock::Mode::Manual};
  std::string root;
  Calls changed;  // paths whose read-only state was written, in order
  Calls overlayCalls;
  std::set<std::string> failing;
  std::unique_ptr<TAttribQueueMan> attribs;
  std::unique_ptr<TIconQueueMan> icons;
};

TEST_F(OperationQueueTest, RequestsAreCollectedForTwoSecondsOrUntilTwentyFiveWait) {
  std::vector<std::string> files;
  for (int i = 0; i < 28; ++i) files.push_back(NewFile("f" + std::to_string(i)));
  attribs = std::make_unique<TAttribQueueMan>();

  // An idle worker is suspended; a request wakes it at once.
  ASSERT_TRUE(attribs->SetReadOnly(files[0], true));
  EXPECT_TRUE(Eventually([&] { return Changed(files[0]); }));
  ASSERT_TRUE(manual.WaitForSleepers(1));

  // A request during the wait makes it wait 2 s more.
  TQueueThreadBase& worker = *attribs->OperationQueueThread;
  attribs->SetReadOnly(files[1], true);
  Tick(worker, 1);
  Tick(worker, 19);
  EXPECT_FALSE(Changed(files[1]));
  Tick(worker, 1);
  EXPECT_TRUE(Changed(files[1]));

  // Twenty-five waiting start at once.
  for (int i = 2; i < 27; ++i) attribs->SetReadOnly(files[i], true);
  Tick(worker, 1);
  EXPECT_TRUE(Changed(files[26]));

  // Two seconds without requests and it is suspended again.
  Tick(worker, 20);
  ASSERT_TRUE(Suspended(worker));
  attribs->SetReadOnly(files[27], true);
  EXPECT_TRUE(Eventually([&] { return Changed(files[27]); }));
  for (const std::string& file : files) EXPECT_FALSE(Writable(file)) << file;
}

TEST_F(OperationQueueTest, TheLastRequestForAPathWinsAndPathsCompareExactly) {
  const std::string first = NewFile("first");
  const std::string upper = NewFile("Photos/a.txt");
  const std::string lower = NewFile("photos/a.txt");
  attribs = std::make_unique<TAttribQueueMan>();
  attribs->SetReadOnly(first, true);
  ASSERT_TRUE(Eventually([&] { return Changed(first); }));
  ASSERT_TRUE(manual.WaitForSleepers(1));

  attribs->SetReadOnly(upper, true);
  attribs->SetReadOnly(upper, false);
  attribs->SetReadOnly(lower, true);
  Tick(*attribs->OperationQueueThread, 21);

  EXPECT_TRUE(Eventually([&] { return Changed(lower); }));
  EXPECT_EQ(changed.Take(), (std::vector<std::string>{first, upper, lower}));
  EXPECT_EQ(fs::status(upper).permissions(), fs::perms(0666));
  EXPECT_FALSE(Writable(lower));
}

TEST_F(OperationQueueTest, AFolderChangesEveryFileBelowItAndFailuresAreLogged) {
  const std::vector<std::string> below = {NewFile("Docs/a.txt"), NewFile("Docs/Sub/b.txt"),
                                          NewFile("Docs/Sub/Deep/c.txt")};
  const std::string locked = NewFile("Docs/locked.txt");
  failing.insert(locked);
  attribs = std::make_unique<TAttribQueueMan>();

  attribs->SetReadOnly(root + "/Gone", true);
  attribs->SetReadOnly(root + "/Docs", true);

  // The walk of the folder sets its files in no promised order, and a change
  // is recorded as it is asked of the disk, just before it is made.
  EXPECT_TRUE(Processed([&] {
    return std::none_of(below.begin(), below.end(),
                        [&](const std::string& f) { return Writable(f); });
  }));
  EXPECT_TRUE(Writable(root + "/Docs/Sub"));
  EXPECT_TRUE(Writable(locked));
  EXPECT_TRUE(Contains(LogUpToNow(), "TAttribQueueThread.Execute->SetFilesAttrib"));

  attribs->SetReadOnly(root + "/Docs", false);
  EXPECT_TRUE(Processed([&] { return Writable(below.front()) && Writable(below.back()); }));
}

// The overlay object as the icon worker uses it: each change and redraw.
class RecordingOverlay : public RecordingShell {
 public:
  explicit RecordingOverlay(Calls& calls) : calls_(calls) {}
  void AddToIconsList(const std::string& APath) override { calls_.Add("list " + APath); }
  void UpdateIconsList() override { calls_.Add("redraw"); }
  void SetState(TOverlayIconType, const std::string& APath, const std::string&, bool,
                bool) override {
    calls_.Add("set " + APath);
  }
  void RemoveState(TOverlayIconType, const std::string& APath, bool) override {
    calls_.Add("remove " + APath);
  }

 private:
  Calls& calls_;
};

TEST_F(OperationQueueTest, IconChangesAreRedrawnAfterFiftyOneThenEveryFifty) {
  auto holder = std::make_shared<TShellIcon>();
  holder->ShareMem = std::make_shared<RecordingOverlay>(overlayCalls);
  desktop->ShellIcon.Set(holder);
  icons = std::make_unique<TIconQueueMan>();
  icons->SetIcon(TOverlayIconType::oitLoading, nullptr, false, false, "first", "");
  ASSERT_TRUE(Eventually([&] { return overlayCalls.Peek().size() == 2; }));
  ASSERT_TRUE(manual.WaitForSleepers(1));
  overlayCalls.Take();

  for (int i = 0; i < 120; ++i) {
    icons->SetIcon(TOverlayIconType::oitLoading, nullptr, false, false, std::to_string(i), "");
  }
  Tick(*icons->OperationQueueThread, 1);

  EXPECT_TRUE(Eventually([&] { return overlayCalls.Peek().size() == 123; }));
  std::vector<int> redraws;
  const auto seen = overlayCalls.Take();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] == "redraw") redraws.push_back(static_cast<int>(i));
  }
  EXPECT_EQ(redraws, (std::vector<int>{51, 102, 122}));
}

// The recording overlay that also records where the groups of changes begin
// and end.
class GroupingOverlay : public RecordingOverlay {
 public:
  explicit GroupingOverlay(Calls& calls) : RecordingOverlay(calls), calls_(calls) {}
  void BeginChanges() override { calls_.Add("begin"); }
  void EndChanges() override { calls_.Add("end"); }

 private:
  Calls& calls_;
};

TEST_F(OperationQueueTest, IconChangesBeforeEachRedrawAreOneGroupThatEndsBeforeIt) {
  auto holder = std::make_shared<TShellIcon>();
  holder->ShareMem = std::make_shared<GroupingOverlay>(overlayCalls);
  desktop->ShellIcon.Set(holder);
  icons = std::make_unique<TIconQueueMan>();
  icons->SetIcon(TOverlayIconType::oitLoading, nullptr, false, false, "first", "");
  ASSERT_TRUE(Eventually([&] { return overlayCalls.Peek().size() == 4; }));
  ASSERT_TRUE(manual.WaitForSleepers(1));
  EXPECT_EQ(overlayCalls.Take(), (std::vector<std::string>{"begin", "set first", "end", "redraw"}));

  for (int i = 0; i < 120; ++i) {
    icons->SetIcon(TOverlayIconType::oitLoading, nullptr, false, false, std::to_string(i), "");
  }
  Tick(*icons->OperationQueueThread, 1);

  EXPECT_TRUE(Eventually([&] { return overlayCalls.Peek().size() == 129; }));
  std::vector<int> groups;
  int depth = 0;
  std::string previous;
  for (const std::string& call : overlayCalls.Take()) {
    if (call == "begin") {
      EXPECT_EQ(depth++, 0);
      groups.push_back(0);
    } else if (call == "end") {
      EXPECT_EQ(--depth, 0);
    } else if (call == "redraw") {
      EXPECT_EQ(previous, "end") << "a redraw reads what its group wrote";
    } else {
      EXPECT_EQ(depth, 1) << call << " outside a group";
      if (!groups.empty()) ++groups.back();
    }
    previous = call;
  }
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(groups, (std::vector<int>{51, 50, 19}));
}

// The real overlay file under the icon worker.
class OverlayQueueTest : public OperationQueueTest {
 protected:
  OverlayQueueTest() {
    // The sync folder lets the writers walk up to its root.
    auto* folder = new TSyncFolder();
    folder->ID = 7;
    folder->PCFolder = root;
    gSync.Get()->List.Add(folder);
    holder = std::make_shared<TShellIcon>();
    overlay = std::make_shared<TOverIcon>(desktop->Path.userDir + "/overlay.db");
    holder->ShareMem = overlay;
    desktop->ShellIcon.Set(holder);
    icons = std::make_unique<TIconQueueMan>();
  }
  ~OverlayQueueTest() override {
    EndWorkers();  // the writers go before the file's connections are reset
    desktop->ShellIcon.Set(nullptr);
    holder.reset();
    overlay.reset();
    // The folder's sweeper sleeps on the manual clock: it ends before it.
    gSync.Free();
    EXPECT_TRUE(Eventually([] {
      Clock().WakeAll();
      return gThreadCount.IgnoreEventsAutoClean.load() == 0;
    }));
  }

  bool Updating(const std::string& path) {
    return overlay->GetDB()->IsPresent(path, TDBOverIcon::TTableList::tlUpdate);
  }
  bool InError(const std::string& path) {
    return overlay->GetDB()->IsPresent(path, TDBOverIcon::TTableList::tlError);
  }
  // Waits until the worker has written what was queued before.
  void Written(const std::string& marker) {
    icons->SetIcon(TOverlayIconType::oitError, nullptr, false, true, marker, "");
    ASSERT_TRUE(Processed([&] { return InError(marker); }));
  }

  std::shared_ptr<TShellIcon> holder;
  std::shared_ptr<TOverIcon> overlay;
};

TEST_F(OverlayQueueTest, AnUpdateMovesTheStateToTheNewPathWithoutItsParents) {
  fs::create_directories(root + "/Old");
  fs::create_directories(root + "/New");
  icons->SetIcon(TOverlayIconType::oitLoading, nullptr, true, true, root + "/Old/a.txt", "");
  Written(root + "/marker1");
  ASSERT_TRUE(Updating(root + "/Old/a.txt"));
  ASSERT_TRUE(Updating(root + "/Old/"));

  icons->UpdateIcon(TOverlayIconType::oitLoading, root + "/Old/a.txt", root + "/New/a.txt");
  Written(root + "/marker2");

  EXPECT_FALSE(Updating(root + "/Old/a.txt"));
  EXPECT_TRUE(Updating(root + "/New/a.txt"));
  EXPECT_FALSE(Updating(root + "/New/"));
}

TEST_F(OverlayQueueTest, AChangeThatFailsIsLoggedAndTheRestAreWritten) {
  icons->SetIcon(TOverlayIconType::oitError, nullptr, false, true, root + "/bad\xff", "hint");
  icons->SetIcon(TOverlayIconType::oitError, nullptr, false, true, root + "/good.txt", "hint");

  Written(root + "/marker");

  EXPECT_TRUE(InError(root + "/good.txt"));
  EXPECT_TRUE(Contains(LogUpToNow(), "TStatusError.Add"));
  icons->RemoveIcon(TOverlayIconType::oitError, true, root + "/good.txt");
  EXPECT_TRUE(Processed([&] { return !InError(root + "/good.txt"); }));
}

// Another process holds the file locked (an exclusive transaction) while a
// sync's changes of the overlay come in, beyond the wrapper's own waits for
// the file: what the lock refused is written again until the file lets it,
// so once the lock ends every change is in the file and none is lost.
TEST_F(OverlayQueueTest, ChangesRefusedForALockOfAnotherProcessAreWrittenOnceItEnds) {
  std::vector<std::string> ended, started;
  for (int i = 0; i < 60; ++i) ended.push_back(NewFile("ended/" + std::to_string(i) + ".txt"));
  for (int i = 0; i < 60; ++i) started.push_back(NewFile("started/" + std::to_string(i) + ".txt"));
  const std::string failing = NewFile("failing.txt");
  const std::string excluded = NewFile("excluded.txt");
  for (const std::string& path : ended) {
    icons->SetIcon(TOverlayIconType::oitLoading, nullptr, false, true, path, "");
  }
  Written(root + "/marker");
  for (const std::string& path : ended) ASSERT_TRUE(Updating(path)) << path;

  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open_v2((desktop->Path.userDir + "/overlay.db").c_str(), &locker,
                            SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const std::string& path : ended) {
    icons->RemoveIcon(TOverlayIconType::oitLoading, true, path);
  }
  for (const std::string& path : started) {
    icons->SetIcon(TOverlayIconType::oitLoading, nullptr, false, true, path, "");
  }
  icons->SetIcon(TOverlayIconType::oitError, nullptr, false, true, failing, "hint");
  icons->SetIcon(TOverlayIconType::oitDisabled, nullptr, false, true, excluded, "");
  icons->RemoveIcon(TOverlayIconType::oitError, true, root + "/marker");
  // Held until the file has refused the writer twice, each time after the
  // wrapper's waits.
  ASSERT_TRUE(Processed([&] { return CountOf(ReadLines(logFile), "database is locked") >= 2; }));
  ASSERT_EQ(sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(locker);

  const auto excludedRow = [&] {
    return overlay->GetDB()->IsPresent(excluded, TDBOverIcon::TTableList::tlEnable);
  };
  EXPECT_TRUE(Processed([&] { return excludedRow() && !InError(root + "/marker"); }));
  for (const std::string& path : ended) EXPECT_FALSE(Updating(path)) << path;
  for (const std::string& path : started) EXPECT_TRUE(Updating(path)) << path;
  EXPECT_TRUE(InError(failing));
  EXPECT_TRUE(excludedRow());
}

}  // namespace
}  // namespace vexil::test
