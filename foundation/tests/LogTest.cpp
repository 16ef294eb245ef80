/*
 * Drives the running log from the Add calls to the lines in its file. Entries are queued and
 * normally written by the log's own thread, so a test must wait with WaitForLines or end the log
 * with StopLog before it reads the file. The trim tests instead write a log by hand, open it with
 * SetLogFileName and then call Clear. Flags in `desktop` (signed in, debug mode, stopping) change
 * what is logged and whether trimming runs, so tests set them before the calls that depend on
 * them.
 */
#include "foundation/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "foundation/LogFormat.h"
#include "foundation/tests/LogTestSupport.h"
#include "platform/Folders.h"
#include "platform/Trash.h"
#include "tests/support/SmallDisk.h"

namespace vexil {
namespace {

using test::LogTest;

// Fields of a line after the date: count, method, class, text, add-on.
std::string AfterDate(const std::string& line) {
  // Drops the date, which differs from run to run, and with it a leading "!". A line without a
  // separator makes substr throw, which fails the test.
  return line.substr(line.find("|||"));
}

TEST_F(LogTest, EntriesQueuedBeforeTheFileIsKnownAreWrittenOnceItIs) {
  Log().AddException("TFoo.Bar", TMoveFileException("/x/a.txt"));
  Log().SetLogFileName(logFile);
  const auto lines = WaitForLines(1);
  ASSERT_EQ(lines.size(), 1u);
  // Nobody is signed in here, so the exception appears as TExitException and "OnExit > " opens the
  // add-on; its own class name is lost.
  EXPECT_EQ(AfterDate(lines[0]), "|||[c]|||TFoo.Bar|||TExitException|||/x/a.txt|||OnExit > ");
}

TEST_F(LogTest, EntriesStillQueuedAtShutdownAreWritten) {
  Log().SetLogFileName(logFile);
  for (int i = 0; i < 60; ++i) Log().AddText("entry " + std::to_string(i), "T.M");
  // No wait is needed before this: StopLog returns only after the queue has been written.
  StopLog();
  const auto lines = ReadLines(logFile);
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_EQ(AfterDate(lines.back()), "|||[c]|||T.M|||<no>|||<no>|||entry 59");
}

TEST_F(LogTest, SilentExceptionsAreNeverLogged) {
  desktop->FLoggedIn = true;
  Log().SetLogFileName(logFile);
  // The first three kinds are dropped without a line. Being signed in lets the last one keep its
  // own class name, so it can be recognised in the file.
  Log().AddException("A", TEmptyException());
  Log().AddException("B", TExitException());
  Log().AddException("C", TUnjoinException());
  Log().AddException("D", TDBException("disk I/O error"));
  StopLog();
  const auto lines = ReadLines(logFile);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("|||D|||TDBException|||disk I/O error ["), std::string::npos);
}

}  // namespace
}  // namespace vexil

namespace vexil {
namespace {

using test::LogTest;

// Three days is past the trim limit at any time of day, since the limit lies two days before
// today's midnight.
std::string OldLine(const std::string& text) {
  return FormatLogDate(LogNow() - 3) + "|||[c]|||M|||<no>|||<no>|||" + text;
}
std::string RecentLine(const std::string& text) {
  return FormatLogDate(LogNow() - 0.25) + "|||[c]|||M|||<no>|||<no>|||" + text;
}

class LogTrimTest : public LogTest {
 protected:
  // Holds the wall clock still, so that RecentLine gives the same text when a test calls it again
  // to compare.
  LogTrimTest() { clock.SetWallNow(std::chrono::system_clock::from_time_t(1797336000)); }

  // Must run before SetLogFileName, so that the log opens a file that already has content.
  void WriteLog(const std::vector<std::string>& lines) {
    std::ofstream out(logFile);
    for (const auto& line : lines) out << line << "\n";
  }
};

TEST_F(LogTrimTest, ALogOfOldEntriesOnlyIsTrimmedToEmpty) {
  // The first line has to be old for a trim to start. The undated line goes with the entry above
  // it, and the "!" does not protect an old entry.
  WriteLog({OldLine("a"), "continued", OldLine("b"), "!" + OldLine("c")});
  Log().SetLogFileName(logFile);
  Log().Clear(true);
  EXPECT_TRUE(std::filesystem::exists(logFile));
  EXPECT_TRUE(ReadLines(logFile).empty());
}

TEST_F(LogTrimTest, RecentLinesAfterAnOldFirstLineKeepTheirLastThousand) {
  // The undated "garbage" line still has a separator, so it counts as an unreadable entry and is
  // dropped, not kept as a continuation.
  std::vector<std::string> lines{OldLine("first"), "garbage without date|||x"};
  for (int i = 0; i < 1500; ++i) lines.push_back(RecentLine(std::to_string(i)));
  WriteLog(lines);
  Log().SetLogFileName(logFile);
  Log().Clear(true);
  const auto kept = ReadLines(logFile);
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.front(), RecentLine("500"));
  EXPECT_EQ(kept.back(), RecentLine("1499"));
}

TEST_F(LogTrimTest, ARecentFirstLineLeavesTheFileAsItIs) {
  // The first line alone decides: as it is recent, even the old and the unreadable line behind it
  // stay.
  const std::vector<std::string> lines{RecentLine("new"), OldLine("old"), "unparsable"};
  WriteLog(lines);
  Log().SetLogFileName(logFile);
  Log().Clear(true);
  EXPECT_EQ(ReadLines(logFile), lines);
}

TEST_F(LogTrimTest, ALogStillOverTwoMegabytesIsDeleted) {
  // The old first line lets the trim start. The 1000 recent ones are all within the line limit but
  // come to more than 2.2 million bytes, so size alone causes the deletion.
  std::vector<std::string> lines{OldLine("first")};
  for (int i = 0; i < 1000; ++i) lines.push_back(RecentLine(std::string(2200, 'x')));
  WriteLog(lines);
  Log().SetLogFileName(logFile);
  Log().Clear(true);
  // Deleted, then opened again for new entries.
  EXPECT_EQ(std::filesystem::file_size(logFile), 0u);
  // A new entry must reach the reopened file, not the deleted one.
  Log().AddText("after", "T.M");
  EXPECT_EQ(WaitForLines(1).size(), 1u);
}

TEST_F(LogTrimTest, ClearWithoutDateCheckDeletesAndStoppingTrimsNothing) {
  WriteLog({OldLine("a")});
  Log().SetLogFileName(logFile);
  // While the program is stopping, Clear(true) leaves even an old line alone, but Clear(false)
  // below still empties the log.
  desktop->stopProcess = true;
  Log().Clear(true);
  EXPECT_EQ(ReadLines(logFile).size(), 1u);
  Log().Clear(false);
  EXPECT_TRUE(ReadLines(logFile).empty());
  const std::vector<TrashEntry> trashed = TrashEntries();
  ASSERT_EQ(trashed.size(), 1u) << "the cleared log lies in the Trash";
  EXPECT_EQ(trashed[0].originalPath, logFile);
}

TEST_F(LogTest, LinesForTheLogOnlyAreMarkedAndDebugTextsNeedDebugMode) {
  Log().SetLogFileName(logFile);
  // The third argument keeps the entry out of the upload, which shows as "!" in the file. Debug
  // texts get the same mark, and without debugMode they are dropped when added, not held back for
  // later.
  Log().AddText("kept here", "T.A", false);
  Log().AddDbgText("not in normal mode", "T.B");
  desktop->Params.debugMode = true;
  Log().AddDbgText("debug", "T.C");
  StopLog();
  const auto lines = ReadLines(logFile);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][0], '!');
  EXPECT_NE(lines[0].find("|||T.A|||<no>|||<no>|||kept here"), std::string::npos);
  EXPECT_EQ(lines[1][0], '!');
  EXPECT_NE(lines[1].find("|||T.C|||"), std::string::npos);
}

TEST_F(LogTest, TextsNeedTheApplicationStateExceptionsDoNot) {
  // Without the state, AddText has no effect, while an exception is still queued and is written in
  // its signed-out form.
  gDesktop.Free();
  Log().AddText("dropped", "T.A");
  Log().AddException("T.B", TMyException("kept"));
  Log().SetLogFileName(logFile);
  StopLog();
  const auto lines = ReadLines(logFile);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("|||T.B|||TExitException|||kept|||OnExit > "), std::string::npos);
}

TEST_F(LogTest, SignedInExceptionsKeepTheirClassAndAddonReplacesTheText) {
  desktop->FLoggedIn = true;
  Log().SetLogFileName(logFile);
  // The line break and the "|" in the message turn into blanks, so one exception stays one line
  // with a fixed number of fields.
  Log().AddException("T.A", TMyException("line one\nline|two"), "more");
  Log().AddException("T.B", TMyExceptionWithAddon("message", ""));
  // Standard exceptions are named without their namespace.
  Log().AddException("T.C", std::runtime_error("std"));
  // With no exception object, class and text both become "<no>" and only the add-on tells what
  // happened.
  Log().AddException("T.D", nullptr, "no object");
  try {
    throw std::out_of_range("current");
  } catch (...) {
    // Works only inside the handler, where there is a current exception to pick up.
    Log().AddCurrentException("T.E");
  }
  StopLog();
  const std::vector<std::string> expected = {
      "|||[c]|||T.A|||TMyException|||line one line two|||more",
      "|||[c]|||T.B|||TMyExceptionWithAddon|||message|||",
      "|||[c]|||T.C|||runtime_error|||std|||",
      "|||[c]|||T.D|||<no>|||<no>|||no object",
      "|||[c]|||T.E|||out_of_range|||current|||",
  };
  const auto lines = ReadLines(logFile);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(AfterDate(lines[i]), expected[i]);
}

TEST_F(LogTest, AThreadThatCannotStartListsTheKindsRunningInNumbersFirst) {
  desktop->FLoggedIn = true;
  Log().SetLogFileName(logFile);
  // Each counter object adds one to its kind for as long as it lives, so the vector keeps the
  // numbers up while the exceptions are logged.
  std::vector<std::unique_ptr<TThreadCounter>> running;
  const std::pair<std::atomic<int> TThreadCount::*, int> kinds[] = {
      {&TThreadCount::UploadSegment, 10},
      {&TThreadCount::DownloadFile, 12},
      {&TThreadCount::SyncQueue, 9}};
  for (const auto& [kind, count] : kinds) {
    for (int i = 0; i < count; ++i) running.push_back(std::make_unique<TThreadCounter>(kind));
  }
  Log().AddException(
      "TSync.Start",
      std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)));
  Log().AddException("TSync.Other", std::system_error(std::make_error_code(std::errc::io_error)));
  running.clear();
  StopLog();
  const auto lines = ReadLines(logFile);
  // A heading, two kinds and the two exceptions. The second exception has another error code and
  // brings no list of its own.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(AfterDate(lines[0]), "|||[c]||||||<no>|||<no>|||Threads with many Instance:");
  EXPECT_EQ(AfterDate(lines[1]), "|||[c]||||||<no>|||<no>|||DownloadFile 12");
  EXPECT_EQ(AfterDate(lines[2]), "|||[c]||||||<no>|||<no>|||UploadSegment 10");
  EXPECT_NE(lines[3].find("|||TSync.Start|||system_error|||"), std::string::npos);
  EXPECT_NE(lines[4].find("|||TSync.Other|||system_error|||"), std::string::npos);
}

TEST_F(LogTest, EveryLoggedExceptionIsReportedAsAnAnalyticsEvent) {
  desktop->FLoggedIn = true;
  std::vector<std::string> events;
  // The sink is called within AddException itself, so `events` can be checked without waiting.
  Log().SetExceptionEventSink([&](const std::string& category, const std::string& action,
                                  const std::string& label, int value, const std::string& extra) {
    events.push_back(category + "/" + action + "/" + label + "/" + std::to_string(value) + "/" +
                     extra);
  });
  Log().AddException("TFoo.Bar", TMoveFileException("/a"), "ctx");
  Log().AddException("TFoo.Baz", TExitException());
  Log().AddText("text only");
  // The action is "/a", which gives the double slash; the method name is the label and the add-on
  // the extra text. The silent exception and the plain text cause no event.
  EXPECT_EQ(events, std::vector<std::string>{"TMoveFileException//a/TFoo.Bar/1/ctx"});
}

TEST_F(LogTest, AnUnwritableFolderFallsBackToThePrivateTempFolderOnce) {
  // A folder that cannot be made, whatever the rights: a file stands in its way.
  const auto blocked = sandbox.WriteFile("blocked", "a file, not a folder") / "logs";
  Log().SetLogFileName((blocked / "errors.log").string());
  const std::string fallback = TempFolder() + "/vexil.log";
  EXPECT_EQ(Log().LogFileName(), fallback);
  // Setting the same unusable name again must not log the failure again: the fallback file ends
  // with one notice and the entry.
  Log().SetLogFileName((blocked / "errors.log").string());
  Log().AddText("entry", "T.M");
  StopLog();
  const auto lines = ReadLines(fallback);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("TLog.SetLogFileName|||<no>|||<no>|||Cannot open the log file"),
            std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(fallback.c_str(), &st), 0);
  // The mask leaves only the permission bits of the mode: the file is open to its owner alone, and
  // so is the folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(TempFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LogTest, LinesThatMeetAFullDiskAreWrittenOnceItHasRoom) {
  test::SmallDisk disk(sandbox.Dir("small"), 1 << 20);
  // Mounting a small disk is not possible everywhere, so the test is skipped there and does not
  // fail.
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const std::string file = (disk.Path() / "errors.log").string();
  Log().SetLogFileName(file);
  Log().AddText("before", "T.M");
  // Makes sure the file exists and holds a line before the disk is filled.
  ASSERT_EQ(WaitForLines(1, file).size(), 1u);
  disk.Fill();
  // More than the file's last page still takes; they are enough to start
  // an upload of the log, whose copy does not fit either.
  for (int i = 0; i < 200; ++i) Log().AddText("while full " + std::to_string(i), "T.M");
  // Every line is tried on the full disk; later ones are written by the caller.
  Log().Terminate();
  // The thread must have ended before room is made again, so the lines below cannot have come from
  // one of its own later tries.
  Log().WaitFor();
  disk.Unfill();
  // With the thread gone, this call writes in the caller, and the 200 lines that waited go out
  // ahead of the new one.
  Log().AddText("after", "T.M");
  Log().WaitFor();
  const auto lines = ReadLines(file);
  // The file may also hold the log's own notices, so only the lines under test are counted and
  // checked for order.
  std::vector<std::string> full;
  for (const std::string& line : lines) {
    if (line.find("while full ") != std::string::npos) full.push_back(line);
  }
  ASSERT_EQ(full.size(), 200u);
  EXPECT_NE(full.front().find("while full 0"), std::string::npos) << full.front();
  EXPECT_NE(full.back().find("while full 199"), std::string::npos) << full.back();
  EXPECT_NE(lines.back().find("after"), std::string::npos) << lines.back();
  // The upload's copy that did not fit is not left behind.
  for (const auto& entry : std::filesystem::directory_iterator(disk.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp~"), std::string::npos) << entry.path();
  }
}

TEST_F(LogTest, TheLogFileIsPrivateAndALinkInItsPlaceIsNotFollowed) {
  const auto target = sandbox.WriteFile("elsewhere.txt", "untouched\n");
  std::filesystem::create_symlink(target, logFile);
  Log().SetLogFileName(logFile);
  Log().AddText("entry", "T.M");
  StopLog();
  EXPECT_EQ(test::Sandbox::ReadFile(target), "untouched\n");
  const std::string fallback = TempFolder() + "/vexil.log";
  // The link counts as a file that cannot be opened, so the fallback receives the notice and the
  // entry.
  EXPECT_EQ(ReadLines(fallback).size(), 2u);
}

TEST_F(LogTest, LeftoverUploadCopiesAreDeletedWhenTheFileIsFirstSet) {
  const auto folder = std::filesystem::path(logFile).parent_path();
  // Only copies that share the log's own name, "errors", are removed; those of another file stay.
  for (const char* name : {"errors.tmp~1~", "errors.tmp~7~", "other.tmp~1~"}) {
    std::ofstream(folder / name) << "x";
  }
  Log().SetLogFileName(logFile);
  EXPECT_FALSE(std::filesystem::exists(folder / "errors.tmp~1~"));
  EXPECT_FALSE(std::filesystem::exists(folder / "errors.tmp~7~"));
  EXPECT_TRUE(std::filesystem::exists(folder / "other.tmp~1~"));
}

TEST_F(LogTest, AnUploadStartsAfterAnHourOnTheClock) {
  Log().SetLogFileName(logFile);
  Log().AddText("first", "T.M");
  // The first entry has to be handled before the clock moves, or both would be seen at the later
  // time.
  WaitForLines(1);
  // One minute more than the hour that must pass before an upload.
  clock.Advance(std::chrono::minutes(61));
  Log().AddText("second", "T.M");
  const auto lines = WaitForText("Session log processing has been finished with result");
  EXPECT_TRUE(Contains(lines, "|||<no>|||<no>|||<no>|||Session log sending..."));
  // The copy for the upload lies beside the log and is still there when the result has been
  // logged.
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::path(logFile).parent_path() / "errors.tmp~1~"));
}

}  // namespace
}  // namespace vexil
