/*
 * Checks how expected file events are cancelled, how a synced folder is found by id or path, and
 * how a folder's destruction waits for its last holder. Ignore lists start a background sweeper
 * that is counted in gThreadCount. Tests that set gDesktop wait for this count to reach 0 before
 * they free it, so that no sweeper outlives the state it reads. A fake clock moves time, so
 * entries age without real waiting.
 */
#include "model/SyncFolderRow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"

namespace vexil::test {
namespace {

using A = TSyncHistoryTaskAction;
// TDateTime counts in days, so a minute is 1/1440.
constexpr TDateTime kMinute = 1.0 / (24 * 60);

int Count(TIgnoreEvents& list) {
  return list.Count();
}

// Local paths compare exactly: names that differ only in case are other files.
TEST(IgnoreEvents, OneEntryCancelsOneRecordOfItsActionAndExactPath) {
  FakeClock clock;
  TIgnoreEvents list;
  list.Add(new TIgnoreEvent("/s/Straße.txt", A::shtaAdded));
  list.Add(new TIgnoreEvent("/s/straße.txt", A::shtaAdded));
  list.Add(new TIgnoreEvent("/s/straße.txt", A::shtaAdded));
  // This entry matches the path asked for next but not the action, so nothing cancels it and it is
  // the one left at the end.
  list.Add(new TIgnoreEvent("/s/a", A::shtaDeleted));
  EXPECT_FALSE(list.DeleteEvent("/s/a", A::shtaAdded));
  // Full case folding would turn ß into SS and match these names; the exact comparison must not.
  EXPECT_FALSE(list.DeleteEvent("/s/STRASSE.TXT", A::shtaAdded));
  EXPECT_FALSE(list.DeleteEvent("/s/STRASSE.TXT", A::shtaAdded));
  EXPECT_TRUE(list.DeleteEvent("/s/straße.txt", A::shtaAdded));
  EXPECT_EQ(list.GetItems(0)->Path, "/s/Straße.txt") << "the other name stays";
  // A match uses up one entry: the two equal entries cancel two records, and the third request
  // finds nothing.
  EXPECT_TRUE(list.DeleteEvent("/s/straße.txt", A::shtaAdded));
  EXPECT_FALSE(list.DeleteEvent("/s/straße.txt", A::shtaAdded));
  EXPECT_TRUE(list.DeleteEvent("/s/Straße.txt", A::shtaAdded));
  EXPECT_EQ(Count(list), 1);
}

TEST(IgnoreEvents, OldEntriesExpire) {
  FakeClock clock;
  TIgnoreEvents list;
  list.Add(new TIgnoreEvent("/s/old", A::shtaAdded));
  clock.Advance(std::chrono::minutes(4));
  list.Add(new TIgnoreEvent("/s/new", A::shtaAdded));
  clock.Advance(std::chrono::minutes(2));
  // At this point the first entry is 6 minutes old and the second 2, so a limit of 5 minutes
  // removes only the first.
  list.DeleteOldItems(5 * kMinute);
  ASSERT_EQ(Count(list), 1);
  EXPECT_EQ(list.GetItems(0)->Path, "/s/new");
}

TEST(IgnoreEvents, TheSweeperDropsEntriesWhoseRecordNeverCame) {
  // Sweepers of lists gone before this test end on their own.
  ASSERT_TRUE(Eventually([] { return gThreadCount.IgnoreEventsAutoClean.load() == 0; }));
  FakeClock clock(FakeClock::Mode::Manual);
  auto state = std::make_unique<TDesktop>();
  // Ownership moves to gDesktop below; this bare pointer stays usable until gDesktop.Free().
  TDesktop* desktop = state.get();
  desktop->FLoggedIn = true;
  gDesktop.Set(std::move(state));
  {
    TIgnoreEvents list;
    EXPECT_EQ(gThreadCount.IgnoreEventsAutoClean.load(), 1);
    list.Add(new TIgnoreEvent("/s/old", A::shtaAdded));
    // Second by second, each time after the sweeper sleeps again.
    for (int second = 0; second < 370 && Count(list) > 0; ++second) {
      // The count is taken before the clock moves. Once it has grown, the sweeper has finished its
      // round and sleeps again; advancing without that wait could run ahead of it. The bound of
      // 370 seconds keeps the loop finite if the entry is never dropped.
      const size_t sleeps = clock.Sleeps().size();
      ASSERT_TRUE(
          Eventually([&] { return clock.WaitForSleepers(1, std::chrono::milliseconds(1)); }));
      clock.Advance(std::chrono::seconds(1));
      ASSERT_TRUE(Eventually([&] { return clock.Sleeps().size() > sleeps; }));
    }
    EXPECT_EQ(Count(list), 0);
  }
  // Signing out lets the sweeper end. Waking is repeated inside the wait because the sweeper may
  // fall asleep once more before it notices the change.
  desktop->FLoggedIn = false;
  EXPECT_TRUE(Eventually([&] {
    clock.WakeAll();
    return gThreadCount.IgnoreEventsAutoClean.load() == 0;
  }));
  gDesktop.Free();
}

TEST(SyncList, FindsTheLastLiveFolderOfAnId) {
  TSyncList list;
  auto* first = new TSyncFolder();
  auto* second = new TSyncFolder();
  auto* deleted = new TSyncFolder();
  first->ID = second->ID = deleted->ID = 5;
  // The deleted folder is added last, so a search that simply took the last match would return it
  // instead of second.
  deleted->SetStatus(TSyncFolderStatus::sfsDeleted);
  list.Add(first);
  list.Add(second);
  list.Add(deleted);
  EXPECT_EQ(list.GetSFolder(5), second);
  EXPECT_EQ(list.GetSFolder(6), nullptr);
  {
    const TSyncFolderRef held = list.GetSFolderRef(5);
    EXPECT_EQ(held.get(), second);
    // Only the reference counts as a user: the plain GetSFolder call above returned the same
    // folder without raising the count.
    EXPECT_EQ(second->RefCount(), 1);
  }
  EXPECT_EQ(second->RefCount(), 0);
}

TEST(SyncList, FindsTheFolderHoldingAPathByWholeComponentsAndExactCase) {
  TSyncList list;
  auto* outer = new TSyncFolder();
  auto* inner = new TSyncFolder();
  auto* gone = new TSyncFolder();
  outer->PCFolder = "/x/Sync";
  inner->PCFolder = "/x/Sync/Linked";
  gone->PCFolder = "/x/Old";
  gone->SetStatus(TSyncFolderStatus::sfsDeleted);
  list.Add(outer);
  list.Add(inner);
  list.Add(gone);
  // Sharing leading characters is not enough: /x/Sync2/f.txt begins with /x/Sync, but the match
  // must end at a slash or at the end of the path.
  const struct {
    const char* path;
    TSyncFolder* expected;
  } cases[] = {
      {"/x/Sync", outer},
      {"/x/Sync/", outer},
      {"/x/Sync/a/f.txt", outer},
      {"/x/Sync/Linked/f.txt", inner},  // the later of two nested folders
      {"/x/Sync2/f.txt", nullptr},
      {"/x/sync/f.txt", nullptr},
      {"/x/Old/f.txt", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.GetSFolder(std::string(c.path)), c.expected) << c.path;
  }
  // A folder's destructor waits for its holders, so a reference must go before its folder does.
  // Declared after the list, this one is released first.
  const TSyncFolderRef held = list.GetSFolderRef(std::string("/x/Sync/a"));
  EXPECT_EQ(held.get(), outer);
  EXPECT_EQ(outer->RefCount(), 1);
}

TEST(SyncFolder, GoesOnlyWhenTheLastUserGaveItBack) {
  FakeClock clock;
  auto state = std::make_unique<TDesktop>();
  state->FLoggedIn = true;
  gDesktop.Set(std::move(state));
  auto* folder = new TSyncFolder();
  TSyncFolderRef held(folder);
  std::atomic<bool> destroyed{false};
  // The delete blocks while held exists, so it runs on a thread of its own; on this thread it
  // would wait for a reference that only this thread can give back.
  std::thread owner([&] {
    delete folder;
    destroyed = true;
  });
  // A real pause gives the delete time to finish wrongly. A slow machine can only hide such an
  // error, not make the test fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load());
  // Assigning an empty reference gives the folder back, which lets the delete go on and the join
  // return.
  held = TSyncFolderRef();
  owner.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_TRUE(Eventually([] { return gThreadCount.IgnoreEventsAutoClean.load() == 0; }));
  gDesktop.Free();
}

}  // namespace
}  // namespace vexil::test
