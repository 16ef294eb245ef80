/*
 * Makes real changes in a sandbox folder and compares them with the records a TDirectoryChanges
 * reads. A typical test prepares the tree, constructs the watch, acts and calls Collect, which
 * makes a marker file and reads until its record arrives, so the end of the expected records is
 * known without a timed wait. Tests about overflow, quiet files, a lost root or a wake call Read
 * themselves, since there the marker may be lost or the read result is what counts.
 */
#include "platform/DirectoryChanges.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/PlatformLogCapture.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;
using A = TFileAction;

// One line for each record, with the action's number and the name, so that a comparison also
// covers the order and a failure prints readable text.
std::string Show(const std::vector<TDirectoryChange>& changes) {
  std::string text;
  for (const auto& c : changes) {
    text += std::to_string(static_cast<int>(c.Action)) + " " + c.Name + "\n";
  }
  return text;
}

// The members are public because the table's lambdas take the fixture as a DirectoryChangesTest&,
// and a test class derived from it could not reach protected members through such a reference.
class DirectoryChangesTest : public test::SandboxTest {
 public:
  DirectoryChangesTest()
      : root(sandbox.Dir("sync").string()), outside(sandbox.Dir("outside").string()) {}

  std::string In(const std::string& relative) const { return root + "/" + relative; }
  // The stream is a temporary that closes at the end of its statement, so a new file gives its
  // creation and one close after writing.
  void Write(const std::string& path, const std::string& content = "x") const {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << content;
  }
  // Makes more files than the kernel queues changes for a reader that does
  // not read (two each: made, closed).
  void OverfillQueue() const {
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    // Kept as the limit when the file cannot be opened, since a failed stream leaves the number
    // untouched.
    int queued = 16384;
    limit >> queued;
    // With a limit of 16384 this makes 8203 files, i from 0 to 8202, and so 16406 events, 22 more
    // than fit.
    for (int i = 0; i <= queued / 2 + 10; ++i) {
      close(open(In("f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
    }
  }
  // Reads until the marker file made after the test's steps is reported;
  // the changes before it.
  std::vector<TDirectoryChange> Collect(TDirectoryChanges& watch,
                                        TDirectoryChanges::TReadResult* last = nullptr) {
    // A fresh number each time, because opening a marker that already exists would give no record
    // of an added file.
    const std::string marker = "zz-end-" + std::to_string(++markers_);
    close(open(In(marker).c_str(), O_CREAT | O_WRONLY, 0644));
    std::vector<TDirectoryChange> changes;
    for (int reads = 0; reads < 100000; ++reads) {
      // The loop counts on Read adding to the list: records from earlier reads must still be there
      // when the marker comes.
      const auto result = watch.Read(changes);
      if (last) *last = result;
      // Without a root no marker can be reported any more, so waiting for it would not end.
      if (result == TDirectoryChanges::TReadResult::rrRootGone) return changes;
      const auto end =
          std::find(changes.begin(), changes.end(), TDirectoryChange{A::faAdded, marker});
      if (end != changes.end()) {
        changes.erase(end, changes.end());
        return changes;
      }
    }
    ADD_FAILURE() << "no end marker";
    return changes;
  }

  std::string root;
  std::string outside;
  int markers_ = 0;
};

// Steps in prepare run before the watch exists and must leave no record; those in act run while it
// watches and must give exactly the expected ones, in order.
struct Case {
  const char* name;
  std::function<void(DirectoryChangesTest&)> prepare;
  std::function<void(DirectoryChangesTest&)> act;
  std::vector<TDirectoryChange> expected;
};

TEST_F(DirectoryChangesTest, EachDiskChangeMakesItsRecords) {
  const std::vector<Case> cases = {
      {"new file",
       [](auto&) {},
       [](auto& t) { t.Write(t.In("a.txt")); },
       {{A::faAdded, "a.txt"}, {A::faModified, "a.txt"}}},
      {"written file",
       [](auto& t) { t.Write(t.In("d/a.txt")); },
       [](auto& t) { std::ofstream(t.In("d/a.txt"), std::ios::app) << "more"; },
       {{A::faModified, "d/a.txt"}}},
      {"read-only mark and time change",
       [](auto& t) { t.Write(t.In("a.txt")); },
       [](auto& t) {
         // Neither the mode nor the time touches the content, so both steps together must give no
         // record.
         fs::permissions(t.In("a.txt"), fs::perms::owner_read);
         fs::last_write_time(t.In("a.txt"), fs::file_time_type::clock::now());
       },
       {}},
      {"deleted file",
       [](auto& t) { t.Write(t.In("d/a.txt")); },
       [](auto& t) { fs::remove(t.In("d/a.txt")); },
       {{A::faRemoved, "d/a.txt"}}},
      {"renamed file",
       [](auto& t) { t.Write(t.In("d/a.txt")); },
       [](auto& t) { fs::rename(t.In("d/a.txt"), t.In("d/b.txt")); },
       {{A::faRenamedOld, "d/a.txt"}, {A::faRenamedNew, "d/b.txt"}}},
      {"file moved to another folder",
       [](auto& t) { t.Write(t.In("a.txt")), t.Write(t.In("d/k")); },
       [](auto& t) { fs::rename(t.In("a.txt"), t.In("d/a.txt")); },
       {{A::faRemoved, "a.txt"}, {A::faAdded, "d/a.txt"}}},
      {"file moved out",
       [](auto& t) { t.Write(t.In("a.txt")); },
       [](auto& t) { fs::rename(t.In("a.txt"), t.outside + "/a.txt"); },
       {{A::faRemoved, "a.txt"}}},
      {"file moved in",
       [](auto& t) { t.Write(t.outside + "/a.txt"); },
       [](auto& t) { fs::rename(t.outside + "/a.txt", t.In("a.txt")); },
       {{A::faAdded, "a.txt"}}},
      {"folder moved in: its entries come with it",
       [](auto& t) { t.Write(t.outside + "/d/a.txt"); },
       [](auto& t) { fs::rename(t.outside + "/d", t.In("d")); },
       {{A::faAdded, "d"}}},
      {"renamed folder keeps watching under its new name",
       [](auto& t) { t.Write(t.In("d/e/a")); },
       [](auto& t) {
         fs::rename(t.In("d"), t.In("n"));
         // Must be reported as n/e/a: a watch two levels down that kept its old path would still
         // say d/e/a.
         fs::remove(t.In("n/e/a"));
       },
       {{A::faRenamedOld, "d"}, {A::faRenamedNew, "n"}, {A::faRemoved, "n/e/a"}}},
      {"folder moved out is no longer watched",
       [](auto& t) { t.Write(t.In("d/a")); },
       [](auto& t) {
         fs::rename(t.In("d"), t.outside + "/d");
         // The kernel's watch belongs to the folder itself and not to its path, so this removal
         // would still be reported had the watch not been dropped with the move.
         fs::remove(t.outside + "/d/a");
       },
       {{A::faRemoved, "d"}}},
      {"deleted tree",
       [](auto& t) { t.Write(t.In("d/e/a")); },
       [](auto& t) { fs::remove_all(t.In("d")); },
       {{A::faRemoved, "d/e/a"}, {A::faRemoved, "d/e"}, {A::faRemoved, "d"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders start empty in each case, or files and markers of the case before would change
    // what the next one reports.
    fs::remove_all(root);
    fs::remove_all(outside);
    fs::create_directories(root);
    fs::create_directories(outside);
    c.prepare(*this);
    TDirectoryChanges watch(root);
    c.act(*this);
    EXPECT_EQ(Show(Collect(watch)), Show(c.expected));
  }
}

// An entry made while its new folder is being taken up can be seen twice, in a listing of the
// folder and as an event of its new watch; it must still be reported as added just once.
TEST_F(DirectoryChangesTest, ANewFolderReportsEachEntryOnceAndIsWatched) {
  TDirectoryChanges watch(root);
  fs::create_directories(In("n/e"));
  for (int i = 0; i < 50; ++i) Write(In("n/e/f" + std::to_string(i)));
  Write(In("n/g"));
  auto changes = Collect(watch);
  std::map<std::string, int> added;
  for (const auto& c : changes) {
    if (c.Action == A::faAdded) ++added[c.Name];
    EXPECT_TRUE(c.Action == A::faAdded || c.Action == A::faModified) << Show({c});
  }
  // The folders n and n/e, the 50 files in n/e, and n/g.
  EXPECT_EQ(added.size(), 53u);
  for (const auto& [name, count] : added) EXPECT_EQ(count, 1) << name;
  // A folder comes before its contents, so that a reader knows the parent first.
  EXPECT_EQ(changes.front(), (TDirectoryChange{A::faAdded, "n"}));

  fs::remove(In("n/e/f7"));
  EXPECT_EQ(Show(Collect(watch)), Show({{A::faRemoved, "n/e/f7"}}));
}

TEST_F(DirectoryChangesTest, AFolderMovedInIsWatched) {
  Write(outside + "/d/e/a.txt");
  TDirectoryChanges watch(root);
  fs::rename(outside + "/d", In("d"));
  EXPECT_EQ(Show(Collect(watch)), Show({{A::faAdded, "d"}}));
  // Two levels below the moved folder, so the watch must have taken in its subfolders as well,
  // although only d itself was reported.
  Write(In("d/e/b.txt"));
  EXPECT_EQ(Show(Collect(watch)), Show({{A::faAdded, "d/e/b.txt"}, {A::faModified, "d/e/b.txt"}}));
}

TEST_F(DirectoryChangesTest, ADeletedFolderDropsItsWatch) {
  Write(In("d/e/a"));
  TDirectoryChanges watch(root);
  // The root, d and d/e; files have no watch of their own.
  EXPECT_EQ(watch.WatchCount(), 3);
  fs::remove_all(In("d"));
  // Only reads the removal's records; what they say is checked in the table above.
  Collect(watch);
  EXPECT_EQ(watch.WatchCount(), 1);
}

TEST_F(DirectoryChangesTest, TheRootGoneEndsTheWatch) {
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved" : "deleted");
    // The round before took the root away, so it is made anew.
    fs::create_directories(root);
    Write(In("d/a"));
    TDirectoryChanges watch(root);
    if (moved) {
      fs::rename(root, outside + "/moved");
    } else {
      fs::remove_all(root);
    }
    std::vector<TDirectoryChange> changes;
    auto result = TDirectoryChanges::TReadResult::rrChanges;
    // Records of the lost contents may come first, so the end of the root is looked for over
    // several reads.
    for (int i = 0; i < 100 && result != TDirectoryChanges::TReadResult::rrRootGone; ++i) {
      result = watch.Read(changes);
    }
    EXPECT_EQ(result, TDirectoryChanges::TReadResult::rrRootGone);
  }
}

TEST_F(DirectoryChangesTest, AMissingRootCannotBeWatched) {
  try {
    TDirectoryChanges watch(root + "/missing");
    FAIL() << "watched";
  } catch (const EDirectoryChanges& e) {
    // The exception carries the system's error number.
    EXPECT_EQ(e.Code, ENOENT);
  }
}

TEST_F(DirectoryChangesTest, NamesThatAreNotUtf8AreSkippedWithOneLogLine) {
  test::PlatformLogCapture log;
  TDirectoryChanges watch(root);
  // The bytes FF and FE occur in no UTF-8 text, while C3 A9 in the next name is a valid two-byte
  // letter, so only the first file may be left out.
  const std::string bad = "bad\xff\xfe";
  Write(In(bad));
  Write(In("caf\xc3\xa9"));
  EXPECT_EQ(Show(Collect(watch)),
            Show({{A::faAdded, "caf\xc3\xa9"}, {A::faModified, "caf\xc3\xa9"}}));
  const auto lines = log.Lines();
  // One line for the creation and the close of the file.
  ASSERT_EQ(lines.size(), 1u);
  // The log shows the bad bytes as escapes, so the line itself stays plain text.
  EXPECT_NE(lines[0].find("Name is not UTF-8, skipped: " + root + "/bad\\xFF\\xFE"),
            std::string::npos);
}

TEST_F(DirectoryChangesTest, AnUnreadableSubFolderIsLeftOutAndTheRestWatched) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  Write(In("locked/a"));
  Write(In("open/a"));
  // Locked only while the constructor goes through the tree; giving the rights back afterwards
  // does not add a watch.
  fs::permissions(In("locked"), fs::perms::none);
  test::PlatformLogCapture log;
  TDirectoryChanges watch(root);
  fs::permissions(In("locked"), fs::perms::owner_all);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("Folder not watched: '" + In("locked") + "'"), std::string::npos);
  fs::remove(In("open/a"));
  EXPECT_EQ(Show(Collect(watch)), Show({{A::faRemoved, "open/a"}}));
}

TEST_F(DirectoryChangesTest, AVeryDeepTreeIsWatchedToItsBottom) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += (deep.empty() ? "" : "/") + std::string("lv");
  fs::create_directories(In(deep));
  TDirectoryChanges watch(root);
  // The root and its 300 nested folders.
  EXPECT_EQ(watch.WatchCount(), 301);
  Write(In(deep + "/a"));
  EXPECT_EQ(Show(Collect(watch)), Show({{A::faAdded, deep + "/a"}, {A::faModified, deep + "/a"}}));
}

TEST_F(DirectoryChangesTest, AFullQueueReportsTheOverflow) {
  TDirectoryChanges watch(root);
  OverfillQueue();
  TDirectoryChanges::TReadResult last{};
  bool overflow = false;
  const std::string marker = "zz-end-1";
  close(open(In(marker).c_str(), O_CREAT | O_WRONLY, 0644));
  std::vector<TDirectoryChange> changes;
  // The marker itself may be lost in the overflow: read what is queued.
  while (!overflow) {
    // When the queue is full, the kernel adds one overflow event in place of those it drops. The
    // loop reads the records queued before it and ends there.
    last = watch.Read(changes);
    overflow = last == TDirectoryChanges::TReadResult::rrOverflow;
  }
  EXPECT_TRUE(overflow);
}

// The records of folders made, moved and removed while the queue was full
// are lost with the rest: the tree is watched again as it is after it.
TEST_F(DirectoryChangesTest, AfterAnOverflowTheTreeIsWatchedAsItNowIs) {
  Write(In("gone/a"));
  Write(In("moved/a"));
  TDirectoryChanges watch(root);
  // The queue is filled first, so that the kernel drops the events of the three folder steps below
  // and only a new look at the tree can find them.
  OverfillQueue();
  fs::create_directories(In("late/deeper"));
  fs::remove_all(In("gone"));
  fs::rename(In("moved"), In("renamed"));
  std::vector<TDirectoryChange> changes;
  while (watch.Read(changes) != TDirectoryChanges::TReadResult::rrOverflow) {
  }
  Write(In("late/deeper/b"));
  Write(In("renamed/c"));
  auto after = Collect(watch);
  // Names without a slash lie directly in the root, such as the many filler files and the folders
  // themselves; only the writes inside the folders tell whether those are watched.
  std::erase_if(after,
                [](const TDirectoryChange& c) { return c.Name.find('/') == std::string::npos; });
  EXPECT_EQ(Show(after), Show({{A::faAdded, "late/deeper/b"},
                               {A::faModified, "late/deeper/b"},
                               {A::faAdded, "renamed/c"},
                               {A::faModified, "renamed/c"}}));
  EXPECT_EQ(watch.WatchCount(), 4);  // the root, late, late/deeper, renamed
}

// A change that ends in no writer's close (a file cut by name, a writer
// that keeps the file open) is reported once the file has had no write for
// a while; a write that ends in a close is reported once, at its close.
TEST_F(DirectoryChangesTest, AChangeWithoutAWritersCloseIsReportedOnceTheFileFallsQuiet) {
  Write(In("cut.txt"), "some content");
  Write(In("closed.txt"), "some content");
  Write(In("d/kept open.txt"), "some content");
  TDirectoryChanges watch(root);
  // Opened and closed in one statement, so its record is due at once, ahead of the two files that
  // must first fall quiet.
  std::ofstream(In("closed.txt"), std::ios::app) << "more";
  const int writer = open(In("d/kept open.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "more", 4), 4);
  // Cuts the file by its path without opening it, so no close will ever follow.
  ASSERT_EQ(truncate(In("cut.txt").c_str(), 0), 0);

  // A bound for the reads: without a report they would wait for ever.
  std::mutex lock;
  std::condition_variable_any never;
  // Nobody notifies the condition, so the wait ends by the stop request or after 30 seconds, and
  // only the latter wakes the reader. Being declared after watch, the thread is joined before
  // watch goes, so its Wake cannot reach a destroyed object.
  std::jthread bound([&](std::stop_token stop) {
    std::unique_lock held(lock);
    never.wait_for(held, stop, std::chrono::seconds(30), [] { return false; });
    if (!stop.stop_requested()) watch.Wake();
  });
  std::vector<TDirectoryChange> changes;
  const auto reported = [&](const std::string& name) {
    return std::find(changes.begin(), changes.end(), TDirectoryChange{A::faModified, name}) !=
           changes.end();
  };
  while (!(reported("cut.txt") && reported("d/kept open.txt"))) {
    if (watch.Read(changes) == TDirectoryChanges::TReadResult::rrWoken) break;
  }
  bound.request_stop();
  // Closed only after the reads, as an earlier close would have caused the record this test
  // expects from the quiet time alone.
  close(writer);
  // The quiet files come last: after them, a second record of the closed
  // file's write would have been due too.
  ASSERT_FALSE(changes.empty());
  // The first record stays in place, as it must be the closed file's. The two quiet files may come
  // in either order, so the rest is sorted by name; a second record of closed.txt would still show
  // up as an extra line.
  std::sort(changes.begin() + 1, changes.end(),
            [](const auto& a, const auto& b) { return a.Name < b.Name; });
  EXPECT_EQ(Show(changes), Show({{A::faModified, "closed.txt"},
                                 {A::faModified, "cut.txt"},
                                 {A::faModified, "d/kept open.txt"}}));
}

TEST_F(DirectoryChangesTest, WakeEndsAPendingRead) {
  TDirectoryChanges watch(root);
  // The wake may come before Read has begun to wait, so the test also needs it to be kept for the
  // next Read.
  std::thread waker([&] { watch.Wake(); });
  std::vector<TDirectoryChange> changes;
  EXPECT_EQ(watch.Read(changes), TDirectoryChanges::TReadResult::rrWoken);
  waker.join();
  EXPECT_TRUE(changes.empty());
}

}  // namespace
}  // namespace vexil
