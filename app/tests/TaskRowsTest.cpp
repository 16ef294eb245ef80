// What the task windows show of a task, as tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tasks/TaskRows.h"
#include "foundation/TextTable.h"
#include "localization/Translation.h"

namespace vexil::test {
namespace {

using S = TDownloadTaskStatus;

// Checks the functions that turn a task into table cells, an error text, a selected row or a sort
// order, by comparing their results with literal tables. The fixture supplies two helpers:
// Transfer builds a half-filled task with 333 of 1000 bytes done, and P looks up the wording of a
// processing state. Expected wording is looked up rather than spelled out, so a changed
// translation does not break a test. The current time is passed in as an argument, which lets the
// speed tests place a sample at an exact distance from it.
class TaskRowsTest : public ::testing::Test {
 protected:
  static TOwnedRef<TDownloadTask> Transfer(S status,
                                           TSyncTaskAction action = TSyncTaskAction::staUpload) {
    // Elapsed and the last sample stay as the constructor leaves them, so a loading task from here
    // has no measurable speed until a test fills them in. 333 of 1000 is what gives the "    33.3
    // %" in the tables.
    TOwnedRef<TDownloadTask> task(new TDownloadTask());
    task->Status = status;
    task->Action = action;
    task->FileSize = 1000;
    task->LoadSize = 333;
    return task;
  }
  static std::string P(const char* key) { return TranslatedText("ProcessingStatus", key); }
  TTranslation translation;
};

TEST_F(TaskRowsTest, PercentOfALoadingTransfer) {
  // Progress is rounded to whole thousandths first: 1 of 3 is 333.3, thus 333, shown as 33.3. The
  // number is padded to eight characters, which is why 1.2 has five leading spaces and 33.3 has
  // four. Nothing loaded and a size of zero both give an empty text, and loading more than the
  // size stops at 100.
  const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> cases = {
      {333, 1000, "    33.3 %"},
      {1000, 1000, "100 %"},
      {2000, 1000, "100 %"},
      {0, 1000, ""},
      {5, 0, ""},
      {1, 3, "    33.3 %"},
      {25, 2000, "     1.2 %"},  // 12.5 thousandths round to the even 12
      {27, 2000, "     1.4 %"},  // 13.5 to 14
      {1999, 2000, "100 %"},     // 999.5 to 1000
  };
  for (const auto& [loaded, size, text] : cases) {
    EXPECT_EQ(TransferPercentText(loaded, size), text) << loaded << " of " << size;
  }
}

TEST_F(TaskRowsTest, CellsByStatus) {
  const TDateTime now = EncodeDateTime(2025, 1, 1, 12);
  const std::string error = TranslatedText("TaskHint", "Error");
  struct Case {
    S status;
    TSyncTaskAction action;
    TTransferCells cells;
  };
  // The percent appears for the loading and changing states, although Transfer gives the same byte
  // counts to every row. The "100%" of the checksum state has no space, unlike the "100 %" of
  // TransferPercentText, so the two must not be merged. The flag at the end is true for loaded and
  // deleted tasks alone.
  const std::vector<Case> cases = {
      {S::dtsReady, TSyncTaskAction::staUpload, {2, "", P("FileInQueue"), false}},
      {S::dtsStoped, TSyncTaskAction::staDownload, {2, "", P("FileInQueue"), false}},
      {S::dtsError, TSyncTaskAction::staUpload, {3, "", error, false}},
      {S::dtsLoaded, TSyncTaskAction::staUpload, {-1, "", "", true}},
      {S::dtsDeleted, TSyncTaskAction::staDownload, {-1, "", "", true}},
      {S::dtsLoading, TSyncTaskAction::staUpload, {7, "    33.3 %", P("starting"), false}},
      {S::dtsChanging, TSyncTaskAction::staDownload, {8, "    33.3 %", P("starting"), false}},
      {S::dtsStoping, TSyncTaskAction::staUpload, {1, "", "", false}},
      {S::dtsCheckingMD5, TSyncTaskAction::staUpload, {1, "100%", P("checkingMD5"), false}},
      {S::dtsGettingData, TSyncTaskAction::staUpload, {1, "", P("starting"), false}},
      {S::dtsFolder, TSyncTaskAction::staUpload, {-1, "", "", false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TransferCellsOf(*Transfer(c.status, c.action), now), c.cells)
        << static_cast<int>(c.status);
  }
}

TEST_F(TaskRowsTest, SpeedFromTheLastSampleOnTheClock) {
  const TDateTime now = EncodeDateTime(2025, 1, 1, 12);
  const auto loading = Transfer(S::dtsLoading);
  // The speed is SizeNow over the time since TimeNow: 3 MiB is 3072 KiB, and over two seconds that
  // makes 1536. The 4000 in Elapsed does not enter the figure; it has to be non-zero, as the last
  // step shows.
  loading->Elapsed = 4000;
  loading->SizeNow = 3 * 1024 * 1024;
  loading->TimeNow = now - 2.0 / 86400.0;  // two seconds ago
  EXPECT_DOUBLE_EQ(TransferSpeed(*loading, now), 1536.0);
  EXPECT_EQ(TransferCellsOf(*loading, now).speed,
            "1536 " + TranslatedText("SyncTranslation", "kbsec"));
  // With no time since the sample the result is 0 instead of a division by zero, and the cell
  // falls back to the "starting" text.
  loading->TimeNow = now;
  EXPECT_DOUBLE_EQ(TransferSpeed(*loading, now), 0.0) << "no time since the sample";
  EXPECT_EQ(TransferCellsOf(*loading, now).speed, P("starting"));
  loading->TimeNow = now - 1.0 / 86400.0;
  // The sample is a usable second old here, so the zero can come from Elapsed alone.
  loading->Elapsed = 0;
  EXPECT_DOUBLE_EQ(TransferSpeed(*loading, now), 0.0) << "not run yet";
}

TEST_F(TaskRowsTest, ATooLargeFileGetsThePaymentLink) {
  TOwnedRef<TSTaskError> error(new TSTaskError());
  // The payment sentence is added when the text equals the translated message for a too large
  // file. HoldsPaymentLink then works on the finished cell text, so the cell and the check have to
  // agree on the added sentence.
  error->text = TranslatedText("Errors", "uploadFileLarge");
  const std::string cell = ErrorCellText(*error);
  EXPECT_EQ(cell, error->text + ". " + TranslatedText("STaskPropertiesForm", "buyPremium"));
  EXPECT_TRUE(HoldsPaymentLink(cell));
  error->text = "The file is busy";
  EXPECT_EQ(ErrorCellText(*error), "The file is busy");
  EXPECT_FALSE(HoldsPaymentLink(ErrorCellText(*error)));
}

TEST_F(TaskRowsTest, TheSelectionFollowsItsRowElseItsPlace) {
  struct Case {
    int found, remembered, rows, selected;
  };
  // A row that was found wins over the remembered place. Otherwise the remembered place is used,
  // cut to the last row: place 8 among 5 rows selects 4. An empty list or a remembered -1 selects
  // nothing.
  const std::vector<Case> cases = {
      {4, 1, 9, 4}, {-1, 2, 9, 2}, {-1, 8, 5, 4}, {-1, 3, 0, -1}, {-1, -1, 5, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RestoredSelection(c.found, c.remembered, c.rows), c.selected)
        << c.found << " " << c.remembered << " " << c.rows;
  }
}

TEST_F(TaskRowsTest, RowsStillListedComeFirstHigherIdsFirst) {
  // A negative result puts the first row earlier. The flags are compared before the id, so listed5
  // precedes gone although 12 is the higher id. Once the second flag is false the id no longer
  // counts: 12 and 3 compare as equal.
  const TRowKey listed5{true, true, 5}, listed9{true, true, 9}, gone{true, false, 12},
      none{false, false, 0};
  EXPECT_LT(CompareTaskRows(listed9, listed5), 0);
  EXPECT_GT(CompareTaskRows(listed5, listed9), 0);
  EXPECT_EQ(CompareTaskRows(listed5, listed5), 0);
  EXPECT_LT(CompareTaskRows(listed5, gone), 0);
  EXPECT_EQ(CompareTaskRows(gone, TRowKey{true, false, 3}), 0);
  EXPECT_LT(CompareTaskRows(gone, none), 0);
  EXPECT_EQ(CompareTaskRows(none, none), 0);
}

}  // namespace
}  // namespace vexil::test
