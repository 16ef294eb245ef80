// The MD5 re-check over a real sync.db, a real disk and the real local
// change actions (a changed file's upload task stored, no transfer run),
// with the position in the user's registry of the sandbox, on the fake clock.
#include "sync/CheckMD5.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/AppRegistry.h"
#include "foundation/LocalProcHashes.h"
#include "platform/Registry.h"
#include "serverapi/AccountServices.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using S = TSyncTaskStatus;

class CheckMD5Test : public SyncedItemTest {
 protected:
  CheckMD5Test() {
    desktop->Registry = registry;
    AccountServices().SendUsageEvent.Set([this](const std::string& label) {
      const std::lock_guard lock(eventsMutex);
      events.push_back(label);
    });
    RegisterSynchronization();
  }
  ~CheckMD5Test() override {
    EXPECT_TRUE(Eventually([] { return !TCheckMD5Thread::Running(); }));
    // The folder's sweeper sleeps on this clock: it ends at the stop before
    // the clock goes.
    desktop->stopProcess = true;
    EXPECT_TRUE(Eventually([] { return gThreadCount.IgnoreEventsAutoClean.load() == 0; }));
    gLocalChangeActions.Set(nullptr);
    AccountServices().SendUsageEvent.Set(nullptr);
    desktop->Registry.reset();
  }

  // A synced file row recorded with the MD5 of `recorded`, holding
  // `onDisk` (no file for nullptr).
  TOwnedRef<TSyncTask> Synced(std::int64_t id, const std::string& name, const std::string& recorded,
                              const char* onDisk, S status = S::stsSynced) {
    auto item = File(id, kRootId, name, status);
    const std::string path = rootPath + "/" + name;
    if (onDisk != nullptr) std::ofstream(path, std::ios::binary) << onDisk;
    item->md5 = recorded.empty() ? "" : TLocalProc::GetStringMD5(recorded);
    item->size = static_cast<std::int64_t>(recorded.size());
    item->dateLocal = TLocalProc::GetFileDateTime(path);
    EXPECT_TRUE(item->Save({}));
    return item;
  }
  // Runs one pass to its end.
  void RunPass() {
    ASSERT_TRUE(TCheckMD5Thread::TryStart());
    ASSERT_TRUE(Eventually([] { return !TCheckMD5Thread::Running(); }));
  }
  std::vector<std::string> Events() {
    const std::lock_guard lock(eventsMutex);
    return events;
  }
  std::int64_t Position() { return registry->GetMD5CheckId(); }
  // The row back to synced with the MD5 of `recorded`.
  void Resync(std::int64_t id, const std::string& recorded) {
    auto item = Read(id, true);
    item->Status = S::stsSynced;
    item->Action = TSyncTaskAction::staNone;
    item->md5 = TLocalProc::GetStringMD5(recorded);
    EXPECT_TRUE(
        item->Save({TSyncTaskParam::stpStatus, TSyncTaskParam::stpAction, TSyncTaskParam::stpMD5}));
  }

  FakeClock clock{FakeClock::Mode::Auto};
  std::shared_ptr<TAppRegistry> registry =
      std::make_shared<TAppRegistry>([] { return std::string("user@example.com"); });
  std::mutex eventsMutex;
  std::vector<std::string> events;
};

// A file edited while nobody watched keeps its content and goes up; the
// others are left as they are.
TEST_F(CheckMD5Test, AChangedSyncedFileIsUploadedAndTheOthersAreLeftAlone) {
  Folder(5, kRootId, "docs");
  Synced(10, "changed.txt", "server text", "edited here");
  Synced(11, "same.txt", "same", "same");  // recorded in lower case, computed in upper
  Synced(12, "nomd5.txt", "", "anything");
  Synced(13, "pending.txt", "old", "newer", S::stsUpdated);
  Synced(14, "gone.txt", "was here", nullptr);

  RunPass();

  const auto changed = Read(10, true);
  EXPECT_EQ(changed->Status, S::stsUpdated);
  EXPECT_EQ(changed->Action, TSyncTaskAction::staUpload);
  EXPECT_EQ(changed->md5, TLocalProc::GetStringMD5("edited here"));
  EXPECT_EQ(Sandbox::ReadFile(rootPath + "/changed.txt"), "edited here");
  EXPECT_EQ(TransferOf(10), "upload " + rootPath + "/changed.txt 11");
  EXPECT_EQ(StoredTransfers(), 1) << "only the changed file goes";
  for (const std::int64_t id : {11, 12, 14}) EXPECT_EQ(StatusOf(id, true), S::stsSynced) << id;
  EXPECT_EQ(StatusOf(13, true), S::stsUpdated);
  EXPECT_EQ(Read(13, true)->md5, TLocalProc::GetStringMD5("old"));

  EXPECT_THAT(Events(), ElementsAre("CheckMD5Thread: Start", "CheckMD5Thread: Update file",
                                    "CheckMD5Thread: Finish"));
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "CheckMD5Thread: Update file"), 1);
  EXPECT_EQ(CountOf(lines, "CheckMD5Thread: Update file \"" + rootPath + "/changed.txt\""), 1);
  EXPECT_THAT(lines,
              ::testing::Contains(::testing::AllOf(HasSubstr("TCheckMD5Thread.CheckSTaskMD5"),
                                                   HasSubstr(rootPath + "/gone.txt"))));
  EXPECT_EQ(CountOf(lines, "CheckMD5Thread: Finish"), 1);
  EXPECT_EQ(Position(), -1);

  // A complete walk never runs again.
  RunPass();
  EXPECT_EQ(Events().size(), 3u);
}

TEST_F(CheckMD5Test, TheStoredPositionDecidesWhereAPassStartsAndWhetherItRuns) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no value
    bool afterInstall;
    bool firstChecked, lastChecked;
    std::int64_t position;  // at the end
  };
  const Case cases[] = {
      {"none", nullptr, false, true, true, -1},
      {"not a number", "twelve", false, true, true, -1},
      {"a deleted item's id", "12", false, false, true, -1},
      {"the last item's id", "13", false, false, true, -1},
      {"complete", "-1", false, false, false, -1},
      {"after an installation", nullptr, true, false, false, -1},
      {"after an update, midway", "12", true, false, false, -1},
  };
  const std::string key = "Software\\Vexil\\CheckMD5ID";
  Synced(10, "first.txt", "a", "edited a");
  Synced(13, "last.txt", "b", "edited b");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resync(10, "a");
    Resync(13, "b");
    Registry user(RegRoot::CurrentUser);
    user.DeleteKey(key);
    if (c.stored != nullptr) user.WriteString(key, "CheckMD5ID", c.stored);
    desktop->Params.afterInstall = c.afterInstall;
    {
      const std::lock_guard lock(eventsMutex);
      events.clear();
    }

    RunPass();

    EXPECT_EQ(StatusOf(10, true) == S::stsUpdated, c.firstChecked);
    EXPECT_EQ(StatusOf(13, true) == S::stsUpdated, c.lastChecked);
    EXPECT_EQ(Position(), c.position);
    if (!c.firstChecked && !c.lastChecked) {
      EXPECT_THAT(Events(), IsEmpty());
    }
  }
}

// The pass yields to file transfers and folder analyses, and only one runs.
TEST_F(CheckMD5Test, APassWaitsWhileTransfersOrAnalysesRunAndRunsAlone) {
  Synced(10, "first.txt", "a", "edited a");
  for (std::atomic<int>* busy :
       {&gThreadCount.UploadFile, &gThreadCount.DownloadFile, &gThreadCount.AnalyzeSFolder}) {
    Registry(RegRoot::CurrentUser).DeleteKey("Software\\Vexil\\CheckMD5ID");
    busy->fetch_add(1);
    clock.ClearSleeps();
    ASSERT_TRUE(TCheckMD5Thread::TryStart());
    // A minute of the pass's 50 ms slices.
    EXPECT_TRUE(Eventually([&] {
      const auto sleeps = clock.Sleeps();
      return std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(50)) > 1200;
    }));
    EXPECT_FALSE(TCheckMD5Thread::TryStart()) << "one pass at a time";
    EXPECT_EQ(StatusOf(10, true), S::stsSynced);
    EXPECT_EQ(Position(), 0);
    busy->fetch_sub(1);
    EXPECT_TRUE(Eventually([] { return !TCheckMD5Thread::Running(); }));
    EXPECT_EQ(StatusOf(10, true), S::stsUpdated);
    EXPECT_EQ(Position(), -1);
    Resync(10, "a");
  }
}

}  // namespace
}  // namespace vexil::test
