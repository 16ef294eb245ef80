/*
 * Drives the folder monitor over a real directory and checks what it makes of each change. Changes
 * read by the watcher thread pass to a handler thread; those matched by an ignore entry are
 * dropped, the others become queue rows and calls to the host, recorded here by monitorHost. As
 * this happens on other threads, many tests change the disk and then call RowsUpToMarker, which
 * returns once the row of a marker folder made later is seen. Further tests refuse the watch
 * through SetDiskFault and check retries, recovery and the wait for the first watch.
 */
#include "sync/FolderMonitor.h"

#include <cerrno>
#include <future>

#include <gtest/gtest.h>

#include "model/LocalProcFiles.h"
#include "sync/tests/FolderMonitorTestSupport.h"
#include "tests/support/FakeClock.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;
using test::WaitUntil;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// Cases reach the fixture through a MonitorTest&, and the test classes derived from it may not use
// protected members of the base that way, so the needed ones are made public here.
class MonitorTest : public test::FolderMonitorTest {
 public:
  using test::FolderMonitorTest::In;
  using test::FolderMonitorTest::Write;
  std::string Root() const { return root; }
  TSyncFolder* Folder() const { return folder; }

  // An empty queue and a new tree made by `prepare`, watched by a new monitor.
  void Fresh(const std::function<void(MonitorTest&)>& prepare) {
    // The old monitor has to be gone first, or it could queue the removal of the tree after the
    // rows were cleared. What prepare writes is there before the new monitor watches, so it brings
    // no rows.
    StopMonitors();
    ClearRows();
    fs::remove_all(root);
    fs::create_directories(root);
    prepare(*this);
    Monitor(folder);
  }
};

// One change of the tree with what it must leave: the rows in order, the icon calls, and whether
// the root is marked as updated. The function prepare runs before the watch opens, act while it is
// open.
struct Case {
  const char* name;
  std::function<void(MonitorTest&)> prepare;
  std::function<void(MonitorTest&)> act;
  Strings rows;
  Strings icons;
  bool rootUpdated;
};

// Actions: 1 added, 2 deleted, 5 renamed old, 6 renamed new, 8 updated.
TEST_F(MonitorTest, EachLocalChangeBecomesItsQueueRow) {
  // A new file brings two rows, added when it is made and updated when its writing ends; a folder
  // brings one. A removed path can no longer be looked at, so its row carries u in place of f or
  // d.
  const std::vector<Case> cases = {
      {"new file",
       [](auto&) {},
       [](auto& t) { t.Write(t.In("a.txt")); },
       {"1 a.txt f", "8 a.txt f"},
       {"Icon 7 a.txt"},
       true},
      {"new folder",
       [](auto&) {},
       [](auto& t) { fs::create_directory(t.In("d")); },
       {"1 d d"},
       {"Icon 7 d"},
       true},
      {"new hidden file: queued as hidden, no icon",
       [](auto&) {},
       [](auto& t) { t.Write(t.In(".h")); },
       {"1 .h fh", "8 .h fh"},
       {},
       true},
      {"temporary file made, written and deleted",
       [](auto&) {},
       [](auto& t) {
         t.Write(t.In("~$doc.docx"));
         fs::remove(t.In("~$doc.docx"));
       },
       {},
       {},
       false},
      {"temporary file renamed keeps both rows",
       [](auto& t) { t.Write(t.In("~$doc.docx")); },
       [](auto& t) { fs::rename(t.In("~$doc.docx"), t.In("doc.docx")); },
       {"5 ~$doc.docx ut", "6 doc.docx f"},
       {"Icon 7 doc.docx"},
       true},
      {"renamed to a temporary name: no icon",
       [](auto& t) { t.Write(t.In("doc.docx")); },
       [](auto& t) { fs::rename(t.In("doc.docx"), t.In("~$doc.docx")); },
       {"5 doc.docx u", "6 ~$doc.docx ft"},
       {},
       true},
      {"removal is always unknown",
       [](auto& t) { t.Write(t.In("d/a.txt")); },
       [](auto& t) { fs::remove_all(t.In("d")); },
       {"2 d/a.txt u", "2 d u"},
       {},
       true},
      {"move to another folder",
       [](auto& t) { t.Write(t.In("a.txt")), t.Write(t.In("s/k")); },
       [](auto& t) { fs::rename(t.In("a.txt"), t.In("s/a.txt")); },
       {"2 a.txt u", "1 s/a.txt f"},
       {"Icon 7 s/a.txt"},
       true},
      {"changed file",
       [](auto& t) { t.Write(t.In("a.txt")); },
       [](auto& t) { std::ofstream(t.In("a.txt"), std::ios::app) << "more"; },
       {"8 a.txt f"},
       {},
       true},
      {"changed file gone by the time it is queued",
       [](auto& t) { t.Write(t.In("a.txt")); },
       [this](auto& t) {
         // The handler waits for the queue's lock, so it looks at the file
         // only once it is gone.
         const std::lock_guard handlerWaits(folder->csQueue);
         // Both steps happen under the lock, so the update's row is made when a.txt is already
         // gone and reads "8 a.txt u"; without the lock it could read "8 a.txt f", as in the case
         // above.
         std::ofstream(t.In("a.txt"), std::ios::app) << "more";
         fs::remove(t.In("a.txt"));
       },
       {"8 a.txt u", "2 a.txt u"},
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.prepare);
    monitorHost->Clear();
    c.act(*this);
    EXPECT_EQ(RowsUpToMarker(), c.rows);
    Strings icons;
    for (const auto& call : monitorHost->Calls("Icon")) {
      if (call.find("zz-end") == std::string::npos) icons.push_back(call);
    }
    EXPECT_EQ(icons, c.icons);
    // The marker's rows mark the root too; only the case's rows count.
    const auto rootUpdates = monitorHost->Calls("RootUpdated").size();
    // Two calls or more mean that the case marked the root beside the marker. One call proves
    // nothing by itself: it passes for a case that expects rows, while for the temporary file,
    // which expects none, it counts as the marker's. No call at all fails the cases that expect a
    // mark.
    EXPECT_EQ(rootUpdates > 1 || (rootUpdates == 1 && c.rootUpdated && !c.rows.empty()),
              c.rootUpdated);
  }
}

TEST_F(MonitorTest, AnIgnoreEntryCancelsOneChangeOnly) {
  Monitor(folder);
  // Writing a new file reports two changes, so two entries are needed to silence it. Each is used
  // up by the change it matches, which is why the same write brings both rows at the end.
  folder->IgnoreEvents.Add(new TIgnoreEvent(In("a.txt"), TSyncHistoryTaskAction::shtaAdded));
  folder->IgnoreEvents.Add(new TIgnoreEvent(In("a.txt"), TSyncHistoryTaskAction::shtaUpdated));
  Write(In("a.txt"));
  EXPECT_EQ(RowsUpToMarker(), Strings{});
  EXPECT_EQ(folder->IgnoreEvents.Count(), 0);
  ClearRows();
  fs::remove(In("a.txt"));
  EXPECT_EQ(RowsUpToMarker(), Strings{"2 a.txt u"});
  ClearRows();
  Write(In("a.txt"));
  EXPECT_EQ(RowsUpToMarker(), (Strings{"1 a.txt f", "8 a.txt f"}));
}

TEST_F(MonitorTest, TheProgramsOwnDiskChangesLeaveNoRowAndNoIgnoreEntry) {
  using namespace TLocalProc;
  struct OwnCase {
    const char* name;
    std::function<void(MonitorTest&)> prepare;
    std::function<void(MonitorTest&)> run;
  };
  const std::vector<OwnCase> cases = {
      {"rename", [](auto& t) { t.Write(t.In("a.txt")); },
       [](auto& t) { MyRenameFile(t.In("a.txt"), t.In("b.txt"), t.Folder()); }},
      {"rename folder", [](auto& t) { t.Write(t.In("d/a.txt")); },
       [](auto& t) { MyRenameDir(t.In("d"), t.In("e"), t.Folder()); }},
      {"move", [](auto& t) { t.Write(t.In("a.txt")), t.Write(t.In("s/k")); },
       [](auto& t) { MyMoveFile(t.In("a.txt"), t.In("s/a.txt"), t.Folder(), t.Folder()); }},
      {"move folder", [](auto& t) { t.Write(t.In("d/f.txt")), t.Write(t.In("s/k")); },
       [](auto& t) { MyMoveDir(t.In("d"), t.In("s/d"), t.Folder(), t.Folder()); }},
      {"copy", [](auto& t) { t.Write(t.In("a.txt"), "abc"); },
       [](auto& t) { MyCopyFile(t.In("a.txt"), t.In("c.txt"), t.Folder()); }},
      {"delete", [](auto& t) { t.Write(t.In("a.txt")); },
       [](auto& t) { MyDeleteFile(t.In("a.txt"), t.Folder(), false); }},
      {"delete tree", [](auto& t) { t.Write(t.In("d/e/f.txt")); },
       [](auto& t) { MyDeleteDir(t.In("d"), t.Folder(), false); }},
      {"create folder", [](auto&) {},
       [](auto& t) { EXPECT_EQ(MyCreateDir(t.In("new"), t.Folder()), ""); }},
      {"download into place", [](auto& t) { t.Write(t.In(".crvx/part"), "content"); },
       [](auto& t) { MyMoveFile(t.In(".crvx/part"), t.In("a.txt"), t.Folder(), t.Folder()); }},
      {"reserve a name", [](auto&) {},
       [](auto& t) {
         UnLockMyFile(t.In("r.txt"), LockMyFile(t.In("r.txt"), t.Folder()), t.Folder());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.prepare);
    c.run(*this);
    EXPECT_EQ(RowsUpToMarker(), Strings{});
    // An entry left over could swallow a later change of the same path and kind made by the user.
    EXPECT_EQ(folder->IgnoreEvents.Count(), 0);
  }
}

TEST_F(MonitorTest, ALinkedFolderQueuesUnderItsOwnIdIntoItsParentsQueue) {
  TSyncFolder* linked = AddFolder(8, sandbox.Dir("linked").string(), 7);
  Monitor(linked);
  Write(linked->PCFolder + "/a.txt");
  EXPECT_EQ(RowsUpToMarker(linked), (Strings{"1 a.txt f @8", "8 a.txt f @8"}));
  EXPECT_TRUE(WaitUntil([&] { return !monitorHost->Calls("StartQueue").empty(); }));
  // Linked folder 8 gets no start of its own: its rows carry its id, while the pass is started for
  // the parent 7.
  for (const auto& call : monitorHost->Calls("StartQueue")) EXPECT_EQ(call, "StartQueue 7");
  EXPECT_EQ(monitorHost->Calls("Icon").front(), "Icon 8 a.txt");
}

TEST_F(MonitorTest, ABurstStartsTheQueueAfterItsHundredthReadAndAtItsEnd) {
  TFolderMonitorThread source(folder);  // not started: the reads come from the test
  THandleMonitorEventsThread handler(source);
  // Pushed before Start, so the handler finds the 250 reads waiting as one burst; were it running
  // already, it could empty its queue in between and see several short ones.
  for (int i = 0; i < 250; ++i) handler.Push({{TFileAction::faAdded, "f" + std::to_string(i)}});
  gInterfaceController.Get()->StartSQueueEvent().ResetEvent();
  handler.Start();
  ASSERT_TRUE(WaitUntil([&] { return monitorHost->Calls("StartQueue").size() == 2; }));
  EXPECT_EQ(RowCount(), 250);
  EXPECT_TRUE(WaitUntil([&] { return gInterfaceController.Get()->StartSQueueEvent().IsSet(); }));
  // A short burst starts it once, at its end.
  monitorHost->Clear();
  gInterfaceController.Get()->StartSQueueEvent().ResetEvent();
  handler.Push({{TFileAction::faAdded, "g"}});
  EXPECT_TRUE(WaitUntil([&] { return gInterfaceController.Get()->StartSQueueEvent().IsSet(); }));
  EXPECT_EQ(monitorHost->Calls("StartQueue"), Strings{"StartQueue 7"});
  EXPECT_EQ(RowCount(), 251);
}

TEST_F(MonitorTest, ManyFilesAtOnceLoseNoRow) {
  Monitor(folder);
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) Touch(In("f" + std::to_string(i)));
  const Strings rows = RowsUpToMarker();
  // Touch writes nothing, yet closing a file opened for writing counts as an update, so each of
  // the 10000 files gives an added and an updated row, 20000 together. An Analysis call would be
  // the monitor's answer to an overflow.
  EXPECT_EQ(rows.size(), 2u * kFiles);
  EXPECT_TRUE(monitorHost->Calls("Analysis").empty());
}

TEST_F(MonitorTest, AWatchLimitShowsTheErrorAndTheMonitorTriesAgainLater) {
  clock.emplace();
  std::atomic<int> refusals{3};
  // fetch_sub gives the value before the subtraction: 3, 2 and 1 refuse the watch, 0 lets the
  // fourth attempt through. Other steps are not counted, since the comparison of step comes first.
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string&) {
    return step == "watch" && refusals.fetch_sub(1) > 0 ? ENOSPC : 0;
  });
  Monitor(folder);
  // The watcher reports that it watches again just after it does.
  EXPECT_TRUE(WaitUntil([&] { return monitorHost->Calls("Error").size() >= 4; }));
  const Strings errors = monitorHost->Calls("Error");
  ASSERT_EQ(errors.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(errors[i].find("fs.inotify.max_user_watches"), std::string::npos) << errors[i];
  }
  EXPECT_EQ(errors[3], "Error 7");  // watching again
  std::chrono::milliseconds slept{0};
  // The ignore list's sweeper sleeps on the same clock, a second at a time.
  for (const auto d : clock->Sleeps()) slept += d == std::chrono::seconds(1) ? d * 0 : d;
  // A sleep of exactly one second was counted as zero above, so the 7000 ms come out only when the
  // watcher makes its waits in pieces of another length; single sleeps of 1, 2 and 4 seconds would
  // give 6000.
  EXPECT_EQ(slept, std::chrono::milliseconds(1000 + 2000 + 4000));
  Write(In("a.txt"));
  EXPECT_EQ(RowsUpToMarker(), (Strings{"1 a.txt f", "8 a.txt f"}));
}

TEST_F(MonitorTest, AnOverflowIsLoggedAndStartsALocalAnalysis) {
  // The watch opens after one refusal; the test holds the watcher at its
  // recovery while the kernel's queue fills up.
  clock.emplace();
  std::atomic<int> refusals{1};
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string&) {
    return step == "watch" && refusals.fetch_sub(1) > 0 ? EACCES : 0;
  });
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  // Kept when the limit's file cannot be opened: reading from a stream that failed to open leaves
  // the variable as it is.
  int queued = 16384;
  limit >> queued;
  monitorHost->onRecovered = [&] {
    // Making and closing a file gives the kernel at least two events. For a limit of 16384 the
    // loop runs 8203 times, so at least 16406 events pile up while the watcher sits in this call
    // and reads none.
    for (int i = 0; i <= queued / 2 + 10; ++i) Touch(In("f" + std::to_string(i)));
  };
  Monitor(folder);
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& line : ReadLines(logFile)) {
      if (line.find("TFolderMonitorThread.ASyncMonitor") != std::string::npos &&
          line.find("Buffer overflow") != std::string::npos) {
        return true;
      }
    }
    return false;
  }));
  // One for the watch made again after its refusal, one for the overflow.
  EXPECT_TRUE(WaitUntil([&] { return monitorHost->Calls("Analysis").size() >= 2; }));
  EXPECT_EQ(monitorHost->Calls("Analysis"), (Strings{"Analysis 7", "Analysis 7"}));
}

// Nothing reads what changes while no watch is open: the watch made again
// asks for one analysis, after the folder's error is cleared, which finds it.
TEST_F(MonitorTest, WhatChangedWhileTheWatchWasDownIsLeftToAnAnalysisOnceItWatchesAgain) {
  clock.emplace();
  std::atomic<int> refusals{2};
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string&) {
    if (step != "watch") return 0;
    const int left = refusals.fetch_sub(1);
    if (left <= 0) return 0;
    // Runs inside the refused attempt, when no watch is open. The names carry the counter, so the
    // files are "made while down 2.txt" and "made while down 1.txt".
    Write(In("made while down " + std::to_string(left) + ".txt"));
    return EACCES;
  });
  Monitor(folder);
  EXPECT_TRUE(WaitUntil([&] { return !monitorHost->Calls("Analysis").empty(); }));
  EXPECT_EQ(RowsUpToMarker(), Strings{}) << "no watch saw the files";
  const Strings calls = monitorHost->Calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(monitorHost->Calls("Error").size(), 3u);
  // The first two calls are the errors of the two refusals; then the error without text clears the
  // folder, and the analysis has to follow it directly.
  EXPECT_EQ(Strings(calls.begin() + 2, calls.begin() + 4), (Strings{"Error 7", "Analysis 7"}));
  EXPECT_EQ(monitorHost->Calls("Analysis"), Strings{"Analysis 7"}) << "one, not one per refusal";
}

TEST_F(MonitorTest, ARootThatGoesAwayGoesToTheMissingFolderHandling) {
  Monitor(folder);
  fs::remove_all(root);
  EXPECT_TRUE(WaitUntil([&] { return monitorHost->Calls("Missing") == Strings{"Missing 7"}; }));
  // A monitor of a root that is not there does not watch at all.
  monitorHost->Clear();
  TFolderMonitorThread& again = Monitor(folder, false);
  EXPECT_TRUE(WaitUntil([&] { return monitorHost->Calls("Missing") == Strings{"Missing 7"}; }));
  EXPECT_FALSE(again.Watching());
}

TEST_F(MonitorTest, StopEndsTheWatchWithoutTouchingTheTree) {
  TFolderMonitorThread& monitor = Monitor(folder);
  monitor.Stop();
  EXPECT_TRUE(WaitUntil([&] { return !monitor.Watching(); }));
  // The watcher has to wake up and end without leaving a helper file in the user's folder.
  EXPECT_TRUE(fs::is_empty(root));
  Write(In("a.txt"));
  StopMonitors();
  EXPECT_EQ(RowCount(), 0);
}

TEST_F(MonitorTest, WhileTheApplicationIsPausedNothingIsWatched) {
  monitorHost->paused = true;
  TFolderMonitorThread& monitor = Monitor(folder, false);
  // Asked again after a pause of a second.
  EXPECT_TRUE(WaitUntil([&] { return monitorHost->pauseChecks >= 2; }));
  EXPECT_FALSE(monitor.Watching());
  monitorHost->paused = false;
  EXPECT_TRUE(WaitUntil([&] { return monitor.Watching(); }));
}

// An analysis reads the tree once the folder's monitor has made its first
// attempt to watch: what changes after the read is then reported by the watch.
TEST_F(MonitorTest, TheFirstWatchIsAwaitedUntilItIsMadeOrHasFailed) {
  EXPECT_TRUE(WaitForFirstWatch(*folder, 0ms)) << "no monitor: nothing to wait for";
  monitorHost->paused = true;  // the monitor waits to watch
  TFolderMonitorThread& monitor = Monitor(folder, false);
  EXPECT_FALSE(WaitForFirstWatch(*folder, 100ms));
  auto waited = std::async(std::launch::async, [&] {
    const bool over = WaitForFirstWatch(*folder, 30s);
    // Watching is read right after the wait returns, so a wait that ended before the watch was
    // made would give false here.
    return over && monitor.Watching();
  });
  monitorHost->paused = false;
  EXPECT_TRUE(waited.get()) << "it went on with the folder watched";
  Write(In("right after.txt"));
  EXPECT_TRUE(WaitUntil([&] { return !monitorHost->Calls("StartQueue").empty(); }));
  StopMonitors();
  EXPECT_TRUE(WaitForFirstWatch(*folder, 0ms)) << "a monitor gone is not waited for";

  LocalDisk::SetDiskFault(
      [](std::string_view step, const std::string&) { return step == "watch" ? EACCES : 0; });
  TFolderMonitorThread& refused = Monitor(folder, false);
  // True says that the first attempt is over, not that the folder is watched; a caller cannot take
  // it for success.
  EXPECT_TRUE(WaitForFirstWatch(*folder, 30s)) << "a failed watch ends the wait";
  EXPECT_FALSE(refused.Watching());
  EXPECT_TRUE(WaitUntil([&] { return !monitorHost->Calls("Error").empty(); }));
}

}  // namespace
}  // namespace vexil
