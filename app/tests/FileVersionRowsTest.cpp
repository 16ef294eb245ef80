// What the file versions list shows, as tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/fileversions/FileVersionRows.h"
#include "foundation/MyProcTexts.h"
#include "localization/Translation.h"
#include "serverapi/ResponseConverters.h"

namespace vexil::test {
namespace {

// A version uploaded at the server time `at` (UTC), or without a time.
fileVersionEntity Version(const std::string& name, std::int64_t size, std::int64_t atSeconds) {
  fileVersionEntity version;
  version.name = name;
  version.fileSize = size;
  // A time of 0 leaves uploadTime as constructed, which is how the tests get an entry without a
  // time.
  if (atSeconds > 0) version.uploadTime = TXSDateTime(std::chrono::seconds(atSeconds));
  return version;
}

TDateTime At(std::int64_t seconds) {
  // Expected dates take the conversion used for server times, so no local date has to be written
  // out here.
  return ServerDateTime(TXSDateTime(std::chrono::seconds(seconds)));
}

class FileVersionRowsTest : public ::testing::Test {
 protected:
  static std::string D(TDateTime date) { return VersionDateText(date); }
  TTranslation translation;
};

// A missing list and an empty one differ. With nullptr the current row shows the file's own date;
// with an empty list it shows none, even though the file has one.
TEST_F(FileVersionRowsTest, TheCurrentRowAloneWithoutAList) {
  TVersionedFile file{"doc.txt", 1500, At(1000), true, 0};
  EXPECT_EQ(FileVersionRows(file, nullptr),
            (std::vector<TFileVersionRow>{
                {"doc.txt (Current)", TMyProc::BytesToText(1500), D(At(1000)), false}}));
  file.date = 0;
  EXPECT_EQ(FileVersionRows(file, nullptr)[0].date, "") << "a date of 0 shows nothing";
  const std::vector<fileVersionEntity> none;
  file.date = At(1000);
  EXPECT_EQ(FileVersionRows(file, &none).size(), 1u);
  EXPECT_EQ(FileVersionRows(file, &none)[0].date, "") << "no entry to date it";
}

// Three entries give four rows, and times move up by one. The current row shows 3000 from the
// first entry; the 30 byte entry shows 2000, not its own 3000. The last row has no entry after it
// and falls back to the file's date, 500.
TEST_F(FileVersionRowsTest, EachRowTakesTheNextEntrysTimeAndTheLastTheFilesOwnDate) {
  const std::vector<fileVersionEntity> versions = {
      Version("doc.txt", 30, 3000), Version("doc.txt", 20, 2000), Version("doc.txt", 10, 1000)};
  TVersionedFile file{"doc.txt", 40, At(500), true, At(100)};
  const std::vector<TFileVersionRow> rows = FileVersionRows(file, &versions);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            (TFileVersionRow{"doc.txt (Current)", TMyProc::BytesToText(40), D(At(3000)), false}));
  EXPECT_EQ(rows[1], (TFileVersionRow{"doc.txt", TMyProc::BytesToText(30), D(At(2000)), true}));
  EXPECT_EQ(rows[2].date, D(At(1000)));
  EXPECT_EQ(rows[3].date, D(At(500))) << "the file's own date";

  struct Case {
    TVersionedFile file;
    std::string last;
  };
  // With a file date of 0 the last field steps in, but only for a local file and only if it is not
  // too late: 2500 lies before the newest upload at 3000 and is shown, 3500 is not.
  const std::vector<Case> undated = {
      {{"doc.txt", 40, 0, true, At(2500)}, D(At(2500))},  // earlier than the latest seen
      {{"doc.txt", 40, 0, true, At(3500)}, ""},           // later: not trusted
      {{"doc.txt", 40, 0, false, At(2500)}, ""},          // no local file
  };
  for (const Case& c : undated) EXPECT_EQ(FileVersionRows(c.file, &versions)[3].date, c.last);

  // Two entries are needed, because row 1 takes its time from the second.
  const std::vector<fileVersionEntity> untimed = {Version("a", 1, 0), Version("a", 1, 0)};
  EXPECT_EQ(FileVersionRows(file, &untimed)[1].date, "") << "an upload time of 0 shows nothing";
}

// The icons start at 100 and 200. For the first, 101 to 115 hit while the edges 100 and 116 miss.
// The current row 0, a negative row and a row at or past the count, such as 1 of 1, have no icons.
TEST_F(FileVersionRowsTest, IconCellsLieStrictlyInsideTheirSixteenPixels) {
  struct Case {
    int row, rows, x, icon;
  };
  const std::vector<Case> cases = {
      {1, 3, 101, 0}, {1, 3, 115, 0},  {1, 3, 100, -1}, {1, 3, 116, -1},  {2, 3, 201, 1},
      {2, 3, 215, 1}, {0, 3, 105, -1}, {1, 1, 105, -1}, {-1, 3, 105, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionIconAt(c.row, c.rows, c.x, 100, 200), c.icon)
        << "row " << c.row << " of " << c.rows << " at " << c.x;
  }
}

}  // namespace
}  // namespace vexil::test
