// The hosts the engine's start-up installs for the folder monitor and the
// sync queue: each question reaches the unit that answers it in the running
// program, and a watch that fails shows its folder in error until it works.
#include <gmock/gmock.h>

#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "sync/FolderMonitorHost.h"
#include "sync/SyncQueueHost.h"
#include "sync/tests/SyncQueueTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using SFS = TSyncFolderStatus;

// Installs the engine's hosts and calls them as the folder monitor and the sync queue would, then
// looks for the effect in the queue, in the folder's status and analysis, and in the messages to
// the main window. The fixture works on the first folder of the sync list, set to synced, and
// records what a queue pass does. Its destructor waits for the queue's threads before it takes
// away the actions and hosts they use.
class EngineHostsTest : public SyncedItemTest {
 public:
  EngineHostsTest() {
    RegisterFolderMonitorHost();
    RegisterSyncQueueHost();
    folder = sync->List.GetItems(0);
    folder->SetStatus(SFS::sfsSynced);
    TLocalProc::InitLocalProc();
    gLocalChangeActions.Set(actions);
  }
  ~EngineHostsTest() override {
    EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
    gLocalChangeActions.Set(nullptr);
    gFolderMonitorHost.Set(nullptr);
    gSyncQueueHost.Set(nullptr);
  }

  TSyncFolder* folder = nullptr;
  // Has to stand before actions, whose initialiser receives it: members are made in the order of
  // their declaration.
  Calls calls;
  std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>(
      calls, [](const std::string& p) { return std::filesystem::path(p).filename().string(); });
};

TEST_F(EngineHostsTest, TheMonitorsAndTheQueuesQuestionsReachTheirUnits) {
  const auto monitor = FolderMonitorHost();
  QueueAddedFile(*folder, rootPath, "a.txt");
  monitor->StartQueue(*folder);
  EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
  EXPECT_THAT(calls.Take(), ElementsAre("add a.txt")) << "a pass took the folder's row";

  // A linked folder whose folder is gone: paused, and the user asked once.
  auto* linked = new TSyncFolder();
  linked->ID = 200;
  linked->ParentID = kRootId;
  linked->PCFolder = (sandbox.Root() / "Gone").string();
  sync->List.Add(linked);
  // The count is dropped on purpose: Posted counts the messages since its last call, as the two
  // single notices in the next test show, so older ones do not add to the count below.
  Posted(WM_SYNC_FOLDER_MISSING);
  monitor->FolderMissing(*linked);
  EXPECT_TRUE(linked->Paused());
  EXPECT_EQ(Posted(WM_SYNC_FOLDER_MISSING), 1);
  EXPECT_EQ(sync->List.GetSFolder(200), linked) << "a linked folder stays listed";

  const auto queue = SyncQueueHost();

  queue->SetAnalysisStatus(*folder, TAnalyzeFolderStatus::afsProcessSiteQueue, 40);
  EXPECT_EQ(folder->analysis.Status(), TAnalyzeFolderStatus::afsProcessSiteQueue);
  EXPECT_EQ(folder->analysis.Done(), 40);
}

TEST_F(EngineHostsTest, AFailedWatchShowsTheFolderInErrorUntilWatchingWorksAgain) {
  const auto monitor = FolderMonitorHost();
  Posted(WM_SHOW_HINT_EX);
  monitor->ShowMonitorError(*folder, "Too many folders are watched");
  monitor->ShowMonitorError(*folder, "Too many folders are watched");
  EXPECT_EQ(folder->Status(), SFS::sfsError);
  EXPECT_EQ(Posted(WM_SHOW_HINT_EX), 1) << "one notice for one cause";
  monitor->ShowMonitorError(*folder, "The folder cannot be read");
  EXPECT_EQ(Posted(WM_SHOW_HINT_EX), 1) << "a new cause is told";

  // An empty text means that watching works again and brings back the status the folder had
  // before, here the sfsSynced set by the constructor.
  monitor->ShowMonitorError(*folder, "");
  EXPECT_EQ(folder->Status(), SFS::sfsSynced);
  monitor->ShowMonitorError(*folder, "");
  EXPECT_EQ(folder->Status(), SFS::sfsSynced) << "nothing to take back";
}

TEST_F(EngineHostsTest, WithoutTheApplicationStateNothingCountsAsPaused) {
  EXPECT_FALSE(FolderMonitorHost()->ApplicationPaused());
}

}  // namespace
}  // namespace vexil::test
