// The sync summary over this run's sync history (entries saved in a real
// sync.db), with the notifications and the main window's messages
// recorded, on the fake clock.
#include "sync/SyncSummary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/InterfaceController.h"
#include "foundation/Notifications.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "foundation/tests/LocalFilesTestSupport.h"
#include "foundation/tests/LogTestSupport.h"
#include "model/SyncHistoryRow.h"
#include "sync/SyncControllerWork.h"
#include "sync/SyncHistory.h"
#include "tests/support/Eventually.h"
#include "transfer/SyncProcess.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
using A = TSyncHistoryTaskAction;
using Q = TSyncQueueSource;

constexpr double kSecond = 1.0 / 86400;

// The notices as they are queued, with the time of queueing.
class RecordingHints : public IHintManager {
 public:
  using IHintManager::AddHint;
  struct Queued {
    std::shared_ptr<TBaseHintItem> item;
    TDateTime at;
  };
  void AddHint(const std::shared_ptr<TBaseHintItem>& item) override {
    const std::lock_guard lock(mutex_);
    queued_.push_back({item, Now()});
  }
  std::vector<Queued> Queue() {
    const std::lock_guard lock(mutex_);
    return queued_;
  }

 private:
  std::mutex mutex_;
  std::vector<Queued> queued_;
};

class SyncSummaryTest : public LogTest {
 protected:
  SyncSummaryTest() {
    desktop->FLoggedIn = true;
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/ann@example.com").string();
    CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
    CreateInterfaceController();
    gInterfaceController.Get()->MainWindow.Set(window);
    gUserOptions.Set(std::make_unique<TUserOptions>());
    SetHintManager(hints);
    auto made = std::make_unique<TSync>();
    made->Process = std::make_shared<TSyncProcess>();
    sync = made.get();
    created = Now();
    made->showSyncSummaryThread = TShowSyncSummaryThread::Create(*made);
    gSync.Set(std::move(made));
  }
  ~SyncSummaryTest() override {
    gSync.Free();
    EXPECT_TRUE(Eventually([] { return gThreadCount.ShowSyncSummary.load() == 0; }))
        << "the controller's end stops it";
    SetHintManager(nullptr);
    gUserOptions.Free();
    gInterfaceController.Get()->MainWindow.Set(nullptr);
    FreeInterfaceController();
    FreeGlobalDB();
    DBResetAll(true);
  }

  // A history entry finished a second from now (the clock moves on to it).
  void Record(A action, const std::string& name, Q source = Q::sqsSite, bool isFile = true,
              std::int64_t id = 0) {
    clock.Advance(1s);
    TOwnedRef<TSyncHistoryTask> entry(new TSyncHistoryTask);
    entry->Action = action;
    entry->name = name;
    entry->directory = "/home/ann/Vexil";
    entry->isFile = isFile;
    entry->id = id;
    entry->Source = source;
    entry->TimeFinish = Now();
    RecordSyncHistory(std::move(entry));
  }
  // Wakes the summary and waits for the notice `count` to be queued.
  RecordingHints::Queued Summary(std::size_t count) {
    ShowSummary(*sync);
    return Shown(count);
  }
  RecordingHints::Queued Shown(std::size_t count) {
    EXPECT_TRUE(Eventually([&] { return hints->Queue().size() >= count; }));
    const auto queue = hints->Queue();
    return queue.size() >= count ? queue[count - 1] : RecordingHints::Queued{};
  }
  int Posted(std::uint32_t msg) {
    window->Pump();
    int count = 0;
    for (const Message& m : window->messages) count += m.msg == msg ? 1 : 0;
    window->messages.clear();
    return count;
  }
  static double Seconds(TDateTime a, TDateTime b) { return (a - b) / kSecond; }

  FakeClock clock{FakeClock::Mode::Auto};
  std::shared_ptr<RecordingHints> hints = std::make_shared<RecordingHints>();
  std::shared_ptr<RecordingMainWindow> window = std::make_shared<RecordingMainWindow>();
  TSync* sync = nullptr;
  TDateTime created = 0;
};

// One uploaded file shows the file; the next burst, right after, waits for
// its 15 s and counts only what finished since.
TEST_F(SyncSummaryTest,
       ASingleUploadShowsTheFileAndEachSummaryComesFifteenSecondsAfterThePrevious) {
  Record(A::shtaUploaded, "report.pdf");
  const auto first = Summary(1);
  ASSERT_TRUE(first.item);
  const auto* info = dynamic_cast<const TFileInfoHintItem*>(first.item.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Header, "New file was added to Vexil:");
  EXPECT_EQ(info->FileName, "/home/ann/Vexil/report.pdf");
  EXPECT_TRUE(Eventually([&] { return info->ViewMaxTimeout.load() == 30000; }));
  EXPECT_EQ(info->ViewMinTimeout.load(), 1000u);
  int posted = 0;
  EXPECT_TRUE(Eventually([&] { return (posted += Posted(WM_SHOW_HINT_EX)) > 0; }));
  EXPECT_EQ(posted, 1);
  EXPECT_GE(Seconds(first.at, created), 14.999);
  EXPECT_LT(Seconds(first.at, created), 16.0);
  EXPECT_EQ(SyncHistory()->Tasks.Count(), 0) << "the counted entries leave the list";

  // An entry that finished before the summary stops the count.
  TOwnedRef<TSyncHistoryTask> late(new TSyncHistoryTask);
  late->Action = A::shtaDeleted;
  late->name = "before.txt";
  late->Source = Q::sqsSite;
  late->TimeFinish = first.at - kSecond;
  SyncHistory()->AddTask(late.release());
  Record(A::shtaDeleted, "old.txt");
  const auto second = Summary(2);
  ASSERT_TRUE(second.item);
  EXPECT_EQ(second.item->HintType(), htSummaryInfo);
  EXPECT_EQ(second.item->Msg, "'old.txt' deleted");
  EXPECT_GE(Seconds(second.at, first.at), 14.999);
  EXPECT_LT(Seconds(second.at, first.at), 16.0);
}

// Folders, local changes (other than downloads) and additions are not
// counted; a server update seen earlier makes the download an update.
TEST_F(SyncSummaryTest, SeveralChangesGiveTheCountsInTheirOrder) {
  Record(A::shtaDeleted, "a.txt");
  Record(A::shtaDeleted, "b.txt");
  Record(A::shtaRenamedOld, "c.txt");
  Record(A::shtaMoved, "d.txt");
  Record(A::shtaCopied, "e.txt");
  Record(A::shtaRestored, "f.txt");
  Record(A::shtaDownloaded, "g.txt", Q::sqsLocal);
  Record(A::shtaUploaded, "h.txt");
  Record(A::shtaUpdated, "later.txt", Q::sqsSite, true, 77);
  Record(A::shtaDeleted, "Folder", Q::sqsSite, false);
  Record(A::shtaDeleted, "mine.txt", Q::sqsLocal);
  Record(A::shtaAdded, "new.txt");
  EXPECT_EQ(Summary(1).item->Msg,
            "1 file(s) uploaded\r\n1 file(s) downloaded\r\n2 file(s) deleted\r\n"
            "2 file(s) changed\r\n1 file(s) copied\r\n1 file(s) restored");

  Record(A::shtaDownloaded, "later.txt", Q::sqsLocal, true, 77);
  EXPECT_EQ(Summary(2).item->Msg, "'later.txt' updated");
  Record(A::shtaDownloaded, "later.txt", Q::sqsLocal, true, 77);
  EXPECT_EQ(Summary(3).item->Msg, "'later.txt' added");
}

// While the sync transfer process runs the transfers add up unshown; once
// it is idle they are shown, none counted twice.
TEST_F(SyncSummaryTest, TransferCountsAddUpWhileTheProcessRunsAndShowOnceItIsIdle) {
  sync->Process->SetActive(true);
  Record(A::shtaUploaded, "u1.txt");
  Record(A::shtaDownloaded, "d1.txt", Q::sqsLocal);
  Record(A::shtaDeleted, "x.txt");
  EXPECT_EQ(Summary(1).item->Msg, "1 file(s) deleted");
  EXPECT_EQ(SyncHistory()->Tasks.Count(), 2) << "the transfers stay listed";

  sync->Process->SetActive(false);
  Record(A::shtaUploaded, "u2.txt");
  Record(A::shtaDeleted, "y.txt");
  EXPECT_EQ(Summary(2).item->Msg,
            "2 file(s) uploaded\r\n1 file(s) downloaded\r\n1 file(s) deleted");
  EXPECT_EQ(SyncHistory()->Tasks.Count(), 0);
}

// A wake while files are transferred waits for their end; a stopped thread
// shows nothing.
TEST_F(SyncSummaryTest, ASummaryWaitsWhileFilesAreTransferredAndAStoppedOneShowsNothing) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "transfers end");
    gThreadCount.DownloadFile.fetch_add(1);
    Record(A::shtaDeleted, "gone.txt");
    const auto start = clock.SteadyNow();
    ShowSummary(*sync);
    EXPECT_TRUE(Eventually([&] { return clock.SteadyNow() - start > 60s; }));
    EXPECT_EQ(hints->Queue().size(), stop ? 1u : 0u);
    if (stop) sync->showSyncSummaryThread->Stop();
    gThreadCount.DownloadFile.fetch_sub(1);
    if (!stop) {
      EXPECT_EQ(Shown(1).item->Msg, "'gone.txt' deleted");
      continue;
    }
    EXPECT_TRUE(Eventually([] { return gThreadCount.ShowSyncSummary.load() == 0; }));
    ShowSummary(*sync);
    EXPECT_EQ(hints->Queue().size(), 1u);
  }
}

}  // namespace
}  // namespace vexil::test
