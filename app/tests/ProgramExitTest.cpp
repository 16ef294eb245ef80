// The end of the program in the test's process: the exit request, the finish
// thread on the fake clock, the window's close query and the pause across
// the system's sleep.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/DesktopDatabase.h"
#include "app/controller/FinishProcesses.h"
#include "app/controller/MainController.h"
#include "app/tests/RecordingMainForm.h"
#include "app/tray/CorvaneTrayIcon.h"
#include "app/update/UpdateSignature.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "explorer/tests/OverlayTestSupport.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/LanguageOptions.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/ShellIcon.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "platform/Registry.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/UpdateSigning.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Status = TApplicationStatus;
using enum TTableList;

// The constructor sets up the globals that the exit code works on, and the destructor takes them
// down again. QuitLoop only counts its calls, so an exit leaves the test process alive and one
// fixture can run through several exits.
class ProgramExitTest : public ServerApiTest {
 protected:
  // The paths are set first because IniFile() is built from myUserDir, and partsDir lies below it.
  ProgramExitTest() {
    desktop->Path.userDir = sandbox.Dir("home/.local/share/Vexil").string();
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/ann@example.com").string();
    desktop->Path.partsDir = desktop->Path.myUserDir + "/incompleted";
    gSync.Set(std::make_unique<TSync>());
    CreateGlobalDB(GetFullDBName());
    ResetDB(false);
    gIniParams.Set(std::make_unique<TIniParams>(IniFile()));
    controller = std::make_unique<TMainController>(std::vector<std::string>{});
    controller->AttachForm(&form);
    controller->QuitLoop = [this] { ++quits; };
  }
  ~ProgramExitTest() override {
    // An exit may still have its finish thread running when the test body ends. The wait keeps
    // that thread from reaching the controller or the globals while they are freed below.
    EXPECT_TRUE(Eventually([] { return gThreadCount.FinishProcesses.load() == 0; }));
    controller->DetachForm(&form);
    controller.reset();
    // The bound factory holds a pointer that does not own the icon, so it is taken out before the
    // icon itself goes.
    gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(kTrayIconForm, nullptr);
    tray.reset();
    gIniParams.Free();
    gSync.Free();
    FreeGlobalDB();
    DBResetAll(true);
  }

  std::string IniFile() const { return desktop->Path.myUserDir + "/sync.ini"; }
  // Ends the way the program ends; true once the loop was asked to stop.
  ::testing::AssertionResult Ended(int times = 1) {
    // The count covers every exit since the fixture was made and must match exactly, so a test
    // that exits in a loop passes 1, 2, 3 and so on.
    return Eventually([&] { return quits.load() == times; });
  }
  // The icon as the factory hands it out, on the null tray.
  void MakeTray() {
    TTrayIconSetup setup;
    setup.loop = &trayLoop;
    tray = std::make_unique<TCorvaneTrayIcon>(std::move(setup));
    // The deleter does nothing because the unique_ptr `tray` stays the owner. A normal shared_ptr
    // here would delete the icon a second time.
    std::shared_ptr<ICorvaneTrayIcon> bound(tray.get(), [](ICorvaneTrayIcon*) {});
    gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(kTrayIconForm,
                                                             [bound] { return bound; });
    GetCorvaneTrayIcon()->AddTrayIcon();
  }
  // Ids start at 100, so a count of 2 lists tasks 100 and 101, and a count of 0 leaves the list as
  // it was.
  static void ListTransfers(TActiveList& list, int count) {
    for (int i = 0; i < count; ++i) {
      auto* task = new TDownloadTask;
      task->id = 100 + i;
      list.Add(task);
    }
  }

  FakeClock clock{FakeClock::Mode::Auto};
  // Declared before `tray`, which keeps a pointer to this loop, so the loop is destroyed after the
  // icon.
  MessageLoop trayLoop;
  // Must stand before `form`, which is constructed with it.
  std::vector<std::string> record;
  TRecordingMainForm form{record};
  std::unique_ptr<TMainController> controller;
  std::unique_ptr<TCorvaneTrayIcon> tray;
  std::atomic<int> quits{0};
};

TEST_F(ProgramExitTest, AnExitRunsItsStepsInOrderAndTheFinishThreadEndsTheProgram) {
  MakeTray();
  ASSERT_TRUE(tray->TrayIcon()->Visible());
  MessageLoop searchLoop;
  std::vector<std::uint32_t> searchMessages;
  // The search window has a loop of its own that nobody pumps during the exit. Its close message
  // is therefore looked for only after ProcessPending() below.
  const WindowHandle search = Bus().CreateWindow(searchLoop, [&](Message& m) {
    searchMessages.push_back(m.msg);
    return LResult{0};
  });
  controller->MediaSearchWindow = [search] { return search; };
  // This hook samples the flags in the middle of the exit, which turns the order of steps into one
  // checkable line: the stop flag is already set and the tray icon hidden, while exitProgram is
  // not set yet.
  controller->HideVisibleForms = [&] {
    record.push_back(std::string("hide forms, stop=") + (desktop->stopProcess ? "1" : "0") +
                     " tray=" + (tray->TrayIcon()->Visible() ? "1" : "0") +
                     " exit=" + (desktop->exitProgram ? "1" : "0"));
  };
  fs::create_directories(desktop->Path.partsDir);
  // A leftover part file makes the folder non-empty, so its later absence shows that the exit
  // removes the contents too.
  sandbox.WriteFile("home/.local/share/Vexil/ann@example.com/incompleted/part.1", "x");

  controller->SyncExit();
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(desktop->exitProgram);
  EXPECT_TRUE(controller->Terminated());
  EXPECT_EQ(record, std::vector<std::string>{"hide forms, stop=1 tray=0 exit=0"});
  searchLoop.ProcessPending();
  EXPECT_EQ(searchMessages, std::vector<std::uint32_t>{WM_CLOSE_SEARCH_FORM});
  Bus().DestroyWindow(search);
  const std::vector<Message> messages = form.Messages();
  // An assertion, not an expectation, since the next lines index the first message.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].msg, WM_PROCESSING_STATUS);
  EXPECT_EQ(messages[0].wParam, static_cast<WParam>(TProcessingFormStatus::pfsFinishProcess));
  EXPECT_EQ(messages[0].lParam, 1);
  // The first sleep comes before any polling for transfers, so it is 200 ms even with nothing to
  // wait for.
  EXPECT_EQ(clock.Sleeps().front(), 200ms);
  EXPECT_FALSE(fs::exists(desktop->Path.partsDir));
  EXPECT_FALSE(Contains(LogUpToNow(), "Force exit"));

  // Ctrl+C after the stop signal: nothing more happens.
  controller->SyncExit();
  controller->OnExitMenuClick();
  // A repeated request would show up here as a new finish thread or below as a second quit.
  EXPECT_EQ(gThreadCount.FinishProcesses.load(), 0);
  EXPECT_EQ(quits.load(), 1);
}

// All cases run on one controller and one growing log. With empty lists the exit ends in under a
// second of fake time; with a listed transfer it uses up the whole bound, and the log line names
// both counts.
TEST_F(ProgramExitTest, TransfersStillListedAfterTheBoundAreLeftRunningWithTheForceExitLine) {
  struct Case {
    int uploads, downloads;
    const char* line;  // "" for none
  };
  const Case cases[] = {
      {0, 0, ""},
      {1, 0, "Force exit: UActive.Count = 1; DActive.Count = 0"},
      {0, 2, "Force exit: UActive.Count = 0; DActive.Count = 2"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TActiveTasks& active = Sync().ActiveTasks;
    ListTransfers(active.UActive, c.uploads);
    ListTransfers(active.DActive, c.downloads);
    clock.ClearSleeps();
    const auto start = clock.SteadyNow();

    controller->ExitProgram(false);
    ASSERT_TRUE(Ended(++run));
    const auto waited = clock.SteadyNow() - start;
    const std::vector<std::string> lines = LogUpToNow("case " + std::to_string(run));
    if (*c.line == '\0') {
      // Expects one forced exit for each earlier case. The empty case comes first, so run is 1 and
      // the expected count is 0; a second empty case further down would break this formula.
      EXPECT_EQ(CountOf(lines, "Force exit"), run - 1);
      EXPECT_LT(waited, 1s);
    } else {
      EXPECT_EQ(CountOf(lines, c.line), 1);
      // Only the exit sleeps on the clock meanwhile: 200 ms, then its polls
      // until the bound for the transfers has passed.
      using Finish = TFinishProcessesThread;
      // The wait is above the bound but at most one poll longer, because the exit notices the
      // passed bound only when it wakes from a poll.
      EXPECT_GT(waited, 200ms + Finish::kActiveBound);
      EXPECT_LE(waited, 200ms + Finish::kActiveBound + Finish::kActivePoll);
      // Nothing was taken from a transfer that still runs.
      EXPECT_EQ(active.UActive.Count(), c.uploads);
      EXPECT_EQ(active.DActive.Count(), c.downloads);
    }
    // Without this the upload of the second case would still be listed in the third, whose line
    // expects UActive.Count = 0.
    active.ClearLists();
  }
}

TEST_F(ProgramExitTest,
       ADownloadedUpdateInstallsAtTheNextStartWhenCriticalOrWhenNoSyncDownloadWaits) {
  struct Case {
    TUpdateStatus status;
    bool critical, toUpdate, downloadWaits, onStart;
  };
  using U = TUpdateStatus;
  // The rows amount to this rule: the update must be downloaded, and then either be critical or
  // have neither toUpdate set nor a download waiting. Row three is critical, so the waiting
  // download does not matter; row four is not, so toUpdate alone turns onStart off; row six is
  // critical but not downloaded, so it stays off.
  const Case cases[] = {
      {U::usDownloaded, false, false, false, true},   {U::usDownloaded, false, false, true, false},
      {U::usDownloaded, true, false, true, true},     {U::usDownloaded, false, true, false, false},
      {U::usDownloaded, true, true, false, true},     {U::usAvailable, true, false, false, false},
      {U::usDownloading, false, false, false, false},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << run);
    // Cleared for each case, since the first one leaves it true and the second expects false.
    desktop->Update.updateOnStart = false;
    desktop->Update.Status = c.status;
    desktop->Update.criticalUpdate = c.critical;
    desktop->Update.name = "setup.run";
    desktop->Update.directory = sandbox.Dir("updates").string();
    sandbox.WriteFile("updates/setup.run", "#!/bin/sh\n");
    TOwnedRef<TDownloadTask> waiting(new TDownloadTask);
    waiting->id = 60;
    waiting->Action = TSyncTaskAction::staDownload;
    waiting->Status = TDownloadTaskStatus::dtsReady;
    // The task is built for each case but reaches the table only here, and the database row is
    // what makes a download wait.
    if (c.downloadWaits) {
      ASSERT_TRUE(GlobalDB()->AddItem(tlDTask, waiting.get()));
    }

    // Two rows pass true, which is why at least two RunSilentUpdate lines are expected after the
    // loop.
    controller->ExitProgram(c.toUpdate);
    ASSERT_TRUE(Ended(++run));
    EXPECT_EQ(desktop->Update.updateOnStart, c.onStart);
    const std::string ini = Sandbox::ReadFile(IniFile());
    // The flag has to reach the ini file as well, because memory does not survive until the next
    // start.
    EXPECT_NE(ini.find(std::string("UpdateOnStart=") + (c.onStart ? "1" : "0")), std::string::npos)
        << ini;
    // Removes the waiting row so that the next case starts with an empty table and can add id 60
    // again.
    GlobalDB()->GetConnection(tlDTask)->ExecSQL("DELETE FROM " + TableName(tlDTask));
  }
  // The installer of an update started at exit passes its check first: none
  // is installed, so it is refused, and the program ended all the same.
  EXPECT_GE(CountOf(LogUpToNow(), "TLocalProc.RunSilentUpdate"), 2);
}

// A downloaded update whose installer carries the trusted key's signature,
// as the download leaves it; its start writes its arguments to `marker`.
class UpdateExitTest : public ProgramExitTest {
 protected:
  // The registry gets the public half of `key`, so the signature check accepts what Downloaded()
  // signs with the same key.
  UpdateExitTest() {
    Registry(RegRoot::LocalMachine)
        .WriteString("Software\\Vexil", "UpdatePublicKey", key.PublicKey());
    InstallUpdateSignatureCheck();
    desktop->Path.tempDir = sandbox.Dir("temp").string();
  }
  // Runs before the base destructor. Shell threads get up to ten seconds to finish while the check
  // is still in place; then the check, which is static and would outlast this test, is removed.
  ~UpdateExitTest() override {
    WaitForShellThreads(std::chrono::seconds(10));
    TLocalProc::SetUpdateFileCheck(nullptr);
  }
  void Downloaded(bool onStart) {
    // The script writes to a ".part" file and renames it, so the marker appears only once it is
    // complete. The tests poll for its existence and read it straight away.
    const std::string script = "#!/bin/sh\necho \"$@\" > '" + marker.string() + ".part' && mv '" +
                               marker.string() + ".part' '" + marker.string() + "'\n";
    sandbox.WriteFile("temp/Vexil_Update.exe", script);
    // The signature covers exactly the bytes written above, so a changed script has to be signed
    // again.
    sandbox.WriteFile("temp/Vexil_Update.exe.sig", key.Sign(script));
    desktop->Update.Status = TUpdateStatus::usDownloaded;
    desktop->Update.directory = desktop->Path.tempDir;
    desktop->Update.name = "Vexil_Update.exe";
    desktop->Update.updateOnStart = onStart;
  }
  static constexpr const char* kReady =
      "Vexil is ready to be updated. Do you want to do this right now?";

  UpdateSigningKey key;
  ScriptedDialogs dialogs;
  const fs::path marker = sandbox.Root() / "installed.txt";
};

// No keeps the update for later; Yes ends the program for the update, and
// once the transfers ended the installer runs with "/silent".
TEST_F(UpdateExitTest, TheSuggestionsYesEndsTheProgramAndRunsTheInstallerWithSilent) {
  Downloaded(false);
  dialogs.Answer(mrNo);
  controller->SuggestUpdate();
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().text, kReady);
  EXPECT_EQ(dialogs.Last().caption, "Vexil");
  // After No the status stays usDownloaded, which lets the second SuggestUpdate() ask again.
  EXPECT_FALSE(desktop->exitProgram);
  EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usDownloaded);

  dialogs.Answer(mrYes);
  controller->SuggestUpdate();
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(desktop->stopProcess);
  EXPECT_TRUE(desktop->exitProgram);
  // The installer is a process of its own and may finish after the loop was asked to stop, hence a
  // second wait.
  ASSERT_TRUE(Eventually([&] { return fs::exists(marker); }));
  EXPECT_EQ(Sandbox::ReadFile(marker), "/silent\n");
  EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usNone);
  // The cleared status is looked for in the ini file too, since the next start has only the file
  // to go by.
  EXPECT_NE(Sandbox::ReadFile(IniFile()).find("status=0"), std::string::npos);
}

// At a start that is to install it, the downloaded update is offered: Yes
// starts the installer and ends the program at once; No goes on.
TEST_F(UpdateExitTest, AtTheStartTheUpdateIsOfferedAndItsStartEndsTheProgram) {
  Downloaded(true);
  dialogs.Answer(mrNo);
  controller->HandleUpdateStatus();
  EXPECT_FALSE(controller->Terminated());
  EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usDownloaded);

  dialogs.Answer(mrYes);
  controller->HandleUpdateStatus();
  ASSERT_EQ(dialogs.Count(), 2u);
  EXPECT_EQ(dialogs.Last().text, kReady);
  // There is no Ended() wait here: on this path the controller is already terminated when
  // HandleUpdateStatus() returns, and no finish thread is started.
  EXPECT_TRUE(controller->Terminated());
  EXPECT_EQ(gThreadCount.FinishProcesses.load(), 0) << "without the exit sequence";
  ASSERT_TRUE(Eventually([&] { return fs::exists(marker); }));
  EXPECT_EQ(Sandbox::ReadFile(marker), "/silent\n");
  EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usNone);
}

TEST_F(ProgramExitTest, ClosingTheWindowOnlyHidesItAndUndoesALanguageNotApplied) {
  TLanguageOptions& languages = *userOptions->Language;
  languages.Current = "/langs/de.xml";  // chosen in the preferences, not applied
  // PrevLang holds the list's first entry, and closing the window puts it back over the choice
  // that was not applied.
  controller->PrevLang = languages.List.GetItems(0);
  MakeTray();

  Message close{WM_CLOSE, 0, 0, {}};
  controller->WindowProc(close);
  EXPECT_FALSE(controller->Terminated());
  EXPECT_EQ(record, std::vector<std::string>{"form:Hide"});
  EXPECT_EQ(languages.Current, "") << "back to the language of the start";
  EXPECT_TRUE(tray->TrayIcon()->Visible());

  // With this flag set the close query agrees and hides the tray icon. The record keeps its single
  // entry, so the form is not hidden a second time.
  desktop->exitProgram = true;
  EXPECT_TRUE(controller->OnCloseQuery());
  EXPECT_FALSE(tray->TrayIcon()->Visible());
  EXPECT_EQ(record.size(), 1u);
}

TEST_F(ProgramExitTest, SleepPausesWithTheResumeLockAndTheWakeResumesWhatRanBefore) {
  std::vector<std::string> gate;
  desktop->Services.SetPausedFlag.Set([&](bool paused) {
    gate.push_back(paused ? "pause" : "resume");
    desktop->SetAppStatus(paused ? Status::asPaused : Status::asNormal);
  });
  struct Case {
    const char* name;
    Status before;
    std::vector<WParam> events;
    std::vector<std::string> gate;
    Status after;
  };
  // Event 0 starts the sleep; 2, 6, 7 and 18 count as a wake, while 4 and 10 do not. With {0, 4,
  // 10} the program therefore pauses at 0 and stays paused. A program the user had paused gets no
  // gate call at all, so the wake leaves it paused.
  const Case cases[] = {
      {"sleep and wake", Status::asNormal, {0, 7}, {"pause", "resume"}, Status::asNormal},
      {"paused by the user", Status::asPaused, {0, 7}, {}, Status::asPaused},
      {"failed suspend", Status::asNormal, {0, 2}, {"pause", "resume"}, Status::asNormal},
      {"critical wake", Status::asNormal, {0, 6}, {"pause", "resume"}, Status::asNormal},
      {"automatic wake", Status::asNormal, {0, 18}, {"pause", "resume"}, Status::asNormal},
      {"other event", Status::asNormal, {0, 4, 10}, {"pause"}, Status::asPaused},
      {"wake alone", Status::asPaused, {7}, {"resume"}, Status::asNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate.clear();
    // Overwrites what the previous case remembered. In "wake alone" no sleep comes first, so the
    // wake sees this value and resumes.
    controller->_BeforSleepStatus = Status::asNotConnected;
    desktop->SetAppStatus(c.before);
    // Cleared so that the check after event 0 proves that this very event set the lock.
    desktop->lockResume = false;
    for (const WParam event : c.events) {
      Message power{WM_POWERBROADCAST, event, 0, {}};
      controller->WindowProc(power);
      if (event == 0 && c.before == Status::asNormal) {
        EXPECT_TRUE(desktop->lockResume) << "the user cannot resume during the sleep";
      }
    }
    EXPECT_EQ(gate, c.gate);
    EXPECT_EQ(desktop->AppStatus(), c.after);
  }
  const std::vector<std::string> lines = LogUpToNow();
  // Six rows contain event 0 and six contain a wake: "other event" lacks the wake and "wake alone"
  // lacks the sleep. The row paused by the user is logged as well, though its gate stays empty.
  EXPECT_EQ(CountOf(lines, "Enter Sleep"), 6);
  EXPECT_EQ(CountOf(lines, "Exit Sleep"), 6);
}

// A message box waiting for a verification result; notes when it goes.
class TNotedBox : public IPNGMessageForm {
 public:
  TNotedBox(std::vector<int>& gone, int n) : gone_(gone), n_(n) {}
  // Writes through a reference to the test's vector, so the box has to be destroyed while that
  // vector still exists.
  ~TNotedBox() override { gone_.push_back(n_); }
  void SetMessage(const std::string&, const std::string&, TMsgDlgButtons, CfPNGCallBack, bool,
                  const std::string&) override {}
  void SetButtonCaption(TMsgDlgBtn, const std::string&) override {}
  int ShowModal() override { return 0; }
  void Show() override {}
  void Close() override {}
  void Processing(bool) override {}
  void SetError(const std::string&) override {}
  bool AdjustToTray() override { return false; }

 private:
  std::vector<int>& gone_;
  int n_;
};

// The overlay store as the shell extension reads it: its switch.
class TSwitchedOverlay : public RecordingShell {
 public:
  void SetActive(bool value) override { switched.push_back(value); }
  std::vector<bool> switched;
};

TEST_F(ProgramExitTest, TheWindowsDestructionSwitchesTheOverlayOffAndFreesTheEnginesLast) {
  auto holder = std::make_shared<TShellIcon>();
  const auto overlay = std::make_shared<TSwitchedOverlay>();
  holder->ShareMem = overlay;
  desktop->ShellIcon.Set(holder);
  std::vector<int> gone;
  for (int n = 1; n <= 3; ++n) {
    // The controller is given the only reference, so letting an entry go destroys the box at once
    // and `gone` shows the order of release.
    controller->_lPngForm.push_back(std::make_shared<TNotedBox>(gone, n));
  }
  std::vector<std::string> seen;
  // Samples the state when the status thread is stopped: the overlay has been switched once and
  // all three boxes are gone, but the sync engine still exists. The exception then tests that the
  // remaining steps run regardless.
  controller->StopActiveStatusThread = [&] {
    seen.push_back("overlay " + std::to_string(overlay->switched.size()) + ", boxes " +
                   std::to_string(gone.size()) + ", sync " + (gSync.Get() ? "1" : "0"));
    throw Exception("the status thread is gone");  // ignored
  };

  controller->OnFormDestroy();
  EXPECT_EQ(overlay->switched, std::vector<bool>{false});
  EXPECT_EQ(gone, (std::vector<int>{3, 2, 1})) << "released from the last to the first";
  EXPECT_EQ(seen, std::vector<std::string>{"overlay 1, boxes 3, sync 1"});
  // Both globals are already empty when the fixture's destructor calls Free() on them again.
  EXPECT_EQ(gSync.Get(), nullptr);
  EXPECT_EQ(gIniParams.Get(), nullptr);
  EXPECT_FALSE(Contains(LogUpToNow(), "the status thread is gone"));
}

}  // namespace
}  // namespace vexil::test
