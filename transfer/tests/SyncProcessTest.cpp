/*
 * Runs the scheduler thread of a TSyncProcess with a host that records what it is asked to do, as
 * lines such as "start 9", "dir 20" or "summary". A test adds task rows, calls Start and waits
 * until the expected lines or row states appear, since picking and starting happen on the
 * scheduler's thread. Switches and hooks of the host refuse starts, hold the scheduler in a call
 * or step in at a chosen moment. The fixture ends any running scheduler before a test is torn
 * down.
 */
#include "transfer/SyncProcess.h"

#include <gtest/gtest.h>

#include "foundation/WindowMessages.h"
#include "serverapi/ConnectionGate.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

using A = TSyncTaskAction;
using S = TDownloadTaskStatus;

class SyncProcessTest : public TransferTest {
 protected:
  SyncProcessTest() {
    process = std::make_shared<TSyncProcess>();
    // A plain pointer that does not keep the process alive; a test that drops the process has to
    // clear it as well.
    host->process = process.get();
    // With the planners off, the JobsCount options decide how many transfers run.
    SetPlanners(false);
  }
  // The order matters: a paused or held scheduler could not end, so the pause is lifted and the
  // host released before the wait. The planners are not part of the fixture and are switched on
  // again last.
  ~SyncProcessTest() override {
    if (IsPausedFlag()) SetPausedFlag(false);
    host->Release();
    EndScheduler();
    SetPlanners(true);
  }

  static void SetPlanners(bool on) {
    UploadOptMan().Enabled = on;
    DownloadOptMan().Enabled = on;
  }
  void Start() { process->Start(mainWindow->GetHandle()); }
  // Lets the "file threads" end and nothing else start, and waits for the
  // scheduler to end.
  void EndScheduler() {
    // With starts refused and all rows stopped, the scheduler finds nothing more to run and can
    // end.
    host->refuse = true;
    GlobalDB()->SetStoppedForAllDTask();
    ASSERT_TRUE(WaitUntil([&] {
      // A start under way when the test came here may still count its job.
      process->busyDJobs = 0;
      process->busyUJobs = 0;
      return !process->Active();
    }));
    // The process may be inactive a little before its thread is gone, so the thread count is
    // waited for separately.
    ASSERT_TRUE(WaitUntil([] { return gThreadCount.SyncProcess.load() == 0; }));
  }
  std::vector<WParam> AnimationMessages() {
    std::vector<WParam> found;
    for (const Message& m : mainWindow->Messages(WM_ANIMATE_TRAY_ICON)) found.push_back(m.wParam);
    return found;
  }

  std::shared_ptr<TSyncProcess> process;
};

// With the planners off, a limit of 3 starts three of four downloads. With them on, the same
// option of 3 does not count and 48 of 49 start. The ready upload starts in every case, so waiting
// downloads do not hold it back.
TEST_F(SyncProcessTest, JobLimitsComeFromTheOptionsOrFromThePlanners) {
  const struct {
    bool planners;
    int jobs;       // both JobsCount options
    int downloads;  // ready downloads, then one ready upload
    int started;    // downloads started before the upload
  } cases[] = {{false, 3, 4, 3}, {false, 1, 2, 1}, {true, 3, 49, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.downloads);
    SetPlanners(c.planners);
    userOptions->Download.JobsCount = c.jobs;
    userOptions->Upload.JobsCount = c.jobs;
    // Gives each case ids of its own: 4001 to 4004 and 4999 for the first, 2001, 2002 and 2999 for
    // the second.
    const std::int64_t base = c.downloads * 1000;
    for (int i = 1; i <= c.downloads; ++i) AddTask(base + i, A::staDownload);
    AddTask(base + 999, A::staUpload);
    host->refuse = false;
    // The host's record goes on through all cases, so each one counts from here and looks only at
    // the last lines.
    const int before = host->CountOf("start ");
    Start();
    ASSERT_TRUE(WaitUntil([&] { return host->CountOf("start ") == before + c.started + 1; }));
    std::vector<std::string> expected;
    for (int i = 1; i <= c.started; ++i) expected.push_back("start " + std::to_string(base + i));
    expected.push_back("start " + std::to_string(base + 999));
    const auto calls = host->Calls();
    EXPECT_EQ(std::vector<std::string>(calls.end() - c.started - 1, calls.end()), expected);
    EXPECT_EQ(StatusOf(base + c.started + 1), S::dtsReady) << "waits while the downloads run";
    EndScheduler();
  }
}

TEST_F(SyncProcessTest, UploadsGoHighestIdFirstAndDownloadsOldestRowFirst) {
  for (const std::int64_t id : {5, 9, 7}) AddTask(id, A::staUpload);
  for (const std::int64_t id : {8, 3}) AddTask(id, A::staDownload);
  // A limit of 0 keeps the downloads waiting, so the record shows the order of the uploads alone.
  userOptions->Download.JobsCount = 0;  // uploads only
  Start();
  ASSERT_TRUE(WaitUntil([&] { return host->CountOf("start ") == 3; }));
  EXPECT_EQ(host->Calls(), (std::vector<std::string>{"start 9", "start 7", "start 5"}));
  // The host's starts count as running jobs and no transfer is there to end them; the test does it
  // so the scheduler can finish.
  process->busyUJobs = 0;
  ASSERT_TRUE(WaitUntil([&] { return !process->Active(); }));

  userOptions->Download.JobsCount = 3;
  userOptions->Upload.JobsCount = 0;  // downloads only
  Start();
  ASSERT_TRUE(WaitUntil([&] { return host->CountOf("start ") == 5; }));
  const auto calls = host->Calls();
  // Task 8 was added before task 3, so the age of the row decides and not the id.
  EXPECT_EQ(calls[calls.size() - 2], "start 8");
  EXPECT_EQ(calls.back(), "start 3");
}

TEST_F(SyncProcessTest, FoldersAndTasksWithoutDirectionAreEndedByTheScheduler) {
  // The last argument makes this row a folder; it gets a "dir" line instead of a start.
  AddTask(20, A::staDownload, S::dtsReady, false);
  AddTask(21, A::staNone);
  host->countJobs = false;
  Start();
  ASSERT_TRUE(WaitUntil([&] { return host->CountOf("summary") == 1; }));
  EXPECT_EQ(host->Calls(), (std::vector<std::string>{"dir 20", "loaded 21", "summary"}));
}

TEST_F(SyncProcessTest, AnIdleSchedulerEndsPostsItsEndAndShowsTheSummary) {
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !process->Active(); }));
  ASSERT_TRUE(WaitUntil([] { return gThreadCount.SyncProcess.load() == 0; }));
  EXPECT_EQ(host->Calls(), std::vector<std::string>{"summary"});
  const auto messages = mainWindow->Messages();
  std::vector<std::pair<std::uint32_t, WParam>> seen;
  // Number and order of the messages are both compared, so one message more, less or earlier fails
  // the test.
  for (const Message& m : messages) seen.emplace_back(m.msg, m.wParam);
  const std::vector<std::pair<std::uint32_t, WParam>> expected{
      {WM_UPDATE_SFOLDER_STATUS, 0},      {WM_ANIMATE_TRAY_ICON, 0},
      {WM_ENABLE_ACTIVE_STATUS_TIMER, 0}, {WM_ANIMATE_TRAY_ICON, 1},
      {WM_UPDATE_SFOLDER_STATUS, 0},      {WM_ENABLE_ACTIVE_STATUS_TIMER, 0}};
  EXPECT_EQ(seen, expected);
}

TEST_F(SyncProcessTest, OneSchedulerRunsHowEverOftenItIsStarted) {
  AddTask(1, A::staDownload);
  // The scheduler is held inside the host during its first start, so the two further calls to
  // Start surely meet a running one.
  host->Hold();
  Start();
  ASSERT_TRUE(host->WaitUntilBlocked());
  Start();
  Start();
  EXPECT_EQ(gThreadCount.SyncProcess.load(), 1);
  host->countJobs = false;
  host->Release();
  ASSERT_TRUE(
      WaitUntil([&] { return gThreadCount.SyncProcess.load() == 0 && !process->Active(); }));
  EXPECT_EQ(host->CountOf("start "), 1);
}

TEST_F(SyncProcessTest, AStartWhileTheSchedulerEndsIsNotLost) {
  host->countJobs = false;
  host->onSummary = [&] {
    // Acts on the first summary only; otherwise each ending would start another round and the test
    // would not end.
    if (host->CountOf("summary") == 1) {
      AddTask(30, A::staDownload);  // a new transfer after the last pick
      Start();
    }
  };
  Start();
  ASSERT_TRUE(WaitUntil([&] { return host->CountOf("summary") == 2; }));
  EXPECT_EQ(host->Calls(), (std::vector<std::string>{"summary", "start 30", "summary"}));
}

TEST_F(SyncProcessTest, ARefusedStartLeavesTheTaskReadyForTheNextPass) {
  AddTask(1, A::staDownload);
  host->refuse = true;
  Start();
  // At least two tries show that the scheduler comes back to a refused task by itself.
  ASSERT_TRUE(WaitUntil([&] { return host->CountOf("start 1") >= 2; }));
  EXPECT_EQ(StatusOf(1), S::dtsReady);
  host->refuse = false;
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(1) == S::dtsLoading; }));
}

TEST_F(SyncProcessTest, APausedApplicationLeavesThePickedTaskReady) {
  AddTask(1, A::staDownload);
  std::atomic<bool> paused{false};
  host->onLock = [&] {
    // exchange lets only the first call pause; after the pause is lifted, the next pass must get
    // through to the start.
    if (!paused.exchange(true)) SetPausedFlag(true);  // between the pick and the start
  };
  Start();
  ASSERT_TRUE(WaitUntil([&] { return IsPausedFlag(); }));
  EXPECT_EQ(host->CountOf("start "), 0);
  EXPECT_EQ(StatusOf(1), S::dtsReady);
  EXPECT_TRUE(process->Active()) << "the scheduler waits";
  SetPausedFlag(false);
  ASSERT_TRUE(WaitUntil([&] { return host->CountOf("start 1") == 1; }));
}

TEST_F(SyncProcessTest, FinishOfAnInactiveProcessOnlyStopsReadyAndFailedRows) {
  AddTask(1, A::staDownload, S::dtsReady);
  AddTask(2, A::staUpload, S::dtsError);
  AddTask(3, A::staUpload, S::dtsLoading);
  // Start was not called, so there is no scheduler to wait for and the work is done on the rows
  // alone: the ready and the failed one are stopped, the loading one stays.
  process->Finish();
  EXPECT_EQ(StatusOf(1), S::dtsStoped);
  EXPECT_EQ(StatusOf(2), S::dtsStoped);
  EXPECT_EQ(StatusOf(3), S::dtsLoading);
  EXPECT_TRUE(host->Calls().empty());
}

TEST_F(SyncProcessTest, FinishWaitsALittleOverTenSecondsAtMostAndTheSchedulerKeepsItsProcess) {
  AddTask(1, A::staDownload);
  host->Hold();
  Start();
  ASSERT_TRUE(host->WaitUntilBlocked());
  // Time is taken from the test's clock, so the bounds below hold however fast the machine is.
  const auto before = clock.SteadyNow();
  process->Finish();
  // Only this thread sleeps on the clock meanwhile (the scheduler is held in
  // its host), so the wait is the finish's own polls: its bound of whole
  // seconds, run out.
  const auto waited = clock.SteadyNow() - before;
  EXPECT_GE(waited, std::chrono::seconds(TSyncProcess::kFinishWaitSeconds));
  EXPECT_LE(waited, std::chrono::seconds(TSyncProcess::kFinishWaitSeconds + 1));
  EXPECT_TRUE(process->Active());
  EXPECT_EQ(host->CountOf("stop active"), 1);

  std::weak_ptr<TSyncProcess> alive = process;
  process.reset();
  // The host's plain pointer is cleared because the process goes away as soon as the scheduler
  // lets go of it.
  host->process = nullptr;
  EXPECT_FALSE(alive.expired()) << "the running scheduler holds its process";
  host->countJobs = false;
  host->Release();
  ASSERT_TRUE(WaitUntil([&] { return alive.expired(); }));
  // The destructor of the fixture ends the scheduler through process and so needs an object there.
  process = std::make_shared<TSyncProcess>();
}

TEST_F(SyncProcessTest, NothingStartsOnceTheProgramStops) {
  desktop->stopProcess = true;
  Start();
  // Checked at once, with no wait: Start must not even create the thread.
  EXPECT_EQ(gThreadCount.SyncProcess.load(), 0);
  EXPECT_FALSE(process->Active());
  desktop->stopProcess = false;
}

}  // namespace
}  // namespace vexil::test
