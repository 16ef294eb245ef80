#include "foundation/Log.h"

#include "foundation/tests/LogTestSupport.h"

namespace vexil {
namespace {

using test::LogTest;

// Fields of a line after the date: count, method, class, text, add-on.
std::string AfterDate(const std::string& line) {
  return line.substr(line.find("|||"));
}

TEST_F(LogTest, EntriesQueuedBeforeTheFileIsKnownAreWrittenOnceItIs) {
  Log().AddException("TFoo.Bar", TMoveFileException("/x/a.txt"));
  Log().SetLogFileName(logFile);
  const auto lines = WaitForLines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(AfterDate(lines[0]), "|||[c]|||TFoo.Bar|||TExitException|||/x/a.txt|||OnExit > ");
}

TEST_F(LogTest, EntriesStillQueuedAtShutdownAreWritten) {
  Log().SetLogFileName(logFile);
  for (int i = 0; i < 60; ++i) Log().AddText("entry " + std::to_string(i), "T.M");
  StopLog();
  const auto lines = ReadLines(logFile);
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_EQ(AfterDate(lines.back()), "|||[c]|||T.M|||<no>|||<no>|||entry 59");
}

TEST_F(LogTest, SilentExceptionsAreNeverLogged) {
  desktop->FLoggedIn = true;
  Log().SetLogFileName(logFile);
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
