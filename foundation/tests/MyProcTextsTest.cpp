/*
 * Pins the texts that the TMyProc helpers give for formats, sizes, durations, numbers, dates and
 * status values. The TextsTest fixture holds a NamingTextTable, so an expected text such as
 * "Common.KiloByte" is the name of the table field the helper picked, unless a test puts its own
 * text into texts.given. DateTimeAgoTest adds a fake clock on top, so ages are counted from a
 * fixed noon. Tests that need application state put a TDesktop into gDesktop and free it at the
 * end, since that global is shared with the tests that run after them.
 */
#include "foundation/MyProcTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/TextTable.h"
#include "foundation/tests/LogTestSupport.h"
#include "foundation/tests/NamingTextTable.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PlatformLogCapture.h"

namespace vexil {
namespace {

using namespace TMyProc;

using test::NamingTextTable;

class TextsTest : public ::testing::Test {
 protected:
  // Entries written to texts.given take the place of the field name, and an empty entry counts as
  // an empty translation, not as a missing one.
  NamingTextTable texts;
};

TEST_F(TextsTest, Format2GivesEmptyTextForBadFormats) {
  test::PlatformLogCapture log;
  EXPECT_EQ(Format2("%s has %d files", {"Work", 3}), "Work has 3 files");
  EXPECT_TRUE(log.Lines().empty());
  // A text given for %d and a missing argument for the second %s both yield the empty text and one
  // log line apiece, hence the two lines expected below. The good format before them must log
  // nothing.
  EXPECT_EQ(Format2("%d files", {"three"}), "");
  EXPECT_EQ(Format2("%s and %s", {"one"}), "");
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 can match only at the start of the line, so this is a prefix check.
  EXPECT_EQ(lines[0].rfind("TMyProc.Format2: ", 0), 0u) << lines[0];
}

// The match is case-sensitive, later occurrences stay, and an empty search text leaves the input
// unchanged instead of matching at the start.
TEST_F(TextsTest, ReplaceSubStrReplacesTheFirstExactOccurrence) {
  EXPECT_EQ(ReplaceSubStr("a-b-c", "-", "+"), "a+b-c");
  EXPECT_EQ(ReplaceSubStr("%PATH%/x", "%PATH%", "/home/u"), "/home/u/x");
  EXPECT_EQ(ReplaceSubStr("ABC", "b", "x"), "ABC");
  EXPECT_EQ(ReplaceSubStr("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceSubStr("abc", "c", ""), "ab");
}

// The unit is chosen from the raw byte count before rounding: 1048575 is still below a megabyte,
// so it stays in kilobytes, although 1023.999 is then written as 1,024.0. Negative counts stay in
// bytes however large, as -2048 shows, and gigabytes have no larger unit above them, so
// 5497558138880 becomes 5,120.0.
TEST_F(TextsTest, BytesToTextUsesTheLargestUnitThatFits) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 Common.Byte"},
      {1023, "1023 Common.Byte"},
      {-5, "-5 Common.Byte"},
      {-2048, "-2048 Common.Byte"},
      {1024, "1.0 Common.KiloByte"},
      {1536, "1.5 Common.KiloByte"},
      {1048575, "1,024.0 Common.KiloByte"},
      {1048576, "1.0 Common.MegaByte"},
      {1073741823, "1,024.0 Common.MegaByte"},
      {1073741824, "1.0 Common.GigaByte"},
      {5497558138880, "5,120.0 Common.GigaByte"},
      {std::numeric_limits<int64_t>::max(), "8,589,934,592.0 Common.GigaByte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesToText(c.bytes), c.text) << c.bytes;
  }
}

// Exact halves go to the even second: 500 ms gives 0, while 1500 and 2500 both give 2. Rounding
// comes before the split into fields, so 59500 ms becomes 60 seconds and carries into 0:01:00.
// Hours run on past a day, as 100:00:00 shows, and negative durations show as zero.
TEST_F(TextsTest, MilliSecondsToTextRoundsHalfToEven) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "0:00:00"},       {499, "0:00:00"},       {500, "0:00:00"},         {501, "0:00:01"},
      {1500, "0:00:02"},    {2500, "0:00:02"},      {59499, "0:00:59"},       {59500, "0:01:00"},
      {3909000, "1:05:09"}, {86399000, "23:59:59"}, {360000000, "100:00:00"}, {-1, "0:00:00"},
      {-1500, "0:00:00"},   {-5000000, "0:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MilliSecondsToText(c.ms), c.text) << c.ms;
  }
}

// Whole values lose their decimals, and others get exactly two. -0.125 has an exact binary form,
// so it is a true half and shows that halves go away from zero, to -0.13. A value as large as 1e20
// switches to exponent form.
TEST_F(TextsTest, FloatToStr2KeepsTwoDecimalsOnlyForFractions) {
  const struct {
    long double value;
    const char* text;
  } cases[] = {
      {3, "3"},   {0, "0"}, {2.5, "2.50"}, {-0.125, "-0.13"}, {1e20, "1E20"}, {1234.5, "1234.50"},
      {-7, "-7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStr2(c.value), c.text);
  }
}

TEST(UnixTimeTest, SecondsSince1970BothWays) {
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1970, 1, 1)), 0);
  // TDateTime counts days, so 86400 seconds are exactly one day on. Dates before 1970 give
  // negative seconds, as the next check shows.
  EXPECT_EQ(UnixToDateTime(86400), EncodeDateTime(1970, 1, 2));
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31)), -86400);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2026, 12, 16, 21, 30, 5)), 1797456605);
  // Beyond the 32-bit range of seconds (2038) the count goes on.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2040, 1, 1)), 2208988800);
  EXPECT_EQ(UnixToDateTime(2208988800), EncodeDateTime(2040, 1, 1));
  // Rounded to the nearest second.
  EXPECT_EQ(DateTimeToUnix(25569 + 0.4 / 86400), 0);
  // 25569 is the day number of 1 January 1970, so the fraction added to it is a part of the first
  // second: 0.4 goes down to 0 and 0.6 up to 1.
  EXPECT_EQ(DateTimeToUnix(25569 + 0.6 / 86400), 1);
  // 999 milliseconds are nearer to the next second, so both sides must give the same count.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2026, 3, 7, 9, 5, 4, 999)),
            DateTimeToUnix(EncodeDateTime(2026, 3, 7, 9, 5, 5)));
  // A second is an inexact fraction of a day in a double, so the way back has to round; cutting
  // could lose a second.
  for (const int64_t seconds : {int64_t{1}, int64_t{1234567890}, int64_t{-999}}) {
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(seconds)), seconds);
  }
  // NaN has no integer value and converting it would be undefined, so it is mapped to 0.
  EXPECT_EQ(DateTimeToUnix(std::nan("")), 0);
}

class DateTimeAgoTest : public TextsTest {
 protected:
  // The clock must be set before Now() is read, or the ages would count from another moment than
  // the one DateTimeAgo sees.
  DateTimeAgoTest() {
    clock.SetLocalNow(2026, 12, 16, 12);
    now = Now();
  }
  // Seconds become a fraction of a day; a negative argument gives a moment in the future.
  TDateTime SecondsAgo(double seconds) const { return now - seconds / 86400; }

  test::FakeClock clock;
  TDateTime now = 0;
};

// Below 5 minutes the text is "just now", below an hour it counts minutes, below 24 hours it
// counts hours, and from there on it is the date. Counts are cut, not rounded: 59 min 59 s is
// still 59 minutes, and one second short of a day is 23 hours. As now is noon on the 16th, 25
// hours earlier is 11:00 on the 15th.
TEST_F(DateTimeAgoTest, JustNowMinutesHoursOrTheDate) {
  const std::string minutes = " FilePropertiesForm.TimeMin FilePropertiesForm.TimeAgo";
  const std::string hours = " FilePropertiesForm.TimeHour FilePropertiesForm.TimeAgo";
  const std::string justNow = "FilePropertiesForm.TimeJustNow";
  const struct {
    double secondsAgo;
    std::string text;
  } cases[] = {
      {0, justNow},
      {4 * 60 + 59, justNow},
      {5 * 60, "5" + minutes},
      {59 * 60 + 59, "59" + minutes},
      {3600, "1" + hours},
      {23 * 3600, "23" + hours},
      {24 * 3600 - 1, "23" + hours},
      {24 * 3600, "15.12.2026"},
      {25 * 3600, "15.12.2026"},
      {40 * 86400, "06.11.2026"},
      // Either direction.
      {-(4 * 60 + 59), justNow},
      {-2 * 3600, "2" + hours},
      {-25 * 3600, "17.12.2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeAgo(SecondsAgo(c.secondsAgo)), c.text) << c.secondsAgo;
  }
  // A value without a time of day is a date, even today's.
  EXPECT_EQ(DateTimeAgo(EncodeDateTime(2026, 12, 16)), "16.12.2026");
}

// The '/' in the format is a placeholder for DateSeparator, so "yyyy/mm/dd" with '-' comes out as
// 2026-12-16. A plain date and an old moment must both go through this format.
TEST_F(DateTimeAgoTest, DateInTheApplicationsShortFormat) {
  auto state = std::make_unique<TDesktop>();
  state->FormatSettings.ShortDateFormat = "yyyy/mm/dd";
  state->FormatSettings.DateSeparator = '-';
  gDesktop.Set(std::move(state));
  EXPECT_EQ(DateTimeAgo(EncodeDateTime(2026, 12, 16)), "2026-12-16");
  EXPECT_EQ(DateTimeAgo(SecondsAgo(3 * 86400)), "2026-12-13");
  gDesktop.Free();
}

// A record without a date holds the zero date: every shown form of it is the
// empty text, never 30.12.1899, while the first real days still show.
TEST_F(DateTimeAgoTest, TheZeroDateShowsAsTheEmptyText) {
  EXPECT_EQ(DateTimeToStr(0), "");
  EXPECT_EQ(DateTimeAgo(0), "");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2026, 12, 16)), "16.12.2026");
  // A time of day is added only when there is one: the midnight value above shows as a bare date.
  // The hour has no leading zero, but minutes and seconds have.
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2026, 12, 16, 9, 5, 7)), "16.12.2026 9:05:07");
  EXPECT_EQ(DateTimeToStr(1), "31.12.1899") << "only the zero date is no date";
}

// Builds on LogTest instead of TextsTest, because the log lines are checked as well as the
// returned texts.
class BadDateTimeTest : public test::LogTest {};

TEST_F(BadDateTimeTest, OutOfRangeGivesEmptyTextAndOneDebugLine) {
  Log().SetLogFileName(logFile);
  desktop->Params.debugMode = true;
  // The values lie just below zero, a whole day below, half a day past the last accepted day
  // 1101000, far out of range, and at NaN, for which ordinary range comparisons are false.
  const TDateTime bad[] = {-0.001, -1, 1101000.5, 1e300, std::nan("")};
  for (const TDateTime value : bad) {
    EXPECT_EQ(DateTimeAgo(value), "") << value;
  }
  EXPECT_NE(DateTimeAgo(1101000), "");  // the last accepted day
  // The marker is added after the calls under test, so waiting for it gives their lines time to
  // come out before they are counted.
  Log().AddText("end of test");
  const auto lines = WaitForText("end of test");
  int badLines = 0;
  for (const auto& line : lines) {
    if (line.find("Bad datetime") == std::string::npos) continue;
    ++badLines;
    EXPECT_NE(line.find("TMyProc.DateTimeAgo"), std::string::npos) << line;
  }
  // One line for each of the five bad values; the accepted day 1101000 must add none.
  EXPECT_EQ(badLines, 5);
}

// The helper appends "..." to the text it finds, but an empty text stays empty and gets no dots.
// The downtime text comes from the desktop's DowntimeMessage, the others shown here from the text
// table.
TEST_F(TextsTest, TrayStatusTexts) {
  const struct {
    TApplicationStatus status;
    const char* text;
  } cases[] = {
      {TApplicationStatus::asNormal, ""},
      {TApplicationStatus::asNotConnected, "ProcessingStatus.Connecting..."},
      {TApplicationStatus::asPaused, "ProcessingStatus.Paused..."},
      {TApplicationStatus::asWaitForLogin, "ProcessingStatus.WaitForLogin..."},
      {TApplicationStatus::asDowntime, "Back at 5 pm..."},
      {TApplicationStatus::asLowFreeSpace, "ProcessingStatus.LowFreeSpace..."},
  };
  auto state = std::make_unique<TDesktop>();
  state->DowntimeMessage = "Back at 5 pm";
  // The pointer is taken before the move so that the message can be changed later; it is good only
  // until gDesktop.Free().
  TDesktop* desktop = state.get();
  gDesktop.Set(std::move(state));
  for (const auto& c : cases) {
    EXPECT_EQ(GetStatusText(c.status), c.text) << static_cast<int>(c.status);
  }
  desktop->DowntimeMessage.clear();
  EXPECT_EQ(GetStatusText(TApplicationStatus::asDowntime), "");
  gDesktop.Free();
  // Without a desktop there is no downtime message to read, so the text is empty, while texts from
  // the table still work.
  EXPECT_EQ(GetStatusText(TApplicationStatus::asDowntime), "");
  EXPECT_EQ(GetStatusText(TApplicationStatus::asPaused), "ProcessingStatus.Paused...");
  texts.given["ProcessingStatus.Paused"] = "";
  EXPECT_EQ(GetStatusText(TApplicationStatus::asPaused), "");
}

// Every step value by name, in order: its text is the ProcessingStatus field
// named like the value with a lower-case first letter, but for these.
constexpr const char* kStepNames[] = {
    "None",
    "GetSpaceLimit",
    "GetMaxFileSize",
    "GetFreeSpace",
    "GetAllFolders",
    "GetFolderItems",
    "LoadUploadData",
    "LoadDownloadData",
    "LoadSyncData",
    "FillDataLists",
    "GetFileLink",
    "GetDownloadParam",
    "CreateDTask",
    "MoveToRecycleBin",
    "CreateFolder",
    "RenameFile",
    "RenameFolder",
    "MoveItems",
    "CopyItems",
    "CheckUpdate",
    "ShareFolder",
    "RestoreItems",
    "DeleteItemsFinal",
    "AddItemsToFavorites",
    "DeleteItemsFromFavorites",
    "UnshareFolder",
    "EmptyRecycleBin",
    "GetSearchResults",
    "AddToMyAccount",
    "MarkSynced",
    "Login",
    "Active",
    "Banned",
    "Signup",
    "RightUpload",
    "UpdatePremium",
    "Premium",
    "UnlinkAccount",
    "DownloadUpdate",
    "GetFolderLink",
    "GetFileDownloadLink",
    "Load",
    "MoveSFolder",
    "FinishProcess",
    "BreakSynchronization",
    "FillFolderTree",
    "UpdateFolderSyncRules",
    "SearchingMedia",
    "UpdateSearchTreeItems",
    "CreateStructureLinks",
    "GetAccountInfo",
    "CheckConnect",
    "RemindPass",
    "InstallApp",
};
// Holds the full field name for steps where lowering the first letter does not give it: most keep
// the capital, some have another name, and Load even reads another section. A new step needs its
// name in kStepNames at its enum position, and an entry here only if the rule fails for it.
const std::map<std::string, std::string> kStepExceptions = {
    {"RenameFile", "ProcessingStatus.RenameFile"},
    {"RestoreItems", "ProcessingStatus.RestoreItems"},
    {"DeleteItemsFinal", "ProcessingStatus.DeleteItemsFinal"},
    {"AddItemsToFavorites", "ProcessingStatus.AddItemsToFavorites"},
    {"DeleteItemsFromFavorites", "ProcessingStatus.DeleteItemsFromFavorites"},
    {"AddToMyAccount", "ProcessingStatus.AddToMyAccount"},
    {"Login", "ProcessingStatus.Login"},
    {"Active", "ProcessingStatus.checkAcive"},
    {"Banned", "ProcessingStatus.checkBanned"},
    {"RightUpload", "ProcessingStatus.checkRightUpload"},
    {"UpdatePremium", "ProcessingStatus.checkUpdatePremium"},
    {"Premium", "ProcessingStatus.checkPremium"},
    {"Load", "Infos.Loading"},
    {"MoveSFolder", "ProcessingStatus.moveSFolder"},
    {"SearchingMedia", "ProcessingStatus.SearchingMedia"},
    {"UpdateSearchTreeItems", "ProcessingStatus.UpdateSearchTreeItems"},
    {"CreateStructureLinks", "ProcessingStatus.CreateStructureLinks"},
    {"CheckConnect", "ProcessingStatus.Connecting"},
    {"RemindPass", "ProcessingStatus.RemindPassword"},
    {"InstallApp", "ProcessingStatus.InstallApp"},
};

TEST_F(TextsTest, ProcessingStepTextsOfEveryValue) {
  // The count hangs on pfsInstallApp being the last value. A step added before it breaks the
  // static_assert until kStepNames grows too, and the literal 54 then has to be raised by hand.
  constexpr int kCount = static_cast<int>(TProcessingFormStatus::pfsInstallApp) + 1;
  static_assert(std::size(kStepNames) == kCount);
  EXPECT_EQ(kCount, 54);
  EXPECT_EQ(GetStatusText(TProcessingFormStatus::pfsNone), "");
  // Starts at 1 because pfsNone has no text and so no dots either.
  for (int i = 1; i < kCount; ++i) {
    const std::string name = kStepNames[i];
    const auto exception = kStepExceptions.find(name);
    std::string field = "ProcessingStatus." + name;
    // "ProcessingStatus." is 17 characters long, so index 17 is the first letter of the step name:
    // GetFreeSpace becomes getFreeSpace. The cast to unsigned char is there because tolower is
    // undefined for negative char values.
    field[17] = static_cast<char>(std::tolower(static_cast<unsigned char>(field[17])));
    const std::string expected = exception == kStepExceptions.end() ? field : exception->second;
    EXPECT_EQ(GetStatusText(static_cast<TProcessingFormStatus>(i)), expected + "...") << name;
  }
  // A number just past the last step must give the empty text, not some other step's.
  EXPECT_EQ(GetStatusText(static_cast<TProcessingFormStatus>(kCount)), "");
}

TEST_F(TextsTest, MovingSyncFolderStepNamesTheFolder) {
  texts.given["ProcessingStatus.moveSFolder"] = "Moving sync folder %s";
  // No reader is set yet, so the folder name is empty and %s vanishes, leaving the blank before
  // the dots.
  EXPECT_EQ(GetStatusText(TProcessingFormStatus::pfsMoveSFolder), "Moving sync folder ...");
  SetActiveRootNameReader([] { return std::string("Work"); });
  EXPECT_EQ(GetStatusText(TProcessingFormStatus::pfsMoveSFolder), "Moving sync folder Work...");
  // A translation whose placeholder does not fit gives no text, not a crash.
  texts.given["ProcessingStatus.moveSFolder"] = "Moving %d";
  {
    test::PlatformLogCapture log;
    EXPECT_EQ(GetStatusText(TProcessingFormStatus::pfsMoveSFolder), "");
  }
  SetActiveRootNameReader([]() -> std::string { throw std::runtime_error("sync gone"); });
  texts.given["ProcessingStatus.moveSFolder"] = "Moving %s";
  // When the reader throws, the exception stays inside and the raw translation comes back, with
  // neither the name filled in nor the dots added.
  EXPECT_EQ(GetStatusText(TProcessingFormStatus::pfsMoveSFolder), "Moving %s");
  // The reader is kept outside the fixture, so it must be taken back here or later tests would
  // still call the throwing one.
  SetActiveRootNameReader(nullptr);
}

}  // namespace
}  // namespace vexil
