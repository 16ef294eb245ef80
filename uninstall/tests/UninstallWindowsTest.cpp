// The uninstaller's wizard under the offscreen platform over its real
// callbacks: the installed language, its texts and pictures, its cancel
// question, and a run that ends with the survey page.
#include <QTest>

#include <filesystem>

#include "app/forms/QtMessageLoop.h"
#include "setup/InstallScript.h"
#include "setup/InstallThreads.h"
#include "setup/SetupPages.h"
#include "setup/SetupRegistry.h"
#include "setup/tests/PagePictures.h"
#include "setup/tests/SetupTestSupport.h"
#include "setup/tests/WizardEnd.h"
#include "setup/windows/FormMain.h"
#include "setup/windows/SetupPageForms.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "uninstall/UninstallProgram.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::GrabState;
using vexil::test::SaveScreen;

// Prepares the same global state as the program's main (synchronizer, empty version, uninstall
// script), then lets each test build a real wizard over the sandbox. The version and the
// translation are shared by the process, so TearDown puts them back.
class UninstallWindowsTest : public SetupTest {
 protected:
  static void SetUpTestSuite() { vexil::test::EnsureQtApplication(); }
  void SetUp() override {
    SetupTest::SetUp();
    // A loopback address keeps the ping and the survey page off the network, and it is the base of
    // the survey address the first test expects.
    setenv("VEXIL_STATS_SITE", "http://127.0.0.1:9", 1);
    InstallSetupSynchronizer();
    SetAppVersion("");
    BuildInstallScript(true);
    // Stands for the installed program: a real file in the product's folder, so that the
    // self-removal has something to delete and the test can look for it afterwards.
    self = sandbox.WriteFile("root/opt/Vexil/Uninstall", "the uninstaller");
  }
  void TearDown() override {
    SetTranslation(nullptr);
    // SetUp emptied the version; later tests in this process expect the program's own.
    SetAppVersion(kAppVersion);
    unsetenv("VEXIL_STATS_SITE");
  }
  // The same callbacks as in the program, except that quitting does nothing: ending the process
  // here would end the whole test run.
  std::unique_ptr<TFormMain> MakeWizard() {
    return std::make_unique<TFormMain>(false, [this](TFormMain& window) {
      return std::make_unique<TUninstallerCallbacks>([&window] { return window.Handle(); }, [] {},
                                                     self.string());
    });
  }

  TQtMessageLoop loop;
  vexil::test::ScriptedDialogs dialogs;
  // Built from the sandbox of the base fixture, which exists before the members declared here.
  vexil::test::RecordingOpener opener{sandbox};
  fs::path self;
};

TEST_F(UninstallWindowsTest, TheWizardSpeaksTheInstalledLanguageAndRemovesTheProduct) {
  // Written before the wizard is made, because GetInstalledLang reads it when Create is called.
  RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "Install_Lang_Key", "ru");
  auto wizard = MakeWizard();
  ASSERT_TRUE(wizard->Create(nullptr, GetInstalledLang()));
  EXPECT_EQ(Texts().Lang(), TLang::lRussian);
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "MultiLanguage"), "True");
  wizard->ShowWizard();
  auto* welcome = dynamic_cast<TFormDefWelcome*>(wizard->Page(TInstallPage::ipWelcome));
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->LabelTitle->text().toStdString(), Texts().WelcomePageTranslation.LabelTitleUN);
  EXPECT_TRUE(welcome->LabelTerms->isHidden());
  EXPECT_TRUE(welcome->LabelPolicy->isHidden());
  // The welcome page leads straight to the progress page: its button is "Uninstall".
  EXPECT_TRUE(wizard->ButtonInstall->isVisible());
  EXPECT_EQ(wizard->ButtonInstall->text().toStdString(), Texts().ButtonCaptions.Uninstall);
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", GrabState("uninstall-welcome")));
  // With the answer 7 to the cancel question close() is refused, so the wizard stays open and the
  // test can go on to the uninstallation.
  dialogs.Answer(7);
  EXPECT_FALSE(wizard->close());
  EXPECT_EQ(dialogs.Last().text, Texts().DialogMessages.ConfirmCancelUN);

  // This click leads from the welcome page to the progress page, where the uninstallation runs
  // until the wizard closes by itself.
  QTest::mouseClick(wizard->ButtonInstall, Qt::LeftButton);
  auto* progress = dynamic_cast<TFormDefProgress*>(wizard->Page(TInstallPage::ipProgress));
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->LabelProgressInstall->text().toStdString(),
            Texts().ProgressPageTranslation.LabelProgressUnInstall);
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", GrabState("uninstall-progress")));
  // The later checks look at what the finished run left behind, so the test stops here if the
  // wizard is still open after 60 seconds.
  ASSERT_TRUE(ClosesItself(*wizard, std::chrono::seconds(60)));
  EXPECT_EQ(opener.WaitForCalls(1),
            (std::vector<std::vector<std::string>>{{"http://127.0.0.1:9/uninstall.jsp"}}));
  EXPECT_FALSE(fs::exists(self)) << "the uninstaller removed itself";
  // The folder held nothing but the uninstaller, so it goes too once the file is deleted.
  EXPECT_FALSE(fs::exists(self.parent_path()));
}

// The uninstaller's pages on a desktop whose font is one point larger, in
// the installed language (Russian, whose texts run longer than English):
// each grabbed with every text whole.
class UninstallWindowsLargerFontTest : public vexil::test::TLargerFontTest<UninstallWindowsTest> {};

// Follows the same way through the wizard as the first test. The grabs have names of their own
// through LargerState, so they do not replace those taken at the default font.
TEST_F(UninstallWindowsLargerFontTest, EachPageShowsEveryTextWhole) {
  RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "Install_Lang_Key", "ru");
  auto wizard = MakeWizard();
  ASSERT_TRUE(wizard->Create(nullptr, GetInstalledLang()));
  wizard->ShowWizard();
  EXPECT_TRUE(InLargerFont(*wizard->ButtonInstall));
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", LargerState("uninstall-welcome")));
  QTest::mouseClick(wizard->ButtonInstall, Qt::LeftButton);
  // Stops the test if the click did not change the page; otherwise the next grab would show the
  // welcome page under the progress page's name.
  ASSERT_EQ(wizard->Wizard().CurrentPageIT(), TInstallPage::ipProgress);
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", LargerState("uninstall-progress")));
  ASSERT_TRUE(ClosesItself(*wizard, std::chrono::seconds(60)));
  EXPECT_EQ(opener.WaitForCalls(1).size(), 1u) << "the survey page";
}

TEST_F(UninstallWindowsTest, ItsPagesShowTheUninstallersOwnPictures) {
  // No wizard is created here to choose a language, so the test sets the translation itself before
  // it makes the pages. TearDown clears it.
  SetTranslation(CreateTranslation(TLang::lEnglish));
  // Declared before the pages on purpose: they are destroyed first and leave their parent, so the
  // parent does not try to delete objects that live on the stack.
  QWidget sheet;
  TFormDefWelcome welcome(&sheet, true);
  TFormDefProgress progress(&sheet, true);
  EXPECT_TRUE(ShowsPicture(welcome, *welcome.ImageWelcomeLeft));
  EXPECT_TRUE(ShowsPicture(progress, *progress.ImageProgressTop));
  EXPECT_TRUE(SaveScreen(welcome, "TFormDefWelcome", GrabState("uninstaller-picture")));
  EXPECT_TRUE(SaveScreen(progress, "TFormDefProgress", GrabState("uninstaller-picture")));
  // The installer's pictures are not the uninstaller's: its pages keep
  // their colour fields here.
  TFormDefWelcome installers(&sheet, false);
  EXPECT_TRUE(installers.ImageWelcomeLeft->pixmap().isNull());
}

}  // namespace
}  // namespace vexil::setup::test
