// The sync folder's cached root item between threads: the history pass
// writes items inside its transaction while the folder monitor asks for the
// root, and neither may wait for the other.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "database/ItemTransaction.h"
#include "model/SyncFolderRow.h"
#include "sync/SyncFolderItems.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

class RootCacheTest : public SyncedItemTest {
 protected:
  bool Done(const std::future<void>& work) {
    return work.wait_for(0ms) == std::future_status::ready;
  }

  TSyncFolder& folder = *sync->List.GetItems(0);
};

TEST_F(RootCacheTest, TheRootIsReadWithoutHoldingTheFolderWhileAnotherThreadsTransactionRuns) {
  folder.UpdateRootSTask();
  std::promise<void> dropNow;
  std::atomic<bool> inTransaction{false};
  auto writer = std::async(std::launch::async, [&] {
    TItemTransaction transaction("RootCacheTest");
    inTransaction = true;
    dropNow.get_future().wait();
    // A root-level change of the history pass: the root is written again.
    folder.UpdateRootSTask();
    transaction.Commit();
  });
  ASSERT_TRUE(Eventually([&] { return inTransaction.load(); }));
  TOwnedRef<TSyncTask> root;
  auto reader = std::async(std::launch::async, [&] { root = GetRoot(folder); });
  ASSERT_TRUE(
      Eventually([&] { return db->GetConnection(TTableList::tlSTask)->TransactionWaiters() > 0; }));
  dropNow.set_value();
  EXPECT_TRUE(Eventually([&] { return Done(writer) && Done(reader); }));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->id, kRootId);
}

TEST_F(RootCacheTest, AFileWithTheFoldersIdIsSavedWithoutTouchingTheRoot) {
  // Files and folders are numbered apart on the server: a file may carry
  // the root folder's id.
  TOwnedRef<TSyncTask> file = File(kRootId, kRootId, "same id.txt");
  std::promise<void> release;
  std::promise<void> held;
  auto holder = std::async(std::launch::async, [&] {
    const std::lock_guard cs(folder.CS);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  file->name = "renamed.txt";
  auto save = std::async(std::launch::async, [&] { file->Save({TSyncTaskParam::stpName}); });
  EXPECT_TRUE(Eventually([&] { return Done(save); }));
  release.set_value();
  holder.wait();
  save.wait();
  EXPECT_EQ(Read(kRootId, true)->name, "renamed.txt");
}

}  // namespace
}  // namespace vexil::test
