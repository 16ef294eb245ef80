// The extension's reader of overlay.db against files the client's own
// writers made: every answer must be the client's reading rule's.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>

#include <gtest/gtest.h>

#include "iconext/DBOverlayIcon.h"
#include "iconext/tests/client/ClientOverlay.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Sandbox.h"

namespace vexil::osmira {
namespace {

namespace fs = std::filesystem;
using S = TCurrentIconState;

const char* Name(S state) {
  static const char* const kNames[] = {"cisNone",   "cisEnable", "cisOK",
                                       "cisUpdate", "cisError",  "cisUnknnown"};
  return kNames[static_cast<int>(state)];
}

// A sync folder in the sandbox, overlay.db in the user's data folder, the
// client writing it and the extension's reader over it.
class ReaderTest : public test::SandboxTest {
 protected:
  ReaderTest()
      : root(sandbox.Dir("sync").string()),
        dbFile((sandbox.Dir("home/.local/share/Vexil") / "overlay.db").string()),
        client(std::make_unique<test::TClientOverlay>(dbFile, root)) {}
  ~ReaderTest() override {
    reader.reset();
    DBResetAll(true);
  }

  TDBOverIcon& Reader() {
    if (!reader) reader = std::make_unique<TDBOverIcon>(dbFile);
    return *reader;
  }
  // An existing file or folder below the root, as the client stores it.
  std::string File(const std::string& relative) {
    const fs::path path = fs::path(root) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path.string();
  }
  std::string Folder(const std::string& relative) {
    const fs::path path = fs::path(root) / relative;
    fs::create_directories(path);
    return path.string() + "/";
  }

  // The reader's answer, which must also be the client's.
  void ExpectState(const std::string& path, S expected) {
    const bool folder = !path.empty() && path.back() == '/';
    const S read = Reader().GetPathState(path, folder);
    EXPECT_EQ(Name(read), std::string(Name(expected))) << path;
    EXPECT_EQ(Name(static_cast<S>(client->ReadingRule(path, folder))), std::string(Name(read)))
        << "the client reads " << path << " otherwise";
  }

  std::string root;
  std::string dbFile;
  std::unique_ptr<test::TClientOverlay> client;
  std::unique_ptr<TDBOverIcon> reader;
};

// One table of items, each also asked of the client's rule: the precedence
// excluded > being transferred > error > in sync, folders answering for
// what lies below them, and names compared byte for byte.
TEST_F(ReaderTest, EveryStateAgreesWithTheClientsReadingRule) {
  const std::string plain = File("plain.txt");
  const std::string moving = File("moving.txt");
  const std::string failed = File("failed.txt");
  const std::string excluded = File("excluded.txt");
  const std::string movingAndFailed = File("both.txt");
  const std::string excludedAndFailed = File("excluded-failed.txt");
  const std::string busyFolder = Folder("busy");
  const std::string busyChild = File("busy/inside.txt");
  const std::string busySibling = File("busy/sibling.txt");
  const std::string failedFolder = Folder("broken");
  const std::string failedChild = File("broken/deep/bad.txt");
  const std::string excludedFolder = Folder("off");
  const std::string belowExcluded = File("off/inner/any.txt");
  const std::string backup = File("excluded.txt.bak");
  const std::string underscore = Folder("a_b");
  const std::string likeMatch = File("aXb/moving.txt");
  const std::string upper = Folder("Case");
  const std::string lower = File("case/moving.txt");
  const std::string percent = Folder("p%");
  const std::string percentMatch = File("pq/moving.txt");
  const std::string quoted = File("it's \"quoted\".txt");
  const std::string spaced = File("with space/and more.txt");
  const std::string binary = File("bytes\xff\xfe.bin");
  std::string deep = "off";
  for (int i = 0; i < 30; ++i) deep += "/d" + std::to_string(i);
  const std::string deepFile = File(deep + "/leaf.txt");

  for (const auto& path :
       {moving, movingAndFailed, busyChild, likeMatch, lower, percentMatch, spaced, binary}) {
    client->AddUpdating(path);
  }
  for (const auto& path : {failed, movingAndFailed, excludedAndFailed, failedChild, quoted}) {
    client->AddError(path, "hint");
  }
  for (const auto& path : {excluded, excludedAndFailed, excludedFolder}) {
    client->AddExcluded(path);
  }

  const std::pair<std::string, S> cases[] = {
      {plain, S::cisOK},
      {moving, S::cisUpdate},
      {failed, S::cisError},
      {excluded, S::cisEnable},
      {movingAndFailed, S::cisUpdate},
      {excludedAndFailed, S::cisEnable},
      {busyFolder, S::cisUpdate},
      {busyChild, S::cisUpdate},
      {busySibling, S::cisOK},
      {failedFolder, S::cisError},
      {failedChild, S::cisError},
      {excludedFolder, S::cisEnable},
      {belowExcluded, S::cisEnable},
      {deepFile, S::cisEnable},
      {backup, S::cisOK},
      {underscore, S::cisOK},
      {likeMatch, S::cisUpdate},
      {upper, S::cisOK},
      {lower, S::cisUpdate},
      {percent, S::cisOK},
      {quoted, S::cisError},
      {spaced, S::cisUpdate},
      {binary, S::cisUpdate},
      {root + "/", S::cisUpdate},
  };
  for (const auto& [path, expected] : cases) ExpectState(path, expected);
}

TEST_F(ReaderTest, NotConnectedOrSynchronisingEverythingShowsNoOverlay) {
  const std::string failed = File("failed.txt");
  const std::string plain = File("plain.txt");
  client->AddError(failed, "hint");
  const std::pair<std::string, std::string> switches[] = {{"Active", "false"},
                                                          {"UpdateAll", "true"}};
  for (const auto& [key, value] : switches) {
    client->SetSwitch(key, value);
    ExpectState(failed, S::cisNone);
    ExpectState(plain, S::cisNone);
    ExpectState(root + "/", S::cisNone);
    client->SetSwitch(key, key == "Active" ? "true" : "false");
    ExpectState(failed, S::cisError);
  }
}

// A writer that holds the file exclusively (as the client's commit does)
// does not hold the reader up: it answers from what was committed, and
// leaves the file's journal to the writer.
TEST_F(ReaderTest, AWritersExclusiveTransactionDoesNotHoldTheReaderUp) {
  const std::string file = File("f.txt");
  ExpectState(file, S::cisOK);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dbFile.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string insert = "INSERT INTO Updating VALUES ('" + file + "')";
  ASSERT_EQ(sqlite3_exec(writer, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Name(Reader().GetPathState(file, false)), std::string("cisOK"));
  ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Name(Reader().GetPathState(file, false)), std::string("cisUpdate"));
  sqlite3_stmt* mode = nullptr;
  sqlite3_prepare_v2(writer, "PRAGMA journal_mode", -1, &mode, nullptr);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);
  sqlite3_close(writer);
}

// Another program holds the file exclusively (in the rollback journal's
// mode, as clients before the write-ahead log left it) for 60 s of the
// program's clock. Every lookup meanwhile waits only on that clock: the
// retries of its step for 10 s, each attempt after the library's own busy
// wait of 2000 ms; then it answers "locked", never a state. The first
// lookup once the lock is gone answers what the holder committed.
TEST_F(ReaderTest, ALockOfAMinuteIsWaitedForOnTheClockAndAnsweredLockedUntilItEnds) {
  const std::string file = File("f.txt");
  client->Close();
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dbFile.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const auto run = [&](const std::string& sql) {
    return sqlite3_exec(holder, sql.c_str(), nullptr, nullptr, nullptr);
  };
  ASSERT_EQ(run("PRAGMA journal_mode = DELETE"), SQLITE_OK);
  EXPECT_EQ(Name(Reader().GetPathState(file, false)), std::string("cisOK"));

  test::FakeClock clock;
  ASSERT_EQ(run("BEGIN EXCLUSIVE"), SQLITE_OK);
  ASSERT_EQ(run("INSERT INTO Error VALUES ('" + file + "', 'hint')"), SQLITE_OK);
  const auto locked = clock.SteadyNow();
  int lookups = 0;
  while (clock.SteadyNow() - locked < std::chrono::seconds(60)) {
    clock.ClearSleeps();
    EXPECT_THROW(Reader().GetPathState(file, false), TOverlayLocked) << "lookup " << lookups;
    const auto sleeps = clock.Sleeps();
    const auto slept = std::accumulate(sleeps.begin(), sleeps.end(), IClock::Duration(0));
    EXPECT_GE(slept, std::chrono::milliseconds(10000));
    EXPECT_LE(slept, std::chrono::milliseconds(12100));
    // Each attempt's busy wait starts with the library's first step, 1 ms,
    // and fills 2000 ms before the next.
    const auto attempts = std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(1));
    EXPECT_EQ(attempts, 5);
    ++lookups;
  }
  EXPECT_GE(lookups, 5);
  ASSERT_EQ(run("COMMIT"), SQLITE_OK);
  EXPECT_EQ(Name(Reader().GetPathState(file, false)), std::string("cisError"));
  sqlite3_close(holder);
}

// The client drops a table under the prepared statements: that lookup
// fails quietly and answers no overlay.
TEST_F(ReaderTest, AFailedStepAnswersNone) {
  const std::string failed = File("failed.txt");
  client->AddError(failed, "hint");
  ExpectState(failed, S::cisError);
  client->Exec("DROP TABLE Error");
  EXPECT_EQ(Name(Reader().GetPathState(failed, false)), std::string("cisNone"));
  EXPECT_EQ(Name(Reader().GetPathState(root + "/", true)), std::string("cisNone"));
}

// A file whose tables the client has not made yet: no statement can be
// prepared; once they exist, the next lookup prepares again.
TEST_F(ReaderTest, AStatementThatCannotBePreparedRaisesAndIsTriedAgain) {
  client.reset();
  fs::remove(dbFile);
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile.c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "CREATE TABLE Other (x)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  try {
    Reader().GetPathState(root + "/a.txt", false);
    ADD_FAILURE() << "no failure raised";
  } catch (const TDBException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Fail create view: \"SELECT * FROM ", 0), 0u) << e.what();
  }
  client = std::make_unique<test::TClientOverlay>(dbFile, root);
  ExpectState(File("a.txt"), S::cisOK);
}

TEST_F(ReaderTest, AFileThatIsNoOverlayStateRaisesOnEveryLookup) {
  client.reset();
  DBResetAll(true);
  const std::pair<std::string, const char*> files[] = {
      {"", "Fail create view"},
      {"this is not a database, only text that fills more than a header's room........",
       "Fail create view"},
  };
  for (const auto& [content, raised] : files) {
    reader.reset();
    std::ofstream(dbFile, std::ios::trunc) << content;
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        Reader().GetPathState(root + "/a.txt", false);
        ADD_FAILURE() << "no failure for " << content.size() << " bytes";
      } catch (const TDBException& e) {
        EXPECT_NE(std::string(e.what()).find(raised), std::string::npos) << e.what();
      }
    }
  }
  reader.reset();
  fs::remove(dbFile);
  try {
    Reader().GetPathState(root + "/a.txt", false);
    ADD_FAILURE() << "no failure without a file";
  } catch (const TDBException& e) {
    EXPECT_STREQ(e.what(), "Active = false");
  }
  EXPECT_FALSE(fs::exists(dbFile));
}

}  // namespace
}  // namespace vexil::osmira
