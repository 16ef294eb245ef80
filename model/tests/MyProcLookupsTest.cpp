/*
 * Checks the lookup of a sync task by id and kind in a list that may hold several entries with the
 * same id. One list mixes deleted, live, file and folder entries, and a table of queries names the
 * expected result. Results are compared as pointers, so the very entry must come back, not just
 * one with equal values.
 */
#include "model/MyProcLookups.h"

#include <gtest/gtest.h>

#include "model/SyncedItemRow.h"

namespace vexil {
namespace {

// Returns a bare pointer because the list it is added to takes ownership.
TSyncTask* Task(std::int64_t id, bool isFile, TSyncTaskStatus status) {
  auto* task = new TSyncTask;
  task->id = id;
  task->isFile = isFile;
  task->Status = status;
  return task;
}

TEST(GetSTaskByID2, FirstItemOfTheKindThatIsNotDeleted) {
  TMyOwnedList<TSyncTask> tasks;
  // The order matters: the cases below point into this array by index, and the third and fourth
  // entries both match a live file 5, so only the earlier one is right.
  TSyncTask* const items[] = {
      Task(5, true, TSyncTaskStatus::stsDeleted),   Task(5, false, TSyncTaskStatus::stsSynced),
      Task(5, true, TSyncTaskStatus::stsSynced),    Task(5, true, TSyncTaskStatus::stsNew),
      Task(-3, false, TSyncTaskStatus::stsDeleted),
  };
  for (TSyncTask* item : items) {
    tasks.Add(item);
  }
  struct Case {
    std::int64_t id;
    bool isFile;
    const TSyncTask* expected;
  };
  const Case cases[] = {
      {5, true, items[2]},   // the deleted one before it is skipped
      {5, false, items[1]},  // the kind must match as well
      {-3, false, nullptr},  // only a deleted one
      {7, true, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TMyProc::GetSTaskByID2(c.id, c.isFile, tasks), c.expected)
        << c.id << (c.isFile ? " file" : " folder");
  }
  TMyOwnedList<TSyncTask> empty;
  EXPECT_EQ(TMyProc::GetSTaskByID2(5, true, empty), nullptr);
}

}  // namespace
}  // namespace vexil
