// What the sync history window shows of a record, as tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/SyncHistoryRules.h"
#include "foundation/DateTime.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "localization/Translation.h"

namespace vexil::test {
namespace {

using A = TSyncHistoryTaskAction;

// The tests compare with texts looked up from the same translation the rules use, so a reworded
// translation doesn't break them, while a wrong key or a wrong order of rows does.
class SyncHistoryRulesTest : public ::testing::Test {
 protected:
  // Fills each field that the rules tested here read, so a test shows one rule by changing a
  // single thing. The url carries a query on purpose: DetailsByKind expects everything from the
  // question mark on to be left out.
  static TOwnedRef<TSyncHistoryTask> Record(A action, bool isFile, const std::string& other = "") {
    TOwnedRef<TSyncHistoryTask> record(new TSyncHistoryTask());
    record->Action = action;
    record->isFile = isFile;
    record->name = "report.txt";
    record->optionalStr = other;
    record->directory = "/home/ann/Vexil/docs";
    record->url = "https://example.com/download/7/report.txt?key=1&t=2";
    record->size = 3 * 1024 * 1024;
    record->Elapsed = 1500;
    record->TimeFinish = EncodeDateTime(2025, 2, 3, 4, 5, 6);
    return record;
  }
  static std::string H(const char* key) { return TranslatedText("HistoryForm", key); }

  TTranslation translation;
};

TEST_F(SyncHistoryRulesTest, ActionTextsAndPicturesByActionAndKind) {
  struct Case {
    A action;
    bool isFile;
    std::string text;
    int image;
  };
  // Some rows show where the kind is ignored: a downloaded folder still gets the file text, and a
  // link gets the folder text even with isFile set. The update text takes the old name without
  // quotes, unlike rename, move and copy. Actions with nothing to show give an empty text and
  // picture -1, and so does the bare number 42.
  const std::vector<Case> cases = {
      {A::shtaAdded, true, H("fileAdded"), 2},
      {A::shtaAdded, false, H("folderAdded"), 3},
      {A::shtaDeleted, true, H("fileDeleted"), 4},
      {A::shtaDeleted, false, H("folderDeleted"), 5},
      {A::shtaUploaded, true, H("fileUploaded"), 10},
      {A::shtaDownloaded, false, H("fileDownloaded"), 11},
      {A::shtaRenamedOld, true, H("fileRenamed") + " 'old name'", 6},
      {A::shtaRenamedOld, false, H("folderRenamed") + " 'old name'", 7},
      {A::shtaMoved, true, H("fileMoved") + " 'old name'", 8},
      {A::shtaMoved, false, H("folderMoved") + " 'old name'", 9},
      {A::shtaUpdated, false, H("fileUpdated") + " old name", 7},
      {A::shtaCopied, true, H("fileCopied") + " 'old name'", 2},
      {A::shtaCopied, false, H("folderCopied") + " 'old name'", 3},
      {A::shtaLinked, true, H("folderLinked"), 3},
      {A::shtaCanceled, false, H("folderCanceled"), 5},
      {A::shtaRenamedNew, true, "", -1},
      {A::shtaRestored, true, "", -1},
      {A::shtaNone, false, "", -1},
      {static_cast<A>(42), true, "", -1},
  };
  for (const Case& c : cases) {
    // Each record carries the other name, including those whose text must not show it, such as an
    // added or deleted one.
    const auto record = Record(c.action, c.isFile, "old name");
    EXPECT_EQ(HistoryActionText(*record), c.text) << static_cast<int>(c.action);
    EXPECT_EQ(HistoryActionImage(*record), c.image) << static_cast<int>(c.action);
  }
}

TEST_F(SyncHistoryRulesTest, DetailsByKind) {
  const std::string done = TMyProc::DateTimeToStr(EncodeDateTime(2025, 2, 3, 4, 5, 6));
  const std::string url = "https://example.com/download/7/report.txt";
  const std::string size = TMyProc::BytesToText(3 * 1024 * 1024);
  // 3 MiB are 3072 KB, and 1500 ms are 1.5 s, so the speed is 3072 / 1.5 = 2048.0.
  const std::string speed = "2048.0 " + TranslatedText("SyncTranslation", "kbsec");
  using D = std::vector<THistoryDetail>;
  // The order of the rows counts, as whole vectors are compared. The elapsed 1500 ms appear as
  // 0:00:02, rounded up to the next second.
  EXPECT_EQ(HistoryDetails(*Record(A::shtaUploaded, true)),
            (D{{H("URL"), url},
               {H("Location"), "/home/ann/Vexil/docs"},
               {H("FileSize"), size},
               {H("elapsedTime"), "0:00:02"},
               {H("averangeSpeed"), speed},
               {H("completionTime"), done}}));
  EXPECT_EQ(HistoryDetails(*Record(A::shtaDeleted, true)),
            (D{{H("Location"), "/home/ann/Vexil/docs"}, {H("completionTime"), done}}));
  // A rename moves no content, so the size stays but the elapsed time and the speed are left out.
  EXPECT_EQ(HistoryDetails(*Record(A::shtaRenamedOld, true)),
            (D{{H("URL"), url},
               {H("Location"), "/home/ann/Vexil/docs"},
               {H("FileSize"), size},
               {H("completionTime"), done}}));
  // For a folder even an upload is cut down to the place and the time, although the record has a
  // url and a size.
  EXPECT_EQ(HistoryDetails(*Record(A::shtaUploaded, false)),
            (D{{H("Location"), "/home/ann/Vexil/docs"}, {H("completionTime"), done}}));

  const auto instant = Record(A::shtaDownloaded, true);
  instant->Elapsed = 0;
  // Index 4 is the speed, after URL, location, size and elapsed time. A zero time must not become
  // a divisor, and the row stays in the list with 0.0.
  EXPECT_EQ(HistoryDetails(*instant)[4].value, "0.0 " + TranslatedText("SyncTranslation", "kbsec"))
      << "no time taken gives no speed";
}

// An index outside the table, below or above, falls back to rowid, which is also the regular
// answer for column 2.
TEST_F(SyncHistoryRulesTest, OrderColumnsComeFromTheirTableOnly) {
  EXPECT_EQ(HistoryOrderColumn(0), "HT_Name");
  EXPECT_EQ(HistoryOrderColumn(1), "HT_Action");
  EXPECT_EQ(HistoryOrderColumn(2), "rowid");
  EXPECT_EQ(HistoryOrderColumn(3), "ComputerName");
  EXPECT_EQ(HistoryOrderColumn(-1), "rowid");
  EXPECT_EQ(HistoryOrderColumn(99), "rowid");
}

// The flag passed in affects only the third command. The second one needs a url, as noLink shows,
// and the added folder gets neither of the two although Record gives it a url. Without a record
// all three are off.
TEST_F(SyncHistoryRulesTest, CommandsOfARecord) {
  using C = THistoryCommands;
  EXPECT_EQ(HistoryCommandsFor(nullptr, true), (C{false, false, false}));
  EXPECT_EQ(HistoryCommandsFor(Record(A::shtaUploaded, true).get(), true), (C{true, true, true}));
  EXPECT_EQ(HistoryCommandsFor(Record(A::shtaUploaded, true).get(), false), (C{true, true, false}));
  EXPECT_EQ(HistoryCommandsFor(Record(A::shtaDeleted, true).get(), false), (C{true, false, false}));
  const auto noLink = Record(A::shtaDownloaded, true);
  noLink->url.clear();
  EXPECT_EQ(HistoryCommandsFor(noLink.get(), true), (C{true, false, true}));
  EXPECT_EQ(HistoryCommandsFor(Record(A::shtaAdded, false).get(), true), (C{true, false, false}));
}

}  // namespace
}  // namespace vexil::test
