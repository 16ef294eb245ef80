// The activity lines of the main window: the texts gathered from the lists
// of work in progress, the gathering thread's passes, the speeds and times
// left of the running transfers, the results on the main thread, the timers
// and the average speed; real lists, tasks, sync process and database, the
// fake clock.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/ActiveStatuses.h"
#include "app/controller/MainController.h"
#include "app/controller/SpeedStatuses.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingMainForm.h"
#include "app/tests/RecordingTrayIcon.h"
#include "database/DB.h"
#include "database/DTaskRows.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "transfer/SyncProcess.h"

namespace vexil::test {
namespace {

using A = TSyncHistoryTaskAction;
using S = TDownloadTaskStatus;
using namespace std::chrono_literals;

// TDateTime counts in days, so this is one millisecond as a fraction of a day. A time 1000 *
// kMsDay back is one second ago, and dividing a difference of two times by it gives milliseconds.
constexpr TDateTime kMsDay = 1.0 / 86400000.0;

// Inside this namespace the name hides the global Sync() that returns the sync controller, which
// is why Tasks() below has to write vexil::Sync().
std::string Sync(const char* key) {
  return TranslatedText("SyncTranslation", key);
}

// Entries of the lists, as the engine makes them.
TOwnedRef<TSharedObject> Transfer(const std::string& name, std::int64_t id = 1) {
  // Returned as the common base type, since the lists take transfers, items and errors through the
  // same AddTask. The id is what DeleteTaskById goes by later, so entries that are to be removed
  // one by one need ids of their own.
  auto* task = new TDownloadTask;
  task->id = id;
  task->name = name;
  return TOwnedRef<TSharedObject>(task);
}
TOwnedRef<TSharedObject> Item(const std::string& name, bool isFile, std::int64_t id = 1) {
  auto* item = new TSyncTask;
  item->id = id;
  item->name = name;
  // isFile picks between the file and the folder wording: "Docs" with false would be told as a
  // folder.
  item->isFile = isFile;
  return TOwnedRef<TSharedObject>(item);
}
TOwnedRef<TSharedObject> ErrorEntry(const std::string& name, const std::string& text,
                                    std::int64_t id = 1) {
  auto* error = new TSTaskError;
  // An error is tied to its task through STask_id and not through an id of its own. The tests that
  // take an error out again pass this number with shtaNone.
  error->STask_id = id;
  error->name = name;
  error->text = text;
  error->isFile = true;
  return TOwnedRef<TSharedObject>(error);
}

// A signed-in program with its sync controller, transfer process, user
// database and text table, on the fake clock.
class ActiveStatusesTest : public ServerApiTest {
 protected:
  // The steps depend on each other. The raw process pointer has to be taken before the sync object
  // is moved into gSync, and the user directory has to be set before the database path is built
  // from it. The mode decides whether the clock moves only when a test moves it or lets pauses
  // pass by themselves.
  explicit ActiveStatusesTest(FakeClock::Mode mode = FakeClock::Mode::Manual) : clock(mode) {
    CreateTranslation();
    auto sync = std::make_unique<TSync>();
    sync->Process = std::make_shared<TSyncProcess>();
    process = sync->Process.get();
    gSync.Set(std::move(sync));
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/user").string();
    CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
  }
  // Takes down in the reverse order of the constructor. Derived fixtures end their threads in
  // their own destructors, which run before this one, so no pass should be reading the lists or
  // the database any more. The process pointer is dead once gSync is freed.
  ~ActiveStatusesTest() override {
    FreeGlobalDB();
    DBResetAll(true);
    gSync.Free();
    FreeTranslation();
  }

  // Goes through the global on each call, so it is usable only between gSync.Set and gSync.Free.
  TActiveTasks& Tasks() { return vexil::Sync().ActiveTasks; }

  FakeClock clock;
  // Not owned: the sync object in gSync holds the process through a shared pointer.
  TSyncProcess* process = nullptr;
};

// ---- The texts of a pass -------------------------------------------------

TEST_F(ActiveStatusesTest, TheTextsOfAPassFollowTheListsOfWork) {
  // The expected texts stand in the order other, upload, download, error. Each case starts from
  // empty lists and names only what it adds. For transfers the text depends on the counter as well
  // as on the list: the name is shown for a counter of 1 with an entry listed, otherwise the
  // counter's number is shown.
  struct Case {
    const char* what;
    std::function<void(TActiveTasks&)> fill;
    TActiveStatusTexts expected;
  };
  const std::vector<Case> cases = {
      {"nothing in work", [](TActiveTasks&) {}, {}},
      {"one upload by its name",
       [](TActiveTasks& t) {
         t.AddTask(A::shtaUploaded, Transfer("a.txt"));
         // AddTask does not stand in for the counter here: the case sets list and counter
         // separately, because the counter may run ahead of the list, as the case with a counter
         // of 1 and no entry shows.
         t.UCount = 1;
       },
       {"", Sync("uploading") + " 'a.txt'", "", ""}},
      {"two uploads by their count",
       [](TActiveTasks& t) {
         t.AddTask(A::shtaUploaded, Transfer("a.txt", 1));
         t.AddTask(A::shtaUploaded, Transfer("b.txt", 2));
         t.UCount = 2;
       },
       {"", Format(Sync("uploadingCount_"), {2}), "", ""}},
      {"one upload counted but not running yet",
       [](TActiveTasks& t) { t.UCount = 1; },
       {"", Format(Sync("uploadingCount_"), {1}), "", ""}},
      {"one running upload without a name shows nothing",
       [](TActiveTasks& t) {
         // The counter is 1 and there is an entry, so the name is wanted. With an empty name the
         // line stays empty instead of falling back to the count.
         t.AddTask(A::shtaUploaded, Transfer(""));
         t.UCount = 1;
       },
       {}},
      {"one download by its name, three by their count",
       [](TActiveTasks& t) {
         t.AddTask(A::shtaDownloaded, Transfer("b.bin"));
         t.DCount = 1;
       },
       {"", "", Sync("downloading") + " 'b.bin'", ""}},
      {"three downloads",
       [](TActiveTasks& t) { t.DCount = 3; },
       {"", "", Format(Sync("downloadingCount_"), {3}), ""}},
      {"a new file and a new folder: the first item decides",
       [](TActiveTasks& t) {
         // Two added items do not give a count, unlike two moved or restored ones. The first entry
         // gives both the name and the wording, so the folder "Docs" behind it has no effect.
         t.AddTask(A::shtaAdded, Item("new.txt", true, 1));
         t.AddTask(A::shtaAdded, Item("Docs", false, 2));
       },
       {Format(Sync("creatingFile"), {"new.txt"}), "", "", ""}},
      {"a folder deleted",
       [](TActiveTasks& t) { t.AddTask(A::shtaDeleted, Item("Old", false)); },
       {Format(Sync("deletingFolder"), {"Old"}), "", "", ""}},
      {"a file renamed",
       [](TActiveTasks& t) { t.AddTask(A::shtaRenamedOld, Item("r.txt", true)); },
       {Format(Sync("renamingFile"), {"r.txt"}), "", "", ""}},
      {"items added and one moved: the move wins",
       [](TActiveTasks& t) {
         // All kinds of item work share one line, so one kind has to win. This case and the one
         // with a restore show the order: a move replaces an addition, and a restore replaces a
         // move.
         t.AddTask(A::shtaAdded, Item("new.txt", true, 1));
         t.AddTask(A::shtaMoved, Item("m.txt", true, 2));
       },
       {Format(Sync("movingFile"), {"m.txt"}), "", "", ""}},
      {"two moved by their count",
       [](TActiveTasks& t) {
         t.AddTask(A::shtaMoved, Item("m1", true, 1));
         // One of the two is a folder: from two entries on the wording is the neutral one for
         // items, with the number 2, whatever kinds are mixed.
         t.AddTask(A::shtaMoved, Item("m2", false, 2));
       },
       {Format(Sync("movingItem"), {2}), "", "", ""}},
      {"a move and a restore: the restore wins",
       [](TActiveTasks& t) {
         t.AddTask(A::shtaMoved, Item("m.txt", true, 1));
         t.AddTask(A::shtaRestored, Item("Photos", false, 2));
       },
       {Format(Sync("restoringFolder"), {"Photos"}), "", "", ""}},
      {"three restored by their count",
       [](TActiveTasks& t) {
         // The three share a name and differ only in id, so the 3 in the text counts entries and
         // not different names.
         for (int i = 1; i <= 3; ++i) t.AddTask(A::shtaRestored, Item("r", true, i));
       },
       {Format(Sync("restoringItem"), {3}), "", "", ""}},
      {"one error by its name and text",
       [](TActiveTasks& t) { t.AddTask(A::shtaNone, ErrorEntry("x.doc", "Access denied")); },
       {"", "", "", Format(Sync("unableToSync"), {"x.doc"}) + "; Access denied"}},
      {"two errors by their count",
       [](TActiveTasks& t) {
         t.AddTask(A::shtaNone, ErrorEntry("x.doc", "Access denied", 1));
         t.AddTask(A::shtaNone, ErrorEntry("y.doc", "Busy", 2));
       },
       {"", "", "", Format(Sync("countwarnsfound"), {2})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases rely on this to put the transfer counters back as well as emptying the lists. The
    // case with three downloads sets DCount to 3, and the next one expects an empty download text
    // without touching it.
    Tasks().ClearLists();
    c.fill(Tasks());
    const TActiveStatusTexts texts = GatherActiveStatuses(Tasks());
    EXPECT_EQ(texts.uploadStatusText, c.expected.uploadStatusText);
    EXPECT_EQ(texts.downloadStatusText, c.expected.downloadStatusText);
    EXPECT_EQ(texts.otherStatusText, c.expected.otherStatusText);
    EXPECT_EQ(texts.errorStatusText, c.expected.errorStatusText);
  }
  // The expected texts above are made from the same table as the real ones, so a wrong table would
  // change both sides alike. One comparison with literal English words ties them to what the user
  // reads.
  EXPECT_EQ(Sync("uploading") + " 'a.txt'", "Uploading 'a.txt'");
}

TEST_F(ActiveStatusesTest, APassVisitsTheListsInOrderOneLockAtATimeAndStopsBetweenThem) {
  Tasks().AddTask(A::shtaAdded, Item("new.txt", true));
  Tasks().AddTask(A::shtaNone, ErrorEntry("x.doc", "Access denied"));
  // These are the eight lists a pass reads. The callback runs in the gaps between them, which
  // makes seven calls.
  TActiveList* lists[] = {&Tasks().UActive, &Tasks().DActive, &Tasks().Add,     &Tasks().Delete,
                          &Tasks().Rename,  &Tasks().Move,    &Tasks().Restore, &Tasks().Error};
  // Between two lists no list is held: another thread may write to each.
  int calls = 0;
  GatherActiveStatuses(Tasks(), [&] {
    ++calls;
    for (TActiveList* list : lists) {
      // A thread of its own is needed, because a lock held by the calling thread might let that
      // same thread in again. If the pass still held one of the lists, the writer would block and
      // the join would hang, so a failure here shows as a test that does not end.
      std::thread writer([list] {
        list->Lock();
        list->UnLock();
      });
      writer.join();
    }
  });
  // Eight lists have seven gaps. A list added to the pass or taken out of it changes this number.
  EXPECT_EQ(calls, 7);

  // The entries a pass has not reached yet may go meanwhile; what is
  // shown is what is still listed.
  const TActiveStatusTexts texts = GatherActiveStatuses(Tasks(), [&] {
    // Runs in all seven gaps. The first run already removes both entries, before their lists are
    // reached, and the later six ask for ids that are gone, which has to be harmless.
    Tasks().DeleteTaskById(A::shtaAdded, 1, true);
    Tasks().DeleteTaskById(A::shtaNone, 1, true);
  });
  EXPECT_EQ(texts.otherStatusText, "");
  EXPECT_EQ(texts.errorStatusText, "");

  // A stop raised between two lists ends the pass with it.
  int visited = 0;
  EXPECT_THROW(GatherActiveStatuses(Tasks(),
                                    [&] {
                                      // The exception leaves through the pass itself. If the pass
                                      // caught it and went on, the remaining gaps would raise the
                                      // counter beyond 3.
                                      if (++visited == 3) throw TExitException();
                                    }),
               TExitException);
  EXPECT_EQ(visited, 3);
}

TEST_F(ActiveStatusesTest, EntriesComingAndGoingDuringPassesAreReadSafely) {
  std::atomic<bool> done{false};
  // Adds one error and one upload and removes both before the next round, so at most one of each
  // is listed at any moment. The ids run on with i, so a removal meets just the entry of its own
  // round.
  std::thread churn([&] {
    for (int i = 0; !done; ++i) {
      Tasks().AddTask(A::shtaNone, ErrorEntry("e" + std::to_string(i), "text", i));
      Tasks().AddTask(A::shtaUploaded, Transfer("u" + std::to_string(i), i));
      Tasks().DeleteTaskById(A::shtaNone, i, true);
      Tasks().DeleteTaskById(A::shtaUploaded, i, true);
    }
  });
  // With the counter at 1 a pass reads the name out of the listed upload whenever there is one, so
  // it touches an entry that the other thread is about to remove.
  Tasks().UCount = 1;
  for (int pass = 0; pass < 2000; ++pass) {
    const TActiveStatusTexts texts = GatherActiveStatuses(Tasks());
    // Empty means that no error was listed when the pass came by. Otherwise exactly one was, so
    // the text has the form with name and message and must end with the whole message; the count
    // form cannot occur.
    if (!texts.errorStatusText.empty()) {
      EXPECT_TRUE(texts.errorStatusText.ends_with("; text")) << texts.errorStatusText;
    }
  }
  // The thread must be joined before the fixture frees the sync object whose lists it writes to.
  done = true;
  churn.join();
}

// ---- The gathering thread -----------------------------------------------

// The thread with its passes counted on the test's main thread.
class ActiveStatusThreadTest : public ActiveStatusesTest {
 protected:
  ActiveStatusThreadTest() {
    // The callback is served by loop.Pump() on the test's thread, so the vector needs no lock. The
    // texts are stored before the exception is thrown, which lets Passes() count a failing
    // hand-over too.
    thread = std::make_unique<TGetActiveStatusesThread>([this](TThread& sender) {
      texts.push_back(dynamic_cast<TGetActiveStatusesThread&>(sender).Texts);
      if (failEvent) throw TMyException("the window is gone");
    });
    thread->Start();
  }
  // Stopping alone may not be enough to end the thread: it can be in a hand-over that needs the
  // main loop pumped, or in a pause that only the fake clock can end. Both are served in turn
  // until it has finished, and only then is the object destroyed.
  ~ActiveStatusThreadTest() override {
    thread->Stop();
    EXPECT_TRUE(Eventually([&] {
      loop.Pump();
      clock.WakeAll();
      return thread->Finished();
    }));
    thread.reset();
  }

  // Pumps the main thread until `count` passes have reported.
  ::testing::AssertionResult Passes(std::size_t count) {
    // Pumping is part of the condition: a pass reports through the main thread, so without it the
    // vector would not grow, however long the test waited.
    return Eventually([&] {
      loop.Pump();
      return texts.size() >= count;
    });
  }
  // Lets the pause after a pass run out.
  void EndPause() { ASSERT_TRUE(clock.AdvanceSleeper(500ms)); }
  // The thread sits in the pause after a pass.
  ::testing::AssertionResult InPause() {
    // The pause comes after the hand-over, which needs the main loop. The wait for a sleeper is
    // therefore kept to 1 ms at a time, with a pump before each try.
    return Eventually([&] {
      loop.Pump();
      return clock.WaitForSleepers(1, 1ms);
    });
  }
  ::testing::AssertionResult Waiting() {
    // Suspended means that no request is left to serve, as opposed to InPause(), where a pass has
    // just ended and a further one may already be due.
    return Eventually([&] {
      loop.Pump();
      return thread->Suspended();
    });
  }

  // Declared before the thread, so the loop and the texts exist before the thread is made and
  // outlast it.
  MainThreadLoop loop;
  std::vector<TActiveStatusTexts> texts;
  std::atomic<bool> failEvent{false};
  std::unique_ptr<TGetActiveStatusesThread> thread;
};

TEST_F(ActiveStatusThreadTest, ItWaitsForARequestAndRequestsDuringAPassGiveExactlyOneMore) {
  // Starting the thread does not make a pass. The pump that follows gives a report made by mistake
  // the chance to arrive before the vector is checked.
  EXPECT_TRUE(thread->Suspended());
  loop.Pump();
  EXPECT_TRUE(texts.empty());

  Tasks().AddTask(A::shtaUploaded, Transfer("a.txt"));
  Tasks().UCount = 1;
  thread->Request();
  ASSERT_TRUE(Passes(1));
  EXPECT_EQ(texts[0].uploadStatusText, Sync("uploading") + " 'a.txt'");
  // In the pause after the pass: five requests, one more pass.
  ASSERT_TRUE(clock.WaitForSleepers(1));
  for (int i = 0; i < 5; ++i) thread->Request();
  // Each request is counted, yet the five together bring one pass: the count says that something
  // came in late, not how many passes are owed.
  EXPECT_EQ(thread->LatesCount.load(), 5);
  // Emptied after the requests, so the second pass can show an empty text only if it reads the
  // lists anew instead of repeating the first result.
  Tasks().ClearLists();
  EndPause();
  ASSERT_TRUE(Passes(2));
  EXPECT_EQ(texts[1].uploadStatusText, "");
  // No request came during the second pause, so at its end the thread suspends itself and the
  // number of reports stays at 2.
  EndPause();
  EXPECT_TRUE(Waiting());
  EXPECT_EQ(texts.size(), 2u);

  // Suspended again: the next request resumes it.
  thread->Request();
  ASSERT_TRUE(Passes(3));
  EndPause();
  EXPECT_TRUE(Waiting());
  EXPECT_EQ(texts.size(), 3u);
}

TEST_F(ActiveStatusThreadTest, AFailingHandOverIsLoggedAndTheLoopGoesOn) {
  // The exception is raised in the callback on the main thread, after the texts were stored. The
  // pass therefore counts as reported although its hand-over failed.
  failEvent = true;
  thread->Request();
  ASSERT_TRUE(Passes(1));
  EndPause();
  EXPECT_TRUE(Waiting());
  failEvent = false;
  thread->Request();
  ASSERT_TRUE(Passes(2));
  const auto lines = WaitForText("TGetActiveStatusesThread.GetActiveStatusesEvent");
  // Exactly one line: the first hand-over failed and the second one went through.
  EXPECT_EQ(CountOf(lines, "TGetActiveStatusesThread.GetActiveStatusesEvent"), 1);
  EXPECT_FALSE(thread->Finished());
}

TEST_F(ActiveStatusThreadTest, StoppingOrSigningOutEndsItSilently) {
  struct Case {
    const char* what;
    std::function<void(TDesktop&)> end;
  };
  const Case cases[] = {
      {"the program stops", [](TDesktop& d) { d.stopProcess = true; }},
      {"the account signs out", [](TDesktop& d) { d.FLoggedIn = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before left one of these flags in its ending state, and the new thread would stop
    // at its first pass if it stayed so.
    desktop->stopProcess = false;
    desktop->FLoggedIn = true;
    // The assignment destroys the thread held before. That one was either left without a request
    // since its start or has already finished.
    thread = std::make_unique<TGetActiveStatusesThread>([](TThread&) {});
    thread->Start();
    // Once during the pause after a pass, once while waiting for a request.
    thread->Request();
    ASSERT_TRUE(InPause());
    // Set while the thread pauses. It does not look at the flag until a pass begins, so a request
    // is needed to bring that pass about.
    c.end(*desktop);
    thread->Request();  // the next pass finds it
    EXPECT_TRUE(Eventually([&] {
      // Ends the pause without pumping the main loop. The thread has to finish without a further
      // hand-over, since nobody would serve one here.
      clock.WakeAll();
      return thread->Finished();
    }));
  }
  desktop->stopProcess = false;
  desktop->FLoggedIn = true;
  thread = std::make_unique<TGetActiveStatusesThread>([](TThread&) {});
  thread->Start();
  // This time the thread waits for its first request and is not in a pause, so the request alone
  // wakes it and no clock has to be moved.
  desktop->FLoggedIn = false;
  thread->Request();
  EXPECT_TRUE(Eventually([&] { return thread->Finished(); }));
  // Put back so that the teardown finds a signed-in program again.
  desktop->FLoggedIn = true;
  const auto lines = LogUpToNow();
  // Ending this way is a normal end, so the thread's main routine must not have logged it as an
  // error in any of the three runs.
  EXPECT_EQ(CountOf(lines, "TGetActiveStatusesThread.Execute"), 0);
}

// ---- Speeds and times left -----------------------------------------------

// A running transfer as the engine leaves it: its loaded size, the bytes of
// its current measuring window and how long ago that window began, and the
// time it spent loading.
struct TTransferSpec {
  S status = S::dtsLoading;
  std::int64_t loadSize = 0;
  std::int64_t sizeNow = 0;
  // May be 0 or negative, for a window that starts at this very moment or in the future.
  int windowMs = 1000;
  // Milliseconds. With 0 the transfer also starts at the present moment, so its loading time
  // remains 0.
  std::int64_t elapsed = 500;
};

class SpeedStatusTest : public ActiveStatusesTest {
 protected:
  // Lists the transfer with its row.
  TDownloadTask* AddTransfer(A action, const TTransferSpec& spec, std::int64_t id) {
    // The list takes the task over, so the returned pointer is good only while the task stays
    // listed; ClearLists ends that.
    auto* task = new TDownloadTask;
    task->id = id;
    task->name = "t" + std::to_string(id);
    task->Action =
        action == A::shtaUploaded ? TSyncTaskAction::staUpload : TSyncTaskAction::staDownload;
    task->Status = spec.status;
    task->LoadSize = spec.loadSize;
    task->SizeNow = spec.sizeNow;
    // The speed comes from SizeNow over the age of this window: 81920 bytes in a window of 1000 ms
    // are 80 KB/s, and 15360 bytes in 2000 ms are 7.5 KB/s.
    task->TimeNow = Now() - spec.windowMs * kMsDay;
    task->Elapsed = spec.elapsed;
    // The current span began 2 s ago, so a pass should bring the default 500 ms to 2500. A
    // transfer with no time spent starts now, which keeps it at 0.
    task->TimeStart = spec.elapsed == 0 ? Now() : Now() - 2000 * kMsDay;
    // The row has to exist before a pass runs, because the pass stores the loading time in it and
    // SavedElapsed() reads it back.
    EXPECT_TRUE(GlobalDB()->AddDTask(*task));
    Tasks().AddTask(action, TOwnedRef<TSharedObject>(task));
    return task;
  }
  std::int64_t SavedElapsed(std::int64_t id) {
    const TOwnedRef<TDownloadTask> row = GlobalDB()->GetDTaskById(id, true);
    // No pass stores -1, so a missing row cannot be taken for one of the expected times, 0 or
    // 2500.
    return row ? row->Elapsed : -1;
  }
};

TEST_F(SpeedStatusTest, TheSpeedAndTimeLeftOfEachDirection) {
  struct Case {
    const char* what;
    bool upload;
    std::vector<TTransferSpec> transfers;
    int count;
    // The bytes of all transfers of the direction. What remains is this minus the loaded sizes,
    // waiting transfers included: 860160 - 10240 - 10240 - 20480 = 819200. Bytes of the current
    // window are not taken off, and failed or deleted transfers do not count at all.
    std::int64_t summSize;
    // An average already there is kept and used for the time left. If it is 0, an upload takes its
    // current speed as the first average, while a download leaves it at 0 and so shows no text
    // yet.
    double averageBefore;
    bool limit = false;
    // In bytes per second, while the speeds are in KB/s: 65536 caps a measured 80 at 64. It
    // applies to uploads and only with the limit switched on; a limit of 0 brings speed, time left
    // and text down to nothing.
    int maxSpeed = 65536;
    double current;
    double averageAfter;
    // Remaining bytes over the average speed, in milliseconds, plus a little for each file. For
    // uploads that is 20 ms a file: 819200 / 51200 = 16 s, and three files make it 16060. The two
    // download cases fit 6.25 ms a file: 2 * 6.25 = 12.5 becomes 12, and 6 * 6.25 = 37.5 becomes
    // 38, as halves go to the even number.
    std::int64_t leftTime;
    // Whole speeds are shown without decimals and others with two, as in 7.50. The time left drops
    // its milliseconds, so 10020 reads 0:00:10. The speed is the current one, though the time
    // beside it comes from the average.
    std::string text;
  };
  const std::string kb = " " + Sync("kbsec");
  const std::vector<Case> cases = {
      {"80 KB/s of uploads under a limit of 64 KB/s show 64, the first average too",
       true,
       {{S::dtsLoading, 0, 81920}},
       1,
       655360,
       0,
       true,
       65536,
       64,
       64,
       10020,
       " (64" + kb + ", 0:00:10 left)"},
      {"without a limit the uploads add up; a waiting one only lowers what remains",
       true,
       {{S::dtsLoading, 10240, 40960}, {S::dtsLoading, 10240, 40960}, {S::dtsReady, 20480, 0}},
       3,
       860160,
       50,
       false,
       65536,
       80,
       50,
       16060,
       " (80" + kb + ", 0:00:16 left)"},
      {"a speed with a fraction",
       true,
       {{S::dtsLoading, 0, 15360, 2000}},
       1,
       76800,
       0,
       false,
       65536,
       7.5,
       7.5,
       10020,
       " (7.50" + kb + ", 0:00:10 left)"},
      {"failed and deleted uploads are left out",
       true,
       {{S::dtsError, 500000, 90000}, {S::dtsDeleted, 500000, 90000}, {S::dtsLoading, 0, 10240}},
       1,
       102400,
       10,
       false,
       65536,
       10,
       10,
       10020,
       " (10" + kb + ", 0:00:10 left)"},
      {"a limit of 0 bytes per second shows no speed",
       true,
       {{S::dtsLoading, 0, 81920}},
       1,
       655360,
       0,
       true,
       0,
       0,
       0,
       0,
       ""},
      {"a window without time or from the future gives no speed",
       true,
       {{S::dtsLoading, 0, 81920, 0}, {S::dtsLoading, 0, 81920, -1000}},
       2,
       655360,
       0,
       false,
       65536,
       0,
       0,
       0,
       ""},
      {"a transfer that spent no time loading has no speed",
       true,
       {{S::dtsLoading, 0, 81920, 1000, 0}},
       1,
       655360,
       0,
       false,
       65536,
       0,
       0,
       0,
       ""},
      {"downloads get no first average",
       false,
       {{S::dtsLoading, 0, 102400}},
       1,
       204800,
       0,
       false,
       65536,
       100,
       0,
       0,
       ""},
      {"two downloads: 12.5 ms per file count rounds down to the even 12",
       false,
       {{S::dtsLoading, 0, 51200}, {S::dtsLoading, 0, 51200}},
       2,
       102400,
       100,
       false,
       65536,
       100,
       100,
       1012,
       " (100" + kb + ", 0:00:01 left)"},
      {"six downloads: 37.5 rounds up to the even 38", false,
       std::vector<TTransferSpec>(6, {S::dtsLoading, 0, 10240}), 6, 102400, 100, false, 65536, 60,
       100, 1038, " (60" + kb + ", 0:00:01 left)"},
  };
  // Counts on through all cases, because emptying the lists leaves the rows in the database. Ids
  // starting again at 1 would meet rows of earlier cases.
  std::int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tasks().ClearLists();
    const A action = c.upload ? A::shtaUploaded : A::shtaDownloaded;
    std::vector<std::int64_t> loading;
    for (const TTransferSpec& spec : c.transfers) {
      AddTransfer(action, spec, ++id);
      // Only running transfers have a time to store, so failed, deleted and waiting ones are left
      // out of the check at the end.
      if (spec.status == S::dtsLoading) loading.push_back(id);
    }
    (c.upload ? Tasks().UCount : Tasks().DCount) = c.count;
    (c.upload ? Tasks().USummSize : Tasks().DSummSize) = c.summSize;
    (c.upload ? process->UAvgSpeed : process->DAvgSpeed) = c.averageBefore;
    userOptions->Upload.ToLimitSpeed = c.limit;
    userOptions->Upload.MaxSpeed = c.maxSpeed;

    // The same moment is used for filling and measuring, as the manual clock stands still in
    // between. That keeps the window ages exact.
    const TSpeedStatus status = c.upload ? MeasureUploads(Tasks(), *process, Now())
                                         : MeasureDownloads(Tasks(), *process, Now());
    EXPECT_DOUBLE_EQ(c.upload ? process->UCurSpeed.load() : process->DCurSpeed.load(), c.current);
    EXPECT_DOUBLE_EQ(c.upload ? process->UAvgSpeed.load() : process->DAvgSpeed.load(),
                     c.averageAfter);
    EXPECT_EQ(status.leftTime, c.leftTime);
    EXPECT_EQ(status.speedText, c.text);
    // Each loading transfer's time spent up to now is stored.
    for (const std::int64_t loadingId : loading) {
      // Looks at the first transfer only, which is enough as the one case with 0 ms has a single
      // transfer and the others all keep the default: 500 + 2000 = 2500. A case mixing both would
      // need its own expectation for each.
      const std::int64_t expected = c.transfers[0].elapsed == 0 ? 0 : 2500;
      EXPECT_EQ(SavedElapsed(loadingId), expected) << loadingId;
    }
  }
}

TEST_F(SpeedStatusTest, TheCopyLeavesTheRunningTransfersAsTheyAreAndAWrongEntryFailsIt) {
  TDownloadTask* live = AddTransfer(A::shtaUploaded, {S::dtsLoading, 4096, 2048}, 1);
  const TDateTime started = live->TimeStart;
  // Failed, so it must be missing from the copy: two are listed and one is copied.
  AddTransfer(A::shtaUploaded, {S::dtsError, 0, 0}, 2);
  const auto copy = GetCopy(Tasks().UActive, "UActive", Now());
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->Count(), 1);
  const TDownloadTask& first = *copy->GetItems(0);
  EXPECT_EQ(first.id, 1);
  EXPECT_EQ(first.LoadSize, 4096);
  EXPECT_EQ(first.SizeNow, 2048);
  // The copy folds the running span into its own total, 500 + 2000, and starts the next span at
  // the present moment. Were the start left where it was, a later count from the copy would add
  // the 2 s twice.
  EXPECT_EQ(first.Elapsed, 2500);
  EXPECT_EQ(first.TimeStart, Now());
  // The live task's own threads keep its time.
  EXPECT_EQ(live->Elapsed, 500);
  EXPECT_EQ(live->TimeStart, started);

  // Something that is no transfer in the list fails the copy.
  Tasks().AddTask(A::shtaUploaded, ErrorEntry("x", "y", 3));
  EXPECT_FALSE(GetCopy(Tasks().UActive, "UActive", Now()));
  Tasks().UCount = 1;
  // This word is a signal to the display, which then keeps the speed it already shows; the display
  // tests below feed it in for that purpose.
  EXPECT_EQ(MeasureUploads(Tasks(), *process, Now()).speedText, "error");
  // One line from the direct call and one from the copy that the measuring makes for itself.
  EXPECT_EQ(CountOf(LogUpToNow(), "TGetSpeedStatusesThread.GetCopy"), 2);
}

// The transfer's own threads fold their spans into Elapsed while speed
// passes copy the task: no span is lost or counted twice, and no thread
// sees half a change (run under ThreadSanitizer as well).
TEST_F(SpeedStatusTest, SpeedPassesBesideTheTransfersOwnThreadsSeeWholeTimes) {
  TDownloadTask* live = AddTransfer(A::shtaDownloaded, {S::dtsLoading, 0, 0, 0, 0}, 1);
  // Puts the total at 0 and the start of the span at the clock's present time, the same moment
  // that is noted in from below, since the clock has not moved.
  live->ResetElapsed(Now());
  std::atomic<bool> done{false};
  // Two threads fold the same task's span all the time, so folds meet each other as well as the
  // copies.
  std::vector<std::thread> segments;
  for (int i = 0; i < 2; ++i) {
    segments.emplace_back([&] {
      while (!done) live->AddElapsedSince(Now());
    });
  }
  const TDateTime from = Now();
  std::int64_t last = 0;
  for (int pass = 0; pass < 200; ++pass) {
    // Only this thread moves the clock, so the time stands still during the copy, and the total it
    // must show is known exactly: 10 ms for each pass so far.
    clock.Advance(10ms);
    const auto copy = GetCopy(Tasks().DActive, "DActive", Now());
    ASSERT_TRUE(copy);
    const std::int64_t seen = copy->GetItems(0)->Elapsed;
    // Rounded because a difference of times in fractions of a day does not come out as a whole
    // number of milliseconds.
    EXPECT_EQ(seen, std::llround((Now() - from) / kMsDay));
    EXPECT_GE(seen, last);
    last = seen;
  }
  done = true;
  for (std::thread& t : segments) t.join();
  // Folds in whatever was left open when the threads ended, so that the live task can be compared:
  // 200 passes of 10 ms are 2000.
  live->AddElapsedSince(Now());
  EXPECT_EQ(live->Elapsed, 2000);
}

// ---- The main controller's display ---------------------------------------

// The main controller with its recorded window, the active-status thread
// made as at start-up, the test's thread as the main thread.
class ActiveStatusDisplayTest : public ActiveStatusesTest {
 protected:
  // Pauses of the gathering thread pass at once.
  ActiveStatusDisplayTest() : ActiveStatusesTest(FakeClock::Mode::Auto) {
    // Only the controller and its window are made here. Tests that want the gathering thread
    // create it themselves, while the others hand their results straight to the controller.
    controller = std::make_unique<TMainController>(std::vector<std::string>{});
    controller->AttachForm(&form);
  }
  ~ActiveStatusDisplayTest() override {
    // Tests that made no gatherer, or have already stopped it, come through here too, so stopping
    // must cope with both. The speed passes report to the controller as well, so their count has
    // to reach 0 before the form is detached and the controller destroyed.
    StopGathering();
    EXPECT_TRUE(Eventually([&] {
      loop.Pump();
      return gThreadCount.GetSpeedStatuses.load() == 0;
    }));
    controller->DetachForm(&form);
    controller.reset();
  }

  // Stops the active-status thread while the test's thread goes on serving
  // its hand-overs as the main thread.
  void StopGathering() {
    std::atomic<bool> stopped{false};
    // Stopping waits for the gatherer, and the gatherer may be waiting for the main thread to take
    // its results. Called on this thread, the two could hold each other up, so another thread does
    // the waiting while this one pumps.
    std::thread stopper([&] {
      controller->StopActiveStatusesThread();
      stopped = true;
    });
    EXPECT_TRUE(Eventually([&] {
      loop.Pump();
      return stopped.load();
    }));
    stopper.join();
  }
  // The results of a pass of the active-status thread with these texts.
  void ShowTexts(const TActiveStatusTexts& texts) {
    // This thread object is not started; it only carries the texts. The controller's handler takes
    // both kinds of pass and tells them apart by the object it gets.
    TGetActiveStatusesThread pass([](TThread&) {});
    pass.Texts = texts;
    controller->OnGetSpeedStatusesTerminate(pass);
  }
  // The results of a speed pass.
  void ShowSpeeds(const std::string& upload, std::int64_t uploadLeft,
                  const std::string& download = "", std::int64_t downloadLeft = 0) {
    auto* pass = new TGetSpeedStatusesThread;
    // Without this the object might free itself, and the delete below would be a second one.
    pass->SetFreeOnTerminate(false);
    pass->uploadSpeedText = upload;
    pass->uploadLeftTime = uploadLeft;
    pass->downloadSpeedText = download;
    pass->downloadLeftTime = downloadLeft;
    // Called directly on the test's thread, which stands for the main thread, so the result is on
    // the form when the helper returns.
    controller->OnGetSpeedStatusesTerminate(*pass);
    delete pass;
  }
  // Whether transfers are active decides if a result arms the timer again, even when lines are
  // shown.
  void SetTransfersRunning(bool running) { process->SetActive(running); }
  LResult Send(std::uint32_t msg, WParam wParam) {
    Message message{};
    message.msg = msg;
    message.wParam = wParam;
    // Goes straight to the window procedure and past any queue, so the effect on the timers can be
    // checked at once.
    return controller->WindowProc(message);
  }

  MainThreadLoop loop;
  // The form is built on this vector, so it must be declared before the form; the controller comes
  // last because it is attached to the form.
  std::vector<std::string> record;
  TRecordingMainForm form{record};
  std::unique_ptr<TMainController> controller;
};

TEST_F(ActiveStatusDisplayTest, ALineShowsExactlyWhenItsTextIsSetWithItsSpeed) {
  SetTransfersRunning(true);
  // The texts come first, since a speed is kept only for a line that has a text.
  ShowTexts({"Creating file 'n.txt'", "Uploading 'a.txt'", "", ""});
  ShowSpeeds(" (64 KB/sec, 0:00:10 left)", 10020);
  EXPECT_EQ(form.Shown(form.upload), "Uploading 'a.txt' (64 KB/sec, 0:00:10 left)");
  EXPECT_EQ(form.Shown(form.other), "Creating file 'n.txt'");
  EXPECT_FALSE(form.download.visible);
  EXPECT_FALSE(form.error.visible);
  EXPECT_EQ(controller->StatusesRec.uploadLeftTime, 10020);
  // The joined text puts a line break in front of each visible line and skips hidden ones, with
  // the upload above the other work.
  EXPECT_EQ(form.ValignStatuses(),
            "\r\nUploading 'a.txt' (64 KB/sec, 0:00:10 left)\r\nCreating file 'n.txt'");
  EXPECT_TRUE(form.activeStatusTimer) << "armed again while transfers run and a line shows";

  // A speed pass that could not read the transfers keeps the text shown,
  // without a time left.
  ShowSpeeds("error", 99999);
  EXPECT_EQ(form.Shown(form.upload), "Uploading 'a.txt' (64 KB/sec, 0:00:10 left)");
  // The 99999 that came with the failed pass is not taken over: the old speed text stays, but its
  // time left would be stale.
  EXPECT_EQ(controller->StatusesRec.uploadLeftTime, 0);

  // The upload ends: its speed goes with it.
  ShowSpeeds(" (64 KB/sec, 0:00:09 left)", 9000);
  // An empty upload text clears the stored speed and time too. Otherwise the next upload would
  // start out with the numbers of the one before.
  ShowTexts({"", "", "", "Unable to sync 'x'; denied"});
  EXPECT_FALSE(form.upload.visible);
  EXPECT_EQ(controller->StatusesRec.uploadSpeedText, "");
  EXPECT_EQ(controller->StatusesRec.uploadLeftTime, 0);
  EXPECT_EQ(form.ValignStatuses(), "\r\nUnable to sync 'x'; denied");
}

TEST_F(ActiveStatusDisplayTest, WhenTheLastTransferEndsNothingShowsAndTheTimerStaysOff) {
  SetTransfersRunning(true);
  ShowTexts({"", "", "Downloading 'b.bin'", ""});
  EXPECT_TRUE(form.activeStatusTimer);
  // Switched off by hand, so that a timer found running afterwards could only have been armed by
  // the next result.
  form.SetActiveStatusTimerEnabled(false);
  SetTransfersRunning(false);
  ShowTexts({"", "", "Downloading 'b.bin'", ""});
  EXPECT_FALSE(form.activeStatusTimer) << "no transfer runs";
  SetTransfersRunning(true);
  // Transfers are active again, so the missing lines are the only reason left for the timer to
  // stay off. It takes both conditions to arm it.
  ShowTexts({});
  EXPECT_EQ(form.ValignStatuses(), "");
  EXPECT_FALSE(form.activeStatusTimer) << "nothing is shown";
}

// The tray's hint keeps the folder's status line above the activity lines,
// also once nothing is in work; paused or signed out, only the activity.
TEST_F(ActiveStatusDisplayTest, TheTrayHintIsTheFolderStatusWithTheActivityUnderIt) {
  const auto tray = std::make_shared<TRecordingTrayIcon>();
  gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(kTrayIconForm, [tray] { return tray; });
  // Checks the binding before any hint is compared, so a tray that cannot be found fails here and
  // not as a wrong text further down.
  ASSERT_NE(gInterfaceController.Get()->GetFormInstance<ICorvaneTrayIcon>(kTrayIconForm), nullptr);
  desktop->FLoggedIn = true;
  form.SetFolderStatusRecord({"Synchronized", kStatusGreen, ""});
  SetTransfersRunning(true);
  ShowTexts({"", "Uploading 'a.txt'", "", ""});
  EXPECT_EQ(tray->hint, "Synchronized\r\nUploading 'a.txt'");
  // Nothing in work: the folder's status, which was shown again, alone.
  ShowTexts({});
  // Makes the next comparison mean something: two empty texts would be equal as well.
  EXPECT_NE(form.folderStatus.text, "");
  EXPECT_EQ(tray->hint, form.folderStatus.text);
  desktop->SetAppStatus(TApplicationStatus::asPaused);
  // Set again after the change of status, so a hint without "Synchronized" is due to the pause and
  // not to a record that was replaced.
  form.SetFolderStatusRecord({"Synchronized", kStatusGreen, ""});
  ShowTexts({"", "", "", "Unable to sync 'x'"});
  EXPECT_EQ(tray->hint.find("Synchronized"), std::string::npos)
      << "the paused status is not the folder's: " << tray->hint;
  desktop->SetAppStatus(TApplicationStatus::asNormal);
  // Status normal again, so being signed out is the only thing left that can keep the folder's
  // line out of the hint.
  desktop->FLoggedIn = false;
  ShowTexts({});
  EXPECT_EQ(tray->hint.find("Synchronized"), std::string::npos) << "signed out: " << tray->hint;
}

TEST_F(ActiveStatusDisplayTest, WhilePausedTheTransferLinesHideAndTheSpeedsSayPaused) {
  SetTransfersRunning(true);
  ShowTexts({"Creating file 'n.txt'", "Uploading 'a.txt'", "Downloading 'b.bin'", "e"});
  // Off before the speed pass, so that the check of the timer at the end sees whether this pass
  // arms it.
  form.SetActiveStatusTimerEnabled(false);
  desktop->SetAppStatus(TApplicationStatus::asPaused);
  ShowSpeeds(" (64 KB/sec, 0:00:10 left)", 10020, " (9 KB/sec, 0:01:00 left)", 60000);
  const std::string paused = " (" + TranslatedText("ProcessingStatus", "Paused") + ")";
  // The measured speeds are replaced for both directions, and their times left go to 0, as a time
  // would be meaningless while nothing moves.
  EXPECT_EQ(controller->StatusesRec.uploadSpeedText, paused);
  EXPECT_EQ(controller->StatusesRec.downloadSpeedText, paused);
  EXPECT_EQ(controller->StatusesRec.uploadLeftTime + controller->StatusesRec.downloadLeftTime, 0);
  EXPECT_FALSE(form.upload.visible);
  EXPECT_FALSE(form.download.visible);
  // The line for other work hides along with the two transfer lines; errors stay, as they still
  // concern the user.
  EXPECT_FALSE(form.other.visible);
  EXPECT_TRUE(form.error.visible);
  EXPECT_TRUE(form.activeStatusTimer) << "the cycle goes on while transfers are active";
  desktop->SetAppStatus(TApplicationStatus::asNormal);
  ShowTexts({"", "Uploading 'a.txt'", "", ""});
  // The stored speed text is still the one from the pause and stays on the line until the next
  // speed pass brings a measured one.
  EXPECT_EQ(form.Shown(form.upload), "Uploading 'a.txt'" + paused);
}

TEST_F(ActiveStatusDisplayTest, TheMessagesArmAndStopTheTimers) {
  // The update message arms only the status timer. 0x100 acts like 0, so the parameter is not
  // simply tested for zero, and 1 leaves the timer off. The enable message takes 0 for both timers
  // on and 1 for both off; 2 changes neither, which is why it is tried from two opposite states.
  struct Case {
    std::uint32_t msg;
    WParam wParam;
    bool activeBefore, avgBefore;
    bool activeAfter, avgAfter;
  };
  const Case cases[] = {
      {WM_UPDATE_ACTIVE_STATUS, 0, false, false, true, false},
      {WM_UPDATE_ACTIVE_STATUS, 0x100, false, false, true, false},
      {WM_UPDATE_ACTIVE_STATUS, 1, false, false, false, false},
      {WM_ENABLE_ACTIVE_STATUS_TIMER, 0, false, false, true, true},
      {WM_ENABLE_ACTIVE_STATUS_TIMER, 1, true, true, false, false},
      {WM_ENABLE_ACTIVE_STATUS_TIMER, 2, true, false, true, false},
      {WM_ENABLE_ACTIVE_STATUS_TIMER, 2, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.wParam));
    // Written straight into the form, so no case depends on what the one before left behind.
    form.activeStatusTimer = c.activeBefore;
    form.avgSpeedTimer = c.avgBefore;
    EXPECT_EQ(Send(c.msg, c.wParam), 0);
    EXPECT_EQ(form.activeStatusTimer, c.activeAfter);
    EXPECT_EQ(form.avgSpeedTimer, c.avgAfter);
  }
}

TEST_F(ActiveStatusDisplayTest, ATimerTickRunsOneCycleThroughBothThreads) {
  controller->CreateActiveStatusesThread();
  SetTransfersRunning(true);
  TDownloadTask* task = new TDownloadTask;
  task->id = 7;
  task->name = "a.txt";
  task->Action = TSyncTaskAction::staUpload;
  task->Status = S::dtsLoading;
  // Over the window of one second set next, this is 80 KB/s at the start. The Elapsed of 100 ms
  // matters too, because a transfer without loading time has no speed.
  task->SizeNow = 81920;
  task->TimeNow = Now() - 1000 * kMsDay;
  task->Elapsed = 100;
  // Stored before the list takes the task over, so the speed pass finds the row it writes the time
  // to.
  ASSERT_TRUE(GlobalDB()->AddDTask(*task));
  Tasks().AddTask(A::shtaUploaded, TOwnedRef<TSharedObject>(task));
  Tasks().UCount = 1;
  Tasks().USummSize = 655360;
  // Running before the tick, so the check after it shows that the tick itself turns it off. The
  // timer then stays off until results arm it again, and cycles cannot pile up.
  form.activeStatusTimer = true;
  // The line shows from an earlier cycle: the two threads end in either
  // order, and a speed that comes before its line's text is dropped.
  controller->StatusesRec.uploadStatusText = "Uploading 'a.txt'";

  controller->OnActiveStatusTimer();
  EXPECT_FALSE(form.activeStatusTimer);
  // The speed pass reads the clock that the gathering's pause moves on.
  EXPECT_TRUE(Eventually([&] {
    loop.Pump();
    // Only the beginning and the end of the line are compared, as the clock moves on during the
    // cycle and the speed shrinks with the growing window. The count of speed threads must also be
    // 0, so that the values read below are final.
    return form.Shown(form.upload).starts_with("Uploading 'a.txt' (") &&
           gThreadCount.GetSpeedStatuses.load() == 0;
  })) << form.Shown(form.upload);
  EXPECT_TRUE(form.Shown(form.upload).ends_with(" left)")) << form.Shown(form.upload);
  EXPECT_GT(process->UCurSpeed.load(), 0);
  // The results of the cycle have armed the timer again, which starts the next one.
  EXPECT_TRUE(form.activeStatusTimer);
}

TEST_F(ActiveStatusDisplayTest, TheMainThreadNeverWaitsForAPass) {
  controller->CreateActiveStatusesThread();
  // All share one name, so the text is the same whichever entry comes first, and a long list makes
  // a display that copied or counted it on the main thread more costly.
  for (int i = 1; i <= 5000; ++i) Tasks().AddTask(A::shtaAdded, Item("f", true, i));
  // A writer holds the list the pass wants to read.
  Tasks().Add.Lock();
  controller->ShowActiveStatuses(false);
  // The pass is held at the list or still on its way to it, so these requests can only be noted
  // down.
  for (int i = 0; i < 100; ++i) controller->ShowActiveStatuses(false);
  Tasks().Add.UnLock();
  EXPECT_TRUE(Eventually([&] {
    loop.Pump();
    return form.other.visible;
  }));
  EXPECT_EQ(form.Shown(form.other), Format(Sync("creatingFile"), {"f"}));

  // Once stopped, requests do nothing.
  StopGathering();
  // There is no thread left to take the request, and the call must not bring a new one to life:
  // the count stays at 0.
  controller->ShowActiveStatuses(true);
  EXPECT_EQ(gThreadCount.GetActiveStatuses.load(), 0);
}

// The program's end tells the gatherer to stop without waiting for it: a
// pass held on a list it reads goes on after that, and the thread's object,
// with the count the end waits on, goes once the pass has ended.
TEST_F(ActiveStatusDisplayTest, AGathererHeldWhenItsOwnerStopsWaitingIsFreedOnceItEnds) {
  controller->CreateActiveStatusesThread();
  Tasks().AddTask(A::shtaAdded, Item("f", true, 1));
  // Keeps the pass from ending, so the stop that follows is sure to meet a gatherer that is still
  // at work.
  Tasks().Add.Lock();
  controller->ShowActiveStatuses(false);
  // With no time to wait the call returns while the pass is still held. From here on nobody joins
  // the thread, so its object has to be freed by other means once it ends.
  controller->StopActiveStatusesThread(0ms);
  Tasks().Add.UnLock();
  EXPECT_TRUE(Eventually([&] {
    loop.Pump();
    // The count falls only after the list is released and the pass has run out. Pumping goes on
    // meanwhile, in case the thread needs the main loop to finish.
    return gThreadCount.GetActiveStatuses.load() == 0;
  }));
}

TEST_F(ActiveStatusDisplayTest, TheAverageSpeedLeavesOutAPause) {
  SetTransfersRunning(true);
  form.avgSpeedTimer = true;
  // Both directions start their measuring at the same moment with no bytes, so the two averages
  // below cover the same span.
  process->UStartTime = Now();
  process->DStartTime = Now();
  process->ULoadSize = 0;
  process->DLoadSize = 0;
  clock.Advance(10s);
  desktop->SetAppStatus(TApplicationStatus::asPaused);
  controller->OnAvgSpeedCalcTimer();
  // The first tick in the pause notes the time. The second one, five minutes later, must still not
  // produce an average.
  EXPECT_EQ(controller->AvgSpeedPausedTime, Now());
  clock.Advance(5min);
  controller->OnAvgSpeedCalcTimer();
  EXPECT_EQ(process->UAvgSpeed.load(), 0) << "nothing is measured while paused";
  desktop->SetAppStatus(TApplicationStatus::asNormal);
  // 10 s of loading after the pause.
  clock.Advance(10s);
  // 512000 bytes are 500 KB, over 10 s 50 KB/s; twice the bytes give 100. From the start to this
  // tick 10 + 300 + 10 = 320 s have passed, and only the last 10 count, so the stretch before the
  // pause is left out too.
  process->ULoadSize = 512000;
  process->DLoadSize = 1024000;
  controller->OnAvgSpeedCalcTimer();
  EXPECT_DOUBLE_EQ(process->UAvgSpeed.load(), 50.0) << "500 KB over 10 s, not over 320 s";
  EXPECT_DOUBLE_EQ(process->DAvgSpeed.load(), 100.0);
  // Back to 0, which stands for no pause. The mark must not carry over, or the next measuring
  // would leave out time again.
  EXPECT_EQ(controller->AvgSpeedPausedTime, 0);
  // Each average starts a new window: the bytes go back to 0 and the start moves to now. That is
  // why the following 10 s are measured alone.
  EXPECT_EQ(process->ULoadSize.load(), 0);
  EXPECT_EQ(process->UStartTime.load(), Now());
  EXPECT_TRUE(form.avgSpeedTimer);

  // The next 10 s alone; then the process is idle and the timer stops.
  clock.Advance(10s);
  process->ULoadSize = 102400;
  // The process goes idle before the tick, yet the tick still works out the last window, 102400
  // bytes in 10 s being 10 KB/s, and only then lets the timer stop. No download bytes came since
  // the last tick, hence 0.
  SetTransfersRunning(false);
  controller->OnAvgSpeedCalcTimer();
  EXPECT_DOUBLE_EQ(process->UAvgSpeed.load(), 10.0);
  EXPECT_DOUBLE_EQ(process->DAvgSpeed.load(), 0.0);
  EXPECT_FALSE(form.avgSpeedTimer);
}

}  // namespace
}  // namespace vexil::test
