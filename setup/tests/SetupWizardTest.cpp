/*
 * Drives TSetupWizard through a fake form, fake pages and recording callbacks, so page order,
 * button states and closing are checked without a window. The wizard asks the callbacks, they pass
 * the question to the page, and the page's answer decides whether the wizard moves. The last two
 * tests leave the wizard aside and check the client's arguments and the callbacks in
 * TInstallerCallbacks. Language, folders, switches and failure text are reached through free
 * functions and shared by the whole process, so tests that change them may have to put them back.
 */
#include "setup/SetupWizard.h"

#include <map>

#include "setup/ClientStart.h"
#include "setup/InstallScript.h"
#include "setup/InstallThreads.h"
#include "setup/InstallerCallbacks.h"
#include "setup/SetupCommandLine.h"
#include "setup/SetupPages.h"
#include "setup/SetupRegistry.h"
#include "setup/tests/SetupTestSupport.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::setup::test {
namespace {

// Answers from two flags: with `before` false the page is passed over, with `after` false it
// refuses to be left.
struct TFakePage : ISetupPage {
  bool OnBeforePage(TInstallPage, bool) override { return before; }
  bool OnAfterPage(TInstallPage, bool) override {
    // Counted before the answer is given, so a refused leave shows up too.
    ++afterCalls;
    return after;
  }
  bool before = true;
  bool after = true;
  int afterCalls = 0;
};

// Stands in for the window and keeps what the wizard last told it. SetButtons and Buttons share
// one field, so the wizard reads back exactly what it set.
struct TFakeForm : ISetupWizardForm {
  ISetupPage* Page(TInstallPage type) override {
    auto found = pages.find(type);
    // A type without an entry gives null, as TFormMain::Page does.
    return found == pages.end() ? nullptr : found->second;
  }
  bool ActivatePage(TInstallPage type) override {
    shown.push_back(type);
    return true;
  }
  void SetButtons(const TWizardButtons& b) override { buttons = b; }
  TWizardButtons Buttons() const override { return buttons; }
  // Only counts. Unlike the real window's close() it does not lead to CloseQuery, so the tests
  // call that themselves.
  void CloseForm() override { ++closed; }
  void SetCaption(const std::string& c) override { caption = c; }
  void SetButtonCaptions(const std::string& p, const std::string& n, const std::string& i,
                         const std::string& f, const std::string& c) override {
    captions = {p, n, i, f, c};
  }
  // Not owned: the pointers lead to members of the fixture.
  std::map<TInstallPage, ISetupPage*> pages;
  std::vector<TInstallPage> shown;
  TWizardButtons buttons;
  int closed = 0;
  std::string caption;
  std::vector<std::string> captions;
};

// The callbacks as the wizard sees them: each call recorded.
struct TRecordingCallbacks : ISetupCallbacks {
  bool BeforePage(ISetupPage* page, TInstallPage type, bool forward) override {
    // The type is written as its number, so the welcome page gives "before 0".
    calls.push_back("before " + std::to_string(static_cast<int>(type)));
    return page->OnBeforePage(type, forward);
  }
  bool AfterPage(ISetupPage* page, TInstallPage type, bool forward) override {
    calls.push_back("after " + std::to_string(static_cast<int>(type)));
    return page->OnAfterPage(type, forward);
  }
  // Leaves the third argument untouched and keeps the other two for the test to compare.
  bool Finish(const TRunResult& r, int f, bool&) override {
    run = r;
    flag = f;
    ++finished;
    return true;
  }
  bool Cancel() override {
    ++cancelled;
    return true;
  }
  std::vector<std::string> calls;
  TRunResult run;
  // Starts at a value no test expects, so a finish step that never ran cannot pass for one that
  // got flag 1.
  int flag = -2;
  int finished = 0;
  int cancelled = 0;
};

class SetupWizardTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    BuildInstallScript();
    // The wizard member is already constructed by now, with `form.pages` still empty; the pages
    // have to be in place before Show.
    form.pages = {{TInstallPage::ipWelcome, &welcome},
                  {TInstallPage::ipLocation, &location},
                  {TInstallPage::ipProgress, &progress}};
  }
  // The translation outlives a test, and the cancelled-language test expects to find none.
  void TearDown() override { SetTranslation(nullptr); }

  TFakeForm form;
  TFakePage welcome, location, progress;
  TRecordingCallbacks callbacks;
  // Declared after the form and the callbacks it is given, so it is made after them and destroyed
  // before them.
  TSetupWizard wizard{form, callbacks, true};
};

TEST_F(SetupWizardTest, ACancelledLanguageQuestionWritesNothing) {
  EXPECT_FALSE(wizard.Create([](TLang&) { return false; }, TLang::lEnglish));
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, "Software\\Vexil"));
  EXPECT_EQ(Translation(), nullptr);
}

// The question is offered English and answers German; the registry, the client switch and the
// captions must all follow the answer, not the offer.
TEST_F(SetupWizardTest, TheChosenLanguageIsWrittenAndGivesTheCaptions) {
  EXPECT_TRUE(wizard.Create(
      [](TLang& lang) {
        lang = TLang::lGerman;
        return true;
      },
      TLang::lEnglish));
  EXPECT_EQ(form.caption, "Vexil");
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "Install_Lang_Key"), "de");
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "MultiLanguage"), "True");
  EXPECT_EQ(ClientSwitches().lng, "-lngde");
  // An assertion, since the lines below index the vector. Its order is prev, next, install,
  // finish, cancel.
  ASSERT_EQ(form.captions.size(), 5u);
  EXPECT_EQ(form.captions[1], Texts().ButtonCaptions.Next + " >");
  EXPECT_EQ(form.captions[0], "< " + Texts().ButtonCaptions.Prev);
}

TEST_F(SetupWizardTest, TheInstallationGoesWelcomeLocationProgressAndClosesByTheWorkersMessage) {
  wizard.Show();
  EXPECT_EQ(callbacks.calls,
            std::vector<std::string>{"before 0"});  // no after-page on the first display
  EXPECT_EQ(form.buttons, (TWizardButtons{false, true, true, true, TWizardMainButton::Next}));
  wizard.NextClick();
  // Location is the last page before the work starts, so Install takes the place of Next here.
  EXPECT_EQ(form.buttons, (TWizardButtons{true, true, true, true, TWizardMainButton::Install}));
  wizard.NextClick();
  EXPECT_EQ(form.shown,
            (std::vector<TInstallPage>{TInstallPage::ipWelcome, TInstallPage::ipLocation,
                                       TInstallPage::ipProgress}));
  EXPECT_EQ(form.buttons, (TWizardButtons{true, false, false, false, TWizardMainButton::Finish}));
  // On the progress page the window does not close, and asks nothing.
  EXPECT_FALSE(wizard.CloseQuery());
  // 0x0592 then 0x0591: the flags are kept, the finish step gets them, the window closes.
  wizard.HandleMessage(WM_SETUP_SETRESULT, 0, 1 | (1 << 16));
  // The result has to arrive before this message, because the page change is what runs the finish
  // step with it. The lParam sent above is 0x10001, both halves 1; together with wParam 0 it makes
  // a run that is not ok but has noRestart and wasUpdate set.
  wizard.HandleMessage(WM_SETUP_CHANGEPAGE, 1, 1);
  EXPECT_EQ(callbacks.finished, 1);
  EXPECT_FALSE(callbacks.run.ok);  // a failed run reaches the finish step as failed
  EXPECT_TRUE(callbacks.run.noRestart);
  EXPECT_TRUE(callbacks.run.wasUpdate);
  EXPECT_EQ(callbacks.flag, 1);
  EXPECT_EQ(form.closed, 1);
  // After the finish step closing is allowed without a question.
  EXPECT_TRUE(wizard.CloseQuery());
}

TEST_F(SetupWizardTest, PrevOnTheLocationPageRunsItsChecksAndAnUpdateSkipsIt) {
  wizard.Show();
  wizard.NextClick();
  // A refusal keeps the wizard on the page even when going back, and the page is asked once per
  // click.
  location.after = false;
  wizard.PrevClick();
  EXPECT_EQ(wizard.CurrentPageIT(), TInstallPage::ipLocation);
  EXPECT_EQ(location.afterCalls, 1);
  location.after = true;
  wizard.PrevClick();
  EXPECT_EQ(wizard.CurrentPageIT(), TInstallPage::ipWelcome);

  // Set only now, so the first NextClick above still stopped at the location page. With an earlier
  // folder known, the wizard goes from welcome straight to progress and installs into that folder.
  Folders().prevInstallDir = Folders().progFiles + "Old Vexil/";
  wizard.NextClick();
  EXPECT_EQ(wizard.CurrentPageIT(), TInstallPage::ipProgress);
  EXPECT_EQ(Folders().installDir, Folders().progFiles + "Old Vexil/");
}

TEST_F(SetupWizardTest, ClosingBeforeTheProgressPageAsksFirst) {
  vexil::test::ScriptedDialogs dialogs;
  wizard.Show();
  // Answer 7 keeps the window open and answer 6 lets it close.
  dialogs.Answer(7);
  EXPECT_FALSE(wizard.CloseQuery());
  dialogs.Answer(6);
  EXPECT_TRUE(wizard.CloseQuery());
  // The count covers both questions, so just one of them reached Cancel.
  EXPECT_EQ(callbacks.cancelled, 1);
  EXPECT_EQ(dialogs.Last().text, Texts().DialogMessages.ConfirmCancel);
  EXPECT_EQ(dialogs.Last().buttons, (TMsgDlgButtons{mbYes, mbNo}));
  dialogs.Fail();
  EXPECT_TRUE(wizard.CloseQuery());  // a question that fails lets the window close
}

TEST_F(SetupWizardTest, APassedOverPageMovesOnInTheDirectionOfTravel) {
  wizard.Show();
  // Next from welcome asks the location page, gets false and goes on to progress instead of
  // stopping or turning back.
  location.before = false;
  wizard.NextClick();
  EXPECT_EQ(wizard.CurrentPageIT(), TInstallPage::ipProgress);
}

TEST_F(SetupWizardTest, TheClientStartsWithTheSwitchesOfItsRun) {
  // An update drops -install, -runOnStartup and the language; noRestart adds its switch ahead of
  // the language.
  const struct {
    bool update, noRestart;
    std::vector<std::string> args;
  } cases[] = {
      {false, false, {"-install", "-runOnStartup", "-lngru"}},
      {false, true, {"-install", "-runOnStartup", "-norestart", "-lngru"}},
      {true, false, {"-update"}},
      {true, true, {"-update", "-norestart"}},
  };
  SetLanguageOptions(true, TLang::lRussian, false);
  for (const auto& c : cases) EXPECT_EQ(ClientArguments(c.update, c.noRestart), c.args);
  // With the first argument false no language switch is passed on, although Russian is still
  // named.
  SetLanguageOptions(false, TLang::lRussian, true);
  EXPECT_EQ(ClientArguments(false, false), (std::vector<std::string>{"-install", "-runOnStartup"}));
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "CheckMediaSearch"), "True");

  // The elevated instance leaves the command for the first instance.
  ParseCommandLine({"/ADMIN", "/Stealth", "/uservar=\"/tmp/TempInst-AbC/var.dat\"", "other"});
  EXPECT_TRUE(SetupSwitches().admin && SetupSwitches().stealth && !SetupSwitches().silent);
  // The quotes around the value are taken off.
  EXPECT_EQ(SetupSwitches().userVar, "/tmp/TempInst-AbC/var.dat");
  SetLanguageOptions(true, TLang::lRussian, false);
  // The same run as the second row of the table, now joined with spaces into one registry value.
  EXPECT_TRUE(StartClient(false, true));
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd"),
            Folders().installDir + "Vexil");
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunParam"),
            "-install -runOnStartup -norestart -lngru");
  // The switches outlive the test, hence the empty command line at its end.
  ParseCommandLine({});
}

TEST_F(SetupWizardTest, TheLocationPageKeepsWhatTheUserTypedAndAFailedRunIsSaidSo) {
  // TFakePage has no folder, so the location step needs a page of its own kind.
  struct TLocation : ILocationPage {
    bool OnBeforePage(TInstallPage, bool) override { return true; }
    bool OnAfterPage(TInstallPage, bool) override { return true; }
    std::string Folder() const override { return folder; }
    void SetFolder(const std::string& f) override { folder = f; }
    std::string folder;
  } page;
  TInstallerCallbacks installer([] { return WindowHandle{0}; }, [] {});
  EXPECT_TRUE(installer.BeforePage(&page, TInstallPage::ipLocation, true));
  EXPECT_EQ(page.folder, Folders().installDir);
  page.folder = "/srv/apps/Vexil";
  EXPECT_TRUE(installer.AfterPage(&page, TInstallPage::ipLocation, true));
  // The stored folder ends in a slash that the user did not type; coming back to the page shows
  // the text as typed.
  EXPECT_EQ(Folders().installDir, "/srv/apps/Vexil/");
  EXPECT_TRUE(installer.BeforePage(&page, TInstallPage::ipLocation, false));
  EXPECT_EQ(page.folder, "/srv/apps/Vexil");

  vexil::test::ScriptedDialogs dialogs;
  dialogs.Answer(1);
  bool reboot = false;
  // The box names the step at which the run failed.
  SetInstallFailure("Copying file: Vexil - failed");
  EXPECT_FALSE(installer.Finish({false, true, false}, 0, reboot));
  // The failure text is shared, so it is cleared once the box has been shown.
  SetInstallFailure({});
  EXPECT_EQ(dialogs.Last().caption, "Error");
  EXPECT_EQ(dialogs.Last().text,
            Texts().DialogMessages.ErrorWithProcess + "\n\nCopying file: Vexil - failed");
  // A failed run leaves no command for starting the client.
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd"), "");
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, "Software\\Vexil"));  // no ping made a guid either
}

}  // namespace
}  // namespace vexil::setup::test
