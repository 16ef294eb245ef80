// The program update's check against the stand-in service: what a version
// (or a failure) the service answers means for the user and for the update
// record in sync.ini, the notices' don't-ask flags in a real registry hive,
// the states met at start and at sign-in, and the 24-hour check on the fake
// clock.
#include "app/update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/notify/HintManager.h"
#include "app/tests/MainThreadLoop.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/Notifications.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using U = TUpdateStatus;

constexpr const char* kAvailableLines =
    "An updated version of Vexil is now available!\nWould you like to download it now?";
constexpr const char* kAvailableNotice =
    "An updated version of Vexil is now available! Would you like to download it now?";
constexpr const char* kUnavailable = "There is no updated version of Vexil available now";
constexpr const char* kQuestionId = "4012DD76DD4A-87BD-479D-A399-8ACDAEF4A64F";

// The notices queued: each update notice with its header and key, after the
// view handler of the program (when installed) let it through.
class TRecordingUpdateHints : public THintManager {
 public:
  using THintManager::AddHint;
  void AddHint(const std::shared_ptr<TBaseHintItem>& item) override {
    items.push_back(item);
    THintManager::AddHint(item);
  }
  std::vector<std::shared_ptr<TBaseHintItem>> items;
};

class UpdateCheckTest : public ServiceApiTest {
 protected:
  UpdateCheckTest() {
    CreateTranslation();
    SetHintManager(hints);
    desktop->Registry = std::make_shared<TAppRegistry>([this] { return login; });
    desktop->Path.userDir = sandbox.Dir("home/.local/share/Vexil").string();
    desktop->Path.tempDir = sandbox.Dir("home/.local/share/Vexil/temp").string();
    gIniParams.Set(std::make_unique<TIniParams>());
    // Signed out unless a test signs in: a check starts no 24-hour check.
    desktop->FLoggedIn = false;
    desktop->FAPISettingsLoaded = true;  // the service's address is the test's
    EXPECT_EQ(TMyProc::VersionToStr(desktop->Version, true, true, false), "4.0.12.0")
        << "the cases are written for the build's version";
  }
  ~UpdateCheckTest() override {
    desktop->FLoggedIn = false;
    clock.SetMode(FakeClock::Mode::Auto);  // a 24-hour check still waiting sees it
    AwaitUpdateThreads();
    WaitForShellThreads(std::chrono::seconds(10));
    gIniParams.Free();
    SetHintManager(nullptr);
    FreeTranslation();
  }

  static void OfferVersion(const std::string& version) {
    Service().Admin("/admin/config",
                    {{"key", "tool.WINDOWS.UPDATER_SYNC.version"}, {"value", version}});
  }
  // The check and its evaluation, to their end.
  void RunCheck(bool silent, bool ignoreDontAsk) {
    TUpdateProc::Check(nullptr, silent, ignoreDontAsk);
    ASSERT_TRUE(Eventually([&] {
      loop.Pump();
      return gThreadCount.CheckUpdate.load() == 0 && gThreadCount.GetProgramUpdate.load() == 0;
    }));
  }
  void AwaitUpdateThreads() {
    EXPECT_TRUE(Eventually(
        [&] {
          loop.Pump();
          return gThreadCount.CheckUpdate.load() == 0 && gThreadCount.UpdateRegular.load() == 0;
        },
        std::chrono::seconds(20)));
  }
  std::string Ini() const {
    return Sandbox::ReadFile(fs::path(desktop->Path.userDir) / "sync.ini");
  }
  // The update notices queued, as "header|text|key".
  std::vector<std::string> Notices() const {
    std::vector<std::string> found;
    for (const auto& item : hints->items) {
      if (const auto* update = dynamic_cast<TUpdateHintItem*>(item.get())) {
        found.push_back(update->Header + "|" + update->Msg + "|" + update->DontAskStr);
      }
    }
    return found;
  }
  std::size_t NoticeCalls() { return mainWindow->Messages(WM_SHOW_HINT_EX).size(); }
  std::string Installer(const char* name = "Vexil_Update.exe") {
    return sandbox.WriteFile("home/.local/share/Vexil/temp/" + std::string(name), "old").string();
  }

  MainThreadLoop loop;
  ScriptedDialogs dialogs;
  RecordingOpener opener{sandbox};
  std::shared_ptr<TRecordingUpdateHints> hints = std::make_shared<TRecordingUpdateHints>();
};

// Every way the evaluation ends, from the service's answer to what the user
// meets: the box (caption, text, kind, check box), the notice with its key
// and the call for it, the record in sync.ini, and the download started.
TEST_F(UpdateCheckTest, TheServicesAnswerDecidesBoxNoticeQuestionAndRecord) {
  struct Case {
    const char* name;
    std::optional<std::string> version;  // none: the service fails the call
    bool silent, ignoreDontAsk;
    bool oldUpdate = false, critical = false;
    int answer = -1;  // the user's button; -1: no dialog expected
    // The dialog expected: caption, text, kind, with the don't-ask box.
    const char* caption = "";
    const char* text = "";
    TMsgDlgType type = mtInformation;
    const char* dontAskId = nullptr;
    const char* notice = nullptr;  // the notice's key, nullptr: none
    U status = U::usNone;          // afterwards
    bool downloadStarted = false, questionYes = false;
  };
  const Case cases[] = {
      {"failure, interactive", std::nullopt, false, true, false, false, mrOk, "Vexil",
       "Unable to execute", mtError},
      {"failure, silent", std::nullopt, true, false},
      {"empty, interactive", "", false, true, false, false, mrOk, "Vexil", kUnavailable},
      {"empty, silent", "", true, false},
      {"older, interactive", "4.0.11.9", false, true, false, false, mrOk, "Vexil", kUnavailable},
      {"same, interactive", "4.0.12.0", false, true, false, false, mrOk, "Vexil", kUnavailable},
      {"same, silent", "4.0.12.0", true, false},
      {"not a version", "abc", false, true, false, false, mrOk, "Vexil", kUnavailable},
      {"two parts", "1.2", false, true, false, false, mrOk, "Vexil", kUnavailable},
      {"five parts", "5.0.0.0.1", false, true, false, false, mrOk, "Vexil", kUnavailable},
      {"blanks", "5.0 .0.1", false, true, false, false, mrOk, "Vexil", kUnavailable},
      {"browser method, silent", "4.1.0.0", true, false, true, false, mrNo, "New version available",
       kAvailableLines, mtConfirmation},
      {"newer, silent: the notice", "4.0.12.1", true, false, false, false, -1, "", "",
       mtInformation, nullptr, "4012", U::usAvailable},
      {"newer, silent, answers ignored: no key", "5", true, true, false, false, -1, "", "",
       mtInformation, nullptr, "", U::usAvailable},
      {"critical: downloaded without a word", "4.1.0.0", false, true, false, true, -1, "", "",
       mtInformation, nullptr, nullptr, U::usAvailable, true},
      {"interactive with the box, No", "4.1.0.0", false, false, false, false, mrNo,
       "New version available", kAvailableLines, mtConfirmation, kQuestionId, nullptr,
       U::usAvailable},
      {"user-started, Yes", "4.1.0.0", false, true, false, false, mrYes, "New version available",
       kAvailableLines, mtConfirmation, nullptr, nullptr, U::usAvailable, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop->Update.Status = U::usNone;
    desktop->Update.Version = {};
    desktop->Update.oldUpdate = c.oldUpdate;
    desktop->Update.criticalUpdate = c.critical;
    Service().ClearFaults();
    if (c.version) {
      OfferVersion(*c.version);
    } else {
      Service().ScriptFault("getToolVersion", "http500", 10);
    }
    if (c.answer >= 0) dialogs.Answer(c.answer);
    hints->items.clear();
    NoticeCalls();
    const std::size_t before = dialogs.Count();
    // The download's start fails here for want of an address, which the log
    // says.
    const int loggedDownloads = CountOf(LogUpToNow(), "URL field is empty");

    RunCheck(c.silent, c.ignoreDontAsk);

    const auto shown = dialogs.Shown();
    ASSERT_EQ(shown.size() - before, c.answer >= 0 ? 1u : 0u);
    if (c.answer >= 0) {
      const TMessageDialogRequest& box = shown.back();
      EXPECT_EQ(box.caption, c.caption);
      EXPECT_NE(box.text.find(c.text), std::string::npos) << box.text;
      EXPECT_EQ(box.type, c.type);
      EXPECT_EQ(box.showDontAsk, c.dontAskId != nullptr);
      if (c.dontAskId != nullptr) {
        EXPECT_EQ(box.dontAskID, c.dontAskId);
      }
      const TMsgDlgButtons expected =
          c.type == mtConfirmation ? TMsgDlgButtons{mbYes, mbNo} : TMsgDlgButtons{mbOK};
      EXPECT_TRUE(box.buttons == expected);
    }
    if (c.notice != nullptr) {
      EXPECT_EQ(Notices(), std::vector<std::string>{std::string("New version available|") +
                                                    kAvailableNotice + "|" + c.notice});
      EXPECT_EQ(NoticeCalls(), 1u);
    } else {
      EXPECT_TRUE(Notices().empty());
      // Yes while signed out: the notice to sign in first, nothing else.
      const std::size_t others = c.questionYes ? 1u : 0u;
      EXPECT_EQ(NoticeCalls(), others);
      ASSERT_EQ(hints->items.size(), others);
      if (c.questionYes) {
        EXPECT_EQ(hints->items[0]->Msg, "Log in to update the program");
        EXPECT_EQ(hints->items[0]->HintType(), htInfo);
      }
    }
    EXPECT_EQ(desktop->Update.Status, c.status);
    if (c.status == U::usAvailable) {
      EXPECT_EQ(desktop->Update.Version, TMyProc::StrToVersion(*c.version, true));
      EXPECT_NE(Ini().find("status=1"), std::string::npos) << Ini();
      EXPECT_NE(Ini().find("version=" +
                           TMyProc::VersionToStr(desktop->Update.Version, true, true, false)),
                std::string::npos)
          << Ini();
    }
    EXPECT_EQ(CountOf(LogUpToNow(), "URL field is empty") - loggedDownloads,
              c.downloadStarted ? 1 : 0);
    EXPECT_EQ(gThreadCount.GetProgramUpdate.load(), 0);
  }
  // The browser method's No opened nothing.
  EXPECT_TRUE(opener.Calls().empty());
}

TEST_F(UpdateCheckTest, TheCheckLogsBothVersionsAndAFailedCallIsLoggedWithItsClass) {
  OfferVersion("4.2.0.0");
  RunCheck(true, false);
  Service().ScriptFault("getToolVersion", "http500", 10);
  RunCheck(true, false);
  const auto log = LogUpToNow();
  EXPECT_EQ(CountOf(log, "Current version: 4.0.12.0"), 2);
  EXPECT_EQ(CountOf(log, "Update version: 4.2.0.0"), 1);
  EXPECT_EQ(CountOf(log, "TCheckUpdateThread.Execute"), 2) << "the answer, then the failure";
}

// The browser method opens only a web page the service named.
TEST_F(UpdateCheckTest, TheBrowserMethodsYesOpensItsPageOnlyWhenItIsAWebAddress) {
  OfferVersion("4.1.0.0");
  desktop->Update.oldUpdate = true;
  for (const char* link :
       {"file:///etc/passwd", "javascript:alert(1)", "https://get.example.com/d"}) {
    desktop->Update.link = link;
    dialogs.Answer(mrYes);
    RunCheck(true, false);
  }
  WaitForShellThreads(std::chrono::seconds(10));
  ASSERT_EQ(opener.WaitForCalls(1).size(), 1u);
  EXPECT_EQ(opener.Calls()[0].back(), "https://get.example.com/d");
  EXPECT_EQ(desktop->Update.Status, U::usNone) << "the browser method records nothing";
}

// A silent check that finds the version already recorded stays quiet while
// showMessage is off; a newer one replaces an older installer still recorded
// as available or downloading. Only a plain name in the temporary folder is
// deleted.
TEST_F(UpdateCheckTest, ARecordedVersionIsQuietAndANewerOneRemovesTheOlderInstaller) {
  OfferVersion("4.1.0.0");
  desktop->Update.Status = U::usDownloading;
  desktop->Update.Version = {4, 1, 0, 0};
  desktop->Update.showMessage = false;
  desktop->Update.directory = desktop->Path.tempDir;
  desktop->Update.name = "Vexil_Update.exe";
  const std::string installer = Installer();
  RunCheck(true, false);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(desktop->Update.Status, U::usDownloading) << "nothing changed";
  EXPECT_TRUE(fs::exists(installer));

  OfferVersion("4.2.0.0");
  RunCheck(true, false);
  EXPECT_FALSE(fs::exists(installer));
  EXPECT_EQ(desktop->Update.Status, U::usAvailable);
  EXPECT_EQ(desktop->Update.Version, (TProgramVersion{4, 2, 0, 0}));
  EXPECT_EQ(Notices().size(), 1u);

  // A record that points outside the temporary folder deletes nothing.
  const std::string outside = sandbox.WriteFile("elsewhere/important.txt", "keep").string();
  desktop->Update.directory = fs::path(outside).parent_path().string();
  desktop->Update.name = "important.txt";
  OfferVersion("4.3.0.0");
  RunCheck(true, false);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(desktop->Update.Version, (TProgramVersion{4, 3, 0, 0}));
  EXPECT_EQ(CountOf(LogUpToNow(), "Not in the temporary folder, left: " + outside), 1);
}

// While a downloaded installer lies on disk no version is asked; the
// 24-hour check starts all the same.
TEST_F(UpdateCheckTest, ADownloadedInstallerOnDiskAsksNothingButTheRegularCheckRestarts) {
  clock.SetMode(FakeClock::Mode::Manual);
  desktop->FLoggedIn = true;
  desktop->Update.Status = U::usDownloaded;
  desktop->Update.directory = desktop->Path.tempDir;
  desktop->Update.name = "Vexil_Update.exe";
  Installer();
  const std::size_t asked = Calls("getToolVersion");
  TUpdateProc::Check(nullptr, true, false);
  EXPECT_EQ(gThreadCount.CheckUpdate.load(), 0);
  EXPECT_TRUE(clock.WaitForSleepers(1)) << "the 24-hour check waits";
  EXPECT_EQ(desktop->Update.UpdateRegularThreadCount.load(), 1);
  EXPECT_EQ(Calls("getToolVersion"), asked);
  desktop->FLoggedIn = false;
  clock.Advance(std::chrono::milliseconds(kRegularCheckStepMs));
  AwaitUpdateThreads();
}

// The per-account flags of the update notices, in the real registry: a
// notice hidden with its box ticked sets its flag, and a notice whose flag
// is set is not queued again; a notice without a key sets nothing.
TEST_F(UpdateCheckTest, ANoticeHiddenWithItsBoxTickedIsNotQueuedAgain) {
  TMainController main{{}};  // installs the queue's view and hide handlers
  OfferVersion("4.1.0.0");
  RunCheck(true, false);
  ASSERT_EQ(hints->items.size(), 1u);
  auto* notice = dynamic_cast<TUpdateHintItem*>(hints->items[0].get());
  ASSERT_NE(notice, nullptr);
  notice->View();
  notice->Hide();  // closed without the box: asked again next time
  EXPECT_FALSE(desktop->Registry->GetUserFlag("4012"));
  RunCheck(true, false);
  ASSERT_EQ(hints->items.size(), 2u);
  auto* again = dynamic_cast<TUpdateHintItem*>(hints->items[1].get());
  again->DontAskFlag = true;
  again->View();
  again->Hide();
  loop.Pump();
  EXPECT_TRUE(desktop->Registry->GetUserFlag("4012"));
  NoticeCalls();
  RunCheck(true, false);
  EXPECT_EQ(hints->items.size(), 2u) << "the third notice was refused";
  EXPECT_EQ(NoticeCalls(), 0u) << "and the notices were not called for";

  // A user-started check ignores the earlier answer: its question comes.
  dialogs.Answer(mrNo);
  RunCheck(false, true);
  EXPECT_EQ(dialogs.Count(), 1u);
}

// An interactive check whose question was answered "don't ask" for this
// account asks no more; a user-started check asks all the same.
TEST_F(UpdateCheckTest, TheQuestionsDontAskAnswerHoldsUntilTheUserAsksHimself) {
  OfferVersion("4.1.0.0");
  dialogs.Answer(mrNo, true);
  RunCheck(false, false);
  EXPECT_TRUE(desktop->Registry->GetUserFlag(kQuestionId));
  RunCheck(false, false);
  EXPECT_EQ(dialogs.Count(), 1u) << "skipped";
  dialogs.Answer(mrNo);
  RunCheck(false, true);
  ASSERT_EQ(dialogs.Count(), 2u);
  EXPECT_FALSE(dialogs.Last().showDontAsk);
}

// The sign-in's handling of the stored state.
TEST_F(UpdateCheckTest, ASignInForgetsAPendingUpdateAndRemovesALeftoverInstaller) {
  struct Case {
    U status;
    const char* directory;  // "temp", "elsewhere" or ""
    const char* name;
    U after;
    bool leftoverGone, recordedGone;
  };
  const Case cases[] = {
      {U::usNone, "", "", U::usNone, true, false},
      {U::usUpdated, "temp", "Vexil_Update.exe", U::usNone, true, true},
      {U::usUpdated, "temp", "gone.exe", U::usNone, true, false},
      {U::usAvailable, "temp", "Vexil_Update.exe", U::usNone, false, false},
      {U::usDownloading, "temp", "Vexil_Update.exe", U::usNone, false, false},
      {U::usUpdated, "elsewhere", "setup.run", U::usNone, false, false},
  };
  const std::string elsewhere = sandbox.Dir("elsewhere").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.status)) + " " + c.directory + "/" + c.name);
    const std::string leftover = Installer();
    sandbox.WriteFile("home/.local/share/Vexil/temp/Vexil_Update.exe.sig", "sig");
    const std::string kept = sandbox.WriteFile("elsewhere/setup.run", "keep").string();
    const std::string folder = std::string(c.directory) == "temp"        ? desktop->Path.tempDir
                               : std::string(c.directory) == "elsewhere" ? elsewhere
                                                                         : "";
    desktop->Update.Status = c.status;
    desktop->Update.id = 5;
    desktop->Update.directory = folder;
    desktop->Update.name = c.name;
    TUpdateProc::HandleStatus();
    EXPECT_EQ(desktop->Update.Status, c.after);
    EXPECT_EQ(desktop->Update.id, 0);
    EXPECT_EQ(!fs::exists(leftover), c.leftoverGone);
    EXPECT_EQ(!fs::exists(leftover + ".sig"), c.leftoverGone);
    EXPECT_TRUE(fs::exists(kept)) << "nothing outside the temporary folder goes";
    EXPECT_NE(Ini().find("status=0"), std::string::npos) << Ini();
  }
}

// The main controller's start-up handling of the stored state.
TEST_F(UpdateCheckTest, TheStartForgetsAPendingUpdateAndRemovesAnInstalledOnesFile) {
  TMainController main{{}};
  struct Case {
    U status;
    bool installerInTemp;
    U after;
    bool fileGone;
  };
  const Case cases[] = {
      {U::usNone, true, U::usNone, false},
      {U::usAvailable, true, U::usNone, false},
      {U::usDownloading, true, U::usNone, false},
      {U::usUpdated, true, U::usNone, true},
      {U::usUpdated, false, U::usNone, false},
      {U::usDownloaded, true, U::usDownloaded, false},  // not to install at this start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    const std::string file = c.installerInTemp
                                 ? Installer("setup.run")
                                 : sandbox.WriteFile("elsewhere/setup.run", "x").string();
    desktop->Update.Status = c.status;
    desktop->Update.updateOnStart = false;
    desktop->Update.directory = fs::path(file).parent_path().string();
    desktop->Update.name = "setup.run";
    main.HandleUpdateStatus();
    EXPECT_EQ(desktop->Update.Status, c.after);
    EXPECT_EQ(!fs::exists(file), c.fileGone);
    EXPECT_FALSE(main.Terminated());
  }
  EXPECT_EQ(dialogs.Count(), 0u);
}

// The main window's check-for-updates command by the update's state.
TEST_F(UpdateCheckTest, CheckForUpdatesSaysADownloadRunsAndOtherwiseAsksTheService) {
  TMainController main{{}};
  OfferVersion("4.0.12.0");
  desktop->Update.Status = U::usDownloading;
  dialogs.Answer(mrOk);
  const std::size_t asked = Calls("getToolVersion");
  main.OnCheckForUpdatesClick();
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().text, "New versions of Vexil is currently downloading");
  EXPECT_EQ(dialogs.Last().caption, "Vexil");
  EXPECT_EQ(Calls("getToolVersion"), asked);

  desktop->Update.Status = U::usNone;
  dialogs.Answer(mrOk);
  main.OnCheckForUpdatesClick();
  ASSERT_TRUE(Eventually([&] {
    loop.Pump();
    return dialogs.Count() == 2u;
  }));
  EXPECT_EQ(dialogs.Last().text, kUnavailable) << "every answer is shown";
  AwaitUpdateThreads();
}

// The 24-hour check on the fake clock.
class RegularCheckTest : public UpdateCheckTest {
 protected:
  RegularCheckTest() {
    clock.SetMode(FakeClock::Mode::Manual);
    desktop->FLoggedIn = true;
  }
  // Once the check waits again, `d` of its wait passes.
  ::testing::AssertionResult Pass(std::chrono::milliseconds d) {
    if (!clock.WaitForSleepers(1)) return ::testing::AssertionFailure() << "nobody waits";
    const std::size_t slept = clock.Sleeps().size();
    clock.Advance(d);
    // Woken: it slept again or ended.
    return Eventually(
        [&] { return clock.Sleeps().size() > slept || gThreadCount.UpdateRegular.load() == 0; });
  }
  ::testing::AssertionResult PassADay() { return Pass(std::chrono::milliseconds(kRegularCheckMs)); }
};

TEST_F(RegularCheckTest, ADayLaterANewerVersionQueuesTheNoticeWithoutTouchingTheRecord) {
  OfferVersion("4.1.0.0");
  TUpdateProc::StartRegularCheck();
  ASSERT_TRUE(clock.WaitForSleepers(1));
  EXPECT_EQ(clock.Sleeps().back(), std::chrono::milliseconds(kRegularCheckStepMs));
  const std::size_t asked = Calls("getToolVersion");
  ASSERT_TRUE(Pass(std::chrono::milliseconds(kRegularCheckMs - kRegularCheckStepMs)));
  EXPECT_EQ(Calls("getToolVersion"), asked) << "not before the day is over";
  ASSERT_TRUE(Pass(std::chrono::milliseconds(kRegularCheckStepMs)));
  ASSERT_TRUE(Eventually([&] { return !hints->items.empty(); }));
  EXPECT_EQ(Notices(), std::vector<std::string>{std::string("New version available|") +
                                                kAvailableNotice + "|4012"});
  EXPECT_TRUE(Eventually([&] { return NoticeCalls() == 1u; }));
  EXPECT_EQ(desktop->Update.Status, U::usNone);
  EXPECT_FALSE(fs::exists(fs::path(desktop->Path.userDir) / "sync.ini")) << "nothing saved";
  // And again the next day.
  ASSERT_TRUE(PassADay());
  EXPECT_TRUE(Eventually([&] { return hints->items.size() == 2u; }));
}

TEST_F(RegularCheckTest, ARestartReplacesTheThreadWhoseEndLeavesTheNewerReferenceAlone) {
  TUpdateProc::StartRegularCheck();
  ASSERT_TRUE(clock.WaitForSleepers(1));
  const auto first = desktop->Update.UpdateRegularThread;
  TUpdateProc::StartRegularCheck();
  const auto second = desktop->Update.UpdateRegularThread;
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->Terminated());
  // The first sees it within a step.
  clock.Advance(std::chrono::milliseconds(kRegularCheckStepMs));
  ASSERT_TRUE(Eventually([&] {
    loop.Pump();
    return desktop->Update.UpdateRegularThreadCount.load() == 1;
  }));
  EXPECT_EQ(desktop->Update.UpdateRegularThread, second) << "the first's end left it";
  EXPECT_FALSE(second->Terminated());

  // Signing out ends the last one within one step, which clears the reference.
  desktop->FLoggedIn = false;
  clock.Advance(std::chrono::milliseconds(kRegularCheckStepMs));
  AwaitUpdateThreads();
  EXPECT_EQ(desktop->Update.UpdateRegularThread, nullptr);
}

TEST_F(RegularCheckTest, AFailedCallEndsTheCheckAndTheNextStartMakesANewOne) {
  Service().ScriptFault("getToolVersion", "http500", 10);
  TUpdateProc::StartRegularCheck();
  ASSERT_TRUE(PassADay());
  clock.SetMode(FakeClock::Mode::Auto);  // the call's own retries pass at once
  AwaitUpdateThreads();
  clock.SetMode(FakeClock::Mode::Manual);
  EXPECT_EQ(CountOf(LogUpToNow(), "TUpdateRegularThread.Execute"), 1);
  EXPECT_EQ(desktop->Update.UpdateRegularThread, nullptr);
  Service().ClearFaults();
  OfferVersion("4.1.0.0");
  TUpdateProc::StartRegularCheck();
  ASSERT_TRUE(PassADay());
  EXPECT_TRUE(Eventually([&] { return hints->items.size() == 1u; }));
}

TEST_F(RegularCheckTest, ACriticalUpdateADayLaterStartsTheDownloadInsteadOfANotice) {
  OfferVersion("4.1.0.0");
  desktop->Update.criticalUpdate = true;
  TUpdateProc::StartRegularCheck();
  ASSERT_TRUE(PassADay());
  EXPECT_FALSE(WaitForText("URL field is empty").empty()) << "the download's start";
  EXPECT_TRUE(hints->items.empty());
  EXPECT_EQ(desktop->Update.Status, U::usNone);
}

}  // namespace
}  // namespace vexil::test
