/*
 * Checks the values a queue row starts with and which of them CopyTo carries over. The copy test
 * sets fields to values other than their defaults, so a field that was left out shows up in the
 * copy as its default.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/SyncQueueRow.h"

namespace vexil {
namespace {

TEST(SyncQueueTaskTest, NewRowIsAnUnfinishedLocalChangeOfNothing) {
  const TSyncQueueTask row;
  EXPECT_EQ(row.Action, TSyncHistoryTaskAction::shtaNone);
  EXPECT_EQ(row.FirstAction, TSyncHistoryTaskAction::shtaNone);
  EXPECT_EQ(row.Source, TSyncQueueSource::sqsLocal);
  EXPECT_FALSE(row.Unknown);
  EXPECT_EQ(row.Time, 0);
}

TEST(SyncQueueTaskTest, CopyLeavesFirstActionAndHiddenFlagAtDefaults) {
  TSyncQueueTask row;
  row.Id = 8;
  row.Name = "n'ä";
  row.Directory = "/s/d";
  row.FirstAction = TSyncHistoryTaskAction::shtaAdded;
  row.isHidden = true;
  row.Action = TSyncHistoryTaskAction::shtaUpdated;
  // Needs more than 32 bits; a narrowed copy would hold 0.
  row.SFolderID = 0x100000000LL;
  // CopyTo returns a new row that the caller must free.
  const std::unique_ptr<TSyncQueueTask> copy(row.CopyTo());
  EXPECT_EQ(copy->Id, 8);
  // The path is not stored but joined from Directory and Name, so it is right only if both were
  // copied.
  EXPECT_EQ(copy->Path(), "/s/d/n'ä");
  EXPECT_EQ(copy->Action, TSyncHistoryTaskAction::shtaUpdated);
  EXPECT_EQ(copy->SFolderID, 0x100000000LL);
  EXPECT_EQ(copy->FirstAction, TSyncHistoryTaskAction::shtaNone);
  EXPECT_FALSE(copy->isHidden);
}

}  // namespace
}  // namespace vexil
