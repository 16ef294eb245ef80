// The setup's windows under the offscreen platform, over the real wizard
// logic and the installer's callbacks: the language question, the three
// pages and a whole installation from the language to the wizard's close.
#include <QBuffer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <sstream>

#include "app/forms/QtMessageLoop.h"
#include "setup/ClientStart.h"
#include "setup/DesktopOpenerCheck.h"
#include "setup/InstallActions.h"
#include "setup/InstallScript.h"
#include "setup/InstallThreads.h"
#include "setup/InstallerCallbacks.h"
#include "setup/SetupCommandLine.h"
#include "setup/SetupExit.h"
#include "setup/SetupPages.h"
#include "setup/SetupRegistry.h"
#include "setup/SetupStartup.h"
#include "setup/tests/PagePictures.h"
#include "setup/tests/SetupTestSupport.h"
#include "setup/tests/WizardEnd.h"
#include "setup/windows/FormLang.h"
#include "setup/windows/FormMain.h"
#include "setup/windows/FormProcessing.h"
#include "setup/windows/SetupPageForms.h"
#include "setup/windows/SetupPicture.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::GrabState;
using vexil::test::SaveScreen;

// Adds the process-wide state that the installer's windows read to the base's sandbox and folders.
// The tests steer the windows from outside: a hook works the language dialog, a probe gives the
// free space and scripted answers close the message boxes.
class SetupWindowsTest : public SetupTest {
 protected:
  static void SetUpTestSuite() { vexil::test::EnsureQtApplication(); }
  // The base goes first, since it fills the folder globals from the sandbox before the installer's
  // own tables are built.
  void SetUp() override {
    SetupTest::SetUp();
    setenv("VEXIL_STATS_SITE", "http://127.0.0.1:9", 1);  // a ping that goes nowhere
    InstallSetupSynchronizer();
    BuildInstallScript();
    LoadLanguageNames(true);
    ParseCommandLine({"/stealth"});  // the client's command is stored, not started
  }
  // Hooks, probe, command line and translation are not members of the fixture, so they would reach
  // into the next test. A hook may also hold this fixture's pointer. The folder globals are left
  // to the base's destructor.
  void TearDown() override {
    SetLanguageDialogHook(nullptr);
    SetFreeSpaceProbe(nullptr);
    ParseCommandLine({});
    SetTranslation(nullptr);
    unsetenv("VEXIL_STATS_SITE");
  }
  // The wizard calls the factory with itself, and the callbacks fetch its handle through the
  // lambda each time they want it rather than keeping a copy. A non-null quit must outlive the
  // wizard, because the lambda keeps the pointer; with null the quit request is dropped.
  std::unique_ptr<TFormMain> MakeWizard(bool* quit = nullptr) {
    return std::make_unique<TFormMain>(true, [quit](TFormMain& window) {
      return std::make_unique<TInstallerCallbacks>([&window] { return window.Handle(); },
                                                   [quit] {
                                                     if (quit) *quit = true;
                                                   });
    });
  }
  // Handed to Create as the language question. Tests that want no question pass nullptr in its
  // place.
  static bool Ask(TLang& lang) { return SelectLanguage("Vexil", "Select language:", lang); }

  TQtMessageLoop loop;
  vexil::test::ScriptedDialogs dialogs;
};

TEST_F(SetupWindowsTest, ACancelledLanguageQuestionShowsNoWizardAndWritesNothing) {
  // The hook plays the user: it gets the open form, and its click ends the dialog. Entry 1 shows
  // that the list gives a language by its own name, not its English one.
  SetLanguageDialogHook([](TFormLang& form) {
    EXPECT_EQ(form.CB_Lang->count(), 16);
    EXPECT_EQ(form.CB_Lang->currentText(), "English");
    EXPECT_EQ(form.CB_Lang->itemText(1), "Русский");
    EXPECT_TRUE(SaveScreen(form, "TFormLang", GrabState("question")));
    form.ButtonCancel->click();
  });
  auto wizard = MakeWizard();
  EXPECT_FALSE(wizard->Create(Ask, TLang::lEnglish));
  EXPECT_FALSE(wizard->isVisible());
  // Create stores the language under this key when the question is confirmed, so a missing key
  // shows that the cancel came before any write.
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, "Software\\Vexil"));
}

TEST_F(SetupWindowsTest, EnterInTheLanguageListConfirmsIt) {
  SetLanguageDialogHook([](TFormLang& form) {
    // The list's order is the order of TLang, so an enum value serves as the index. Reordering one
    // without the other would select a wrong language.
    form.CB_Lang->setCurrentIndex(static_cast<int>(TLang::lGerman));
    QTest::keyClick(form.CB_Lang, Qt::Key_Return);
  });
  // Starts on a language other than the one picked, so that German can only have come from the
  // dialog.
  TLang lang = TLang::lEnglish;
  EXPECT_TRUE(SelectLanguage("Vexil", "Select language:", lang));
  EXPECT_EQ(lang, TLang::lGerman);
}

TEST_F(SetupWindowsTest, AnInstallationFromTheLanguageToTheWizardsClose) {
  SetLanguageDialogHook([](TFormLang& form) {
    form.CB_Lang->setCurrentIndex(static_cast<int>(TLang::lGerman));
    form.ButtonOK->click();
  });
  auto wizard = MakeWizard();
  ASSERT_TRUE(wizard->Create(Ask, TLang::lEnglish));
  // Create has already stored the choice here, before a page is shown. The same "de" comes back at
  // the end of the test in the client's start parameters.
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "Install_Lang_Key"), "de");
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "MultiLanguage"), "True");
  EXPECT_EQ(wizard->windowTitle(), "Vexil");
  EXPECT_EQ(wizard->ButtonNext->text().toStdString(), Texts().ButtonCaptions.Next + " >");
  wizard->ShowWizard();
  EXPECT_TRUE(wizard->ButtonNext->isVisible());
  EXPECT_FALSE(wizard->ButtonPrev->isVisible());
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", GrabState("welcome")));

  // Closing on the welcome page asks; No keeps the wizard.
  dialogs.Answer(7);
  // close() returns false when the window refuses the close event, so the No answer is seen both
  // in the result and in the box's text.
  EXPECT_FALSE(wizard->close());
  EXPECT_EQ(dialogs.Last().text, Texts().DialogMessages.ConfirmCancel);

  QTest::mouseClick(wizard->ButtonNext, Qt::LeftButton);
  EXPECT_EQ(wizard->Wizard().CurrentPageIT(), TInstallPage::ipLocation);
  auto* location = dynamic_cast<TFormDefLocation*>(wizard->Page(TInstallPage::ipLocation));
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->Folder(), Folders().installDir);
  EXPECT_TRUE(wizard->ButtonInstall->isVisible());
  EXPECT_FALSE(wizard->ButtonNext->isVisible());
  // Install takes over the very place of Next. The two must not be visible together, which the
  // checks before this one make sure of.
  EXPECT_EQ(wizard->ButtonInstall->geometry(), wizard->ButtonNext->geometry());
  // The row keeps its gaps at the width of the longest caption: Prev stands
  // apart from Install, Install from Cancel, Cancel off the window's edge.
  const QRect prev = wizard->ButtonPrev->geometry();
  const QRect install = wizard->ButtonInstall->geometry();
  const QRect cancel = wizard->ButtonCancel->geometry();
  // QRect::right() is left + width - 1, hence the extra - 1 in these gaps. A button at 100 with
  // width 75 has right() 174; the next one at 180 leaves 180 - 174 - 1 = 5 pixels.
  EXPECT_GE(install.left() - prev.right() - 1, 5);
  EXPECT_GE(cancel.left() - install.right() - 1, 17);
  EXPECT_EQ(wizard->width() - cancel.right() - 1, 12);
  // The size hint follows the caption, here a German one, so a button narrower than its hint would
  // cut the text.
  EXPECT_GE(prev.width(), wizard->ButtonPrev->sizeHint().width());
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", GrabState("location")));
  // An empty field disables Install; exactly 50 MiB free is too little.
  location->SetFolder("");
  EXPECT_FALSE(wizard->ButtonInstall->isEnabled());
  location->SetFolder(Folders().installDir);
  EXPECT_TRUE(wizard->ButtonInstall->isEnabled());
  // 52428800 is 50 * 1024 * 1024. The probe ignores the path, so the answer does not depend on the
  // disk the test runs on.
  SetFreeSpaceProbe([](const std::string&) { return std::int64_t{52428800}; });
  // The answer has to be queued before the click, because the box opens and is answered while the
  // click is still being handled.
  dialogs.Answer(1);
  QTest::mouseClick(wizard->ButtonPrev, Qt::LeftButton);  // Prev runs the checks too
  EXPECT_EQ(wizard->Wizard().CurrentPageIT(), TInstallPage::ipLocation);
  EXPECT_EQ(dialogs.Last().text, Texts().DialogMessages.NoSpace);
  // Without this the fixed figure would stay in force and the Install click below would be refused
  // in the same way.
  SetFreeSpaceProbe(nullptr);

  QTest::mouseClick(wizard->ButtonInstall, Qt::LeftButton);
  EXPECT_EQ(wizard->Wizard().CurrentPageIT(), TInstallPage::ipProgress);
  // While the worker runs there is no way back or out: Cancel and Prev are off, and Finish is
  // shown but not yet usable.
  EXPECT_FALSE(wizard->ButtonCancel->isEnabled());
  EXPECT_FALSE(wizard->ButtonPrev->isEnabled());
  EXPECT_FALSE(wizard->ButtonFinish->isEnabled());
  EXPECT_TRUE(wizard->ButtonFinish->isVisible());
  auto* progress = dynamic_cast<TFormDefProgress*>(wizard->Page(TInstallPage::ipProgress));
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->LabelProgressDownload->isHidden());
  // The bar's range is the number of install actions, so it advances by actions and not by bytes.
  // An action added to the list moves this maximum with it.
  EXPECT_EQ(progress->PB_Install->maximum(), InstallActionList().Count());
  // Opening the details works one way: the button is disabled afterwards and the memo stays open.
  progress->DetailsClick();
  EXPECT_FALSE(progress->ButtonDetails->isEnabled());
  EXPECT_FALSE(wizard->close());  // nothing asked on the progress page
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", GrabState("progress")));

  // The worker's 0x0592 and 0x0591 finish the wizard; it closes itself.
  ASSERT_TRUE(ClosesItself(*wizard, std::chrono::seconds(90)));
  EXPECT_TRUE(wizard->Wizard().ResultOk());
  EXPECT_TRUE(fs::is_regular_file(Folders().installDir + "Vexil"));
  // The stored command is what "/stealth" leaves behind instead of a started client. It names the
  // file just installed, and its parameters end in the language chosen at the start: "-lng"
  // followed by "de".
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd"),
            Folders().installDir + "Vexil");
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunParam"),
            "-install -runOnStartup -lngde");
  EXPECT_NE(progress->MemoDetails->toPlainText().indexOf("Vexil"), -1);
}

// The setup's windows on a desktop whose font is one point larger: the
// language question, each page of an installation and the silent update's
// notice, each grabbed with every text whole.
class SetupWindowsLargerFontTest : public vexil::test::TLargerFontTest<SetupWindowsTest> {};

TEST_F(SetupWindowsLargerFontTest, EachWindowShowsEveryTextWhole) {
  // Captures this for the fixture's font helpers, which is valid as long as TearDown removes the
  // hook before the fixture goes.
  SetLanguageDialogHook([this](TFormLang& form) {
    EXPECT_TRUE(InLargerFont(*form.LabelText));
    EXPECT_TRUE(SaveScreen(form, "TFormLang", LargerState("question")));
    // Confirms without touching the list, so the installation runs in the preselected language.
    form.ButtonOK->click();
  });
  auto wizard = MakeWizard();
  ASSERT_TRUE(wizard->Create(Ask, TLang::lEnglish));
  wizard->ShowWizard();
  EXPECT_TRUE(InLargerFont(*wizard->ButtonNext));
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", LargerState("welcome")));
  QTest::mouseClick(wizard->ButtonNext, Qt::LeftButton);
  ASSERT_EQ(wizard->Wizard().CurrentPageIT(), TInstallPage::ipLocation);
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", LargerState("location")));
  QTest::mouseClick(wizard->ButtonInstall, Qt::LeftButton);
  // Stops here if the page did not change; the cast and the pictures below would otherwise work on
  // the wrong page.
  ASSERT_EQ(wizard->Wizard().CurrentPageIT(), TInstallPage::ipProgress);
  auto* progress = dynamic_cast<TFormDefProgress*>(wizard->Page(TInstallPage::ipProgress));
  ASSERT_NE(progress, nullptr);
  progress->DetailsClick();
  EXPECT_TRUE(SaveScreen(*wizard, "TFormMain", LargerState("progress")));
  ASSERT_TRUE(ClosesItself(*wizard, std::chrono::seconds(90)));
  EXPECT_TRUE(wizard->Wizard().ResultOk());

  // The notice belongs to the silent update and not to the wizard, so it is built by itself once
  // the wizard has closed.
  TFormProcessing notice;
  notice.show();
  EXPECT_TRUE(SaveScreen(notice, "TFormProcessing", LargerState("updating")));
}

TEST_F(SetupWindowsTest, AnUpdateGoesFromTheWelcomePageStraightToTheProgressPage) {
  // A known earlier folder is what turns the run into an update. It has to be set before the
  // wizard is created, and there is then no location page on which to choose another.
  Folders().prevInstallDir = Folders().progFiles + "Earlier/";
  auto wizard = MakeWizard();
  ASSERT_TRUE(wizard->Create(nullptr, TLang::lEnglish));
  wizard->ShowWizard();
  EXPECT_EQ(wizard->ButtonNext->text(), "Next >");
  // The progress page starts the worker; a failing one is enough here.
  fs::create_directories(Folders().temp + "Data.dat/in-the-way");
  // Data.dat is now a directory with something in it, so the action that copies a file to that
  // name cannot succeed. The click starts the worker, so the obstacle had to be in place first.
  QTest::mouseClick(wizard->ButtonNext, Qt::LeftButton);
  EXPECT_EQ(wizard->Wizard().CurrentPageIT(), TInstallPage::ipProgress);
  // The wizard took the earlier folder over as the install folder, although no page asked for it.
  EXPECT_EQ(Folders().installDir, Folders().progFiles + "Earlier/");
  dialogs.Answer(1);  // the failed run is said so
  ASSERT_TRUE(ClosesItself(*wizard, std::chrono::seconds(60)));
  // The box joins the general message and the line of the failed action with an empty line between
  // them, so the user sees which step stopped the run.
  EXPECT_EQ(dialogs.Last().text,
            Texts().DialogMessages.ErrorWithProcess + "\n\nCopying file: Data.dat - failed");
  // A value that is not stored reads as an empty string: a failed run leaves no start command
  // behind.
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd"), "");
}

// A machine without the desktop's opener: Install warns, naming the package
// and the command that installs it, and the installation goes on. (With an
// opener, as in the test above, no box shows.)
TEST_F(SetupWindowsTest, AMissingDesktopOpenerIsSaidOnInstallAndTheInstallationGoesOn) {
  setenv("PATH", vexil::test::PathWithoutOpener().c_str(), 1);  // the sandbox puts it back
  auto wizard = MakeWizard();
  ASSERT_TRUE(wizard->Create(nullptr, TLang::lEnglish));
  wizard->ShowWizard();
  QTest::mouseClick(wizard->ButtonNext, Qt::LeftButton);
  ASSERT_EQ(wizard->Wizard().CurrentPageIT(), TInstallPage::ipLocation);
  // Creating the wizard, showing it and leaving the welcome page must all stay silent; the opener
  // is looked for when Install is clicked.
  EXPECT_EQ(dialogs.Count(), 0u) << "nothing said before Install";
  dialogs.Answer(1);
  QTest::mouseClick(wizard->ButtonInstall, Qt::LeftButton);
  // An assertion and not an expectation, because the lines below read the last box and need one to
  // exist.
  ASSERT_EQ(dialogs.Count(), 1u);
  const TMessageDialogRequest warning = dialogs.Last();
  EXPECT_EQ(warning.type, mtWarning);
  EXPECT_EQ(warning.caption, "Vexil");
  EXPECT_EQ(warning.buttons, TMsgDlgButtons({mbOK}));
  EXPECT_NE(warning.text.find("xdg-open is not installed"), std::string::npos) << warning.text;
  EXPECT_NE(warning.text.find("sudo apt install xdg-utils"), std::string::npos) << warning.text;
  ASSERT_TRUE(ClosesItself(*wizard, std::chrono::seconds(90)));
  EXPECT_TRUE(wizard->Wizard().ResultOk());
  EXPECT_TRUE(fs::is_regular_file(Folders().installDir + "Vexil"));
  // Still the one warning: the successful end of the installation added no further box.
  EXPECT_EQ(dialogs.Count(), 1u);
}

// A silent update shows no box: the warning is a line on its error
// output, and the update goes on to its end (exit 0). With an opener the
// check says nothing.
TEST_F(SetupWindowsTest, ASilentUpdateWithoutTheDesktopOpenerWarnsOnItsOutputAndUpdates) {
  ParseCommandLine({"/silent"});
  std::ostringstream quiet;
  // The opener is still on the PATH at this point. The check returns true and leaves the stream
  // empty, which is the counterpart to the warning expected below.
  EXPECT_TRUE(CheckDesktopOpener("Vexil", quiet)) << "the sandbox's stand-in opener";
  EXPECT_EQ(quiet.str(), "");

  const std::string earlier = RootPath("opt/Earlier/");
  fs::create_directories(earlier);  // the installation the update replaces
  // A silent run has no page to ask for the folder, so it takes it from this value. Without it the
  // files would not land in the earlier folder checked below.
  RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir", earlier);
  setenv("PATH", vexil::test::PathWithoutOpener().c_str(), 1);  // the sandbox puts it back
  TSetupProgram program;
  // The program's wizard step is replaced by one that fails the test, so a silent run that falls
  // through to the windows is noticed.
  program.runWizard = [] {
    ADD_FAILURE() << "no wizard in a silent run";
    return false;
  };
  ::testing::internal::CaptureStderr();
  // The standard error stream is captured around this call alone, and the capture is ended before
  // the checks so that their own output is not swallowed.
  const int exit = RunInstaller({"/silent", "/stealth"}, "/opt/x/Dorlan", program);
  const std::string output = ::testing::internal::GetCapturedStderr();
  // The silent flag outlives the run and would keep later tests from showing their boxes.
  SetSilentRun(false);
  EXPECT_EQ(exit, kSetupDone) << InstallFailure() << output;
  EXPECT_TRUE(fs::is_regular_file(earlier + "Vexil"));
  EXPECT_NE(output.find("Warning: The desktop's opener xdg-open is not installed. Install the "
                        "package xdg-utils (sudo apt install xdg-utils)."),
            std::string::npos)
      << output;
  EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(SetupWindowsTest, ThePagesKeepTheirLayoutRules) {
  SetTranslation(CreateTranslation(TLang::lEnglish));
  QWidget sheet;
  TFormDefWelcome welcome(&sheet, false);
  welcome.LabelTerms->setText("<a href=\"x\">A much longer translated caption of the terms</a>");
  welcome.LabelTerms->adjustSize();
  // A second page, built after the first one's caption was changed, still sets the policy link 16
  // pixels behind the end of its own terms link. With terms at 20 and 100 wide, policy starts at
  // 136.
  TFormDefWelcome again(&sheet, false);
  EXPECT_EQ(again.LabelPolicy->x() - (again.LabelTerms->x() + again.LabelTerms->width()), 16);
  EXPECT_TRUE(SaveScreen(again, "TFormDefWelcome", GrabState("installer")));

  TFormDefProgress progress(&sheet, false);
  // The geometry is read before HideDownload, which closes the gap the download row leaves.
  // Everything below moves up by d, and the memo also grows by d so that its bottom edge stays.
  // With d = 40, a memo at y 150 and 100 high becomes y 110 and 140 high; both end at 249.
  const QRect memo = progress.MemoDetails->geometry();
  const int d = progress.LabelProgressInstall->y() - progress.LabelProgressDownload->y();
  const int buttonTop = progress.ButtonDetails->y();
  progress.HideDownload();
  EXPECT_EQ(progress.ButtonDetails->y(), buttonTop - d);
  EXPECT_EQ(progress.MemoDetails->geometry(),
            QRect(memo.x(), memo.y() - d, memo.width(), memo.height() + d));
  EXPECT_EQ(progress.MemoDetails->geometry().bottom(), memo.bottom());

  // The folder dialog opens above "Vexil" and the choice gets "Vexil/".
  TFormDefLocation location(&sheet, nullptr);
  std::vector<std::string> opened;
  location.ShowPathDialog = [&](std::string& path) {
    opened.push_back(path);
    return true;
  };
  // The last folder matches the product's name without regard to case and is cut off for the
  // dialog. The name appended to the choice has the product's own spelling, so VEXIL comes back as
  // Vexil.
  location.SetFolder("/srv/apps/VEXIL/");
  location.BeforeDialog();
  EXPECT_EQ(opened.back(), "/srv/apps/");
  EXPECT_EQ(location.Folder(), "/srv/apps/Vexil/");
  location.ShowPathDialog = [&](std::string& path) {
    path = "/srv/apps/Vexil";  // the product folder itself chosen
    return true;
  };
  location.BeforeDialog();
  // The product folder is appended to whatever was chosen, even when the choice already ends in
  // that name.
  EXPECT_EQ(location.Folder(), "/srv/apps/Vexil/Vexil/");
  // Typed folders the installation refuses.
  for (const std::string& bad : {std::string("relative/Vexil"), std::string("/srv/../etc/Vexil"),
                                 std::string("/srv/a\nb")}) {
    // Each refused folder opens a box, so one answer is queued per round. The three cases are a
    // path without a leading slash, one that climbs with "..", and one with a line break in it.
    dialogs.Answer(1);
    location.SetFolder(bad);
    EXPECT_FALSE(location.OnAfterPage(TInstallPage::ipLocation, true)) << bad;
  }
  // 301 characters go in, the slash and 300 letters, and the field cuts them to 255.
  location.SetFolder("/" + std::string(300, 'a'));
  EXPECT_EQ(location.Folder().size(), 255u);  // the field holds no more
}

TEST_F(SetupWindowsTest, EveryPageShowsTheInstallersPictureAtItsControlsSize) {
  SetTranslation(CreateTranslation(TLang::lEnglish));
  QWidget sheet;
  TFormDefWelcome welcome(&sheet, false);
  TFormDefLocation location(&sheet, nullptr);
  TFormDefProgress progress(&sheet, false);
  EXPECT_EQ(welcome.ImageWelcomeLeft->size(), QSize(kSideWidth, kPageHeight));
  EXPECT_EQ(location.ImageLocationTop->size(), QSize(kPageWidth, kHeaderHeight));
  EXPECT_TRUE(ShowsPicture(welcome, *welcome.ImageWelcomeLeft));
  EXPECT_TRUE(ShowsPicture(location, *location.ImageLocationTop));
  EXPECT_TRUE(ShowsPicture(progress, *progress.ImageProgressTop));
  EXPECT_TRUE(SaveScreen(welcome, "TFormDefWelcome", GrabState("picture")));
  EXPECT_TRUE(SaveScreen(location, "TFormDefLocation", GrabState("picture")));
  EXPECT_TRUE(SaveScreen(progress, "TFormDefProgress", GrabState("picture")));
}

TEST_F(SetupWindowsTest, APageWhosePictureTheProgramLacksKeepsItsColourField) {
  // The installer carries no uninstaller's pictures.
  SetTranslation(CreateTranslation(TLang::lEnglish));
  QWidget sheet;
  // The flag true makes the pages ask for the uninstaller's pictures, which this program does not
  // carry.
  TFormDefWelcome welcome(&sheet, true);
  TFormDefProgress progress(&sheet, true);
  EXPECT_TRUE(welcome.ImageWelcomeLeft->pixmap().isNull());
  EXPECT_TRUE(progress.ImageProgressTop->pixmap().isNull());
  // The area is grabbed through the page, so the picture includes what the page paints there. Once
  // it is known to be of one colour, a single corner pixel speaks for the whole of it.
  const QImage side = welcome.grab(welcome.ImageWelcomeLeft->geometry()).toImage();
  EXPECT_TRUE(vexil::test::IsBlank(side));
  EXPECT_EQ(QColor(side.pixel(0, 0)), QColor("#7a8a99"));
  const QImage header = progress.grab(progress.ImageProgressTop->geometry()).toImage();
  EXPECT_TRUE(vexil::test::IsBlank(header));
  EXPECT_EQ(QColor(header.pixel(0, 0)), QColor(Qt::white));
  EXPECT_TRUE(SaveScreen(welcome, "TFormDefWelcome", GrabState("no-picture")));
}

// Runs without the fixture, so it has to see to the Qt application itself before it touches images
// and labels.
TEST(SetupPictureTest, ReadsABitmapAPngOrAJpegAndNothingElse) {
  vexil::test::EnsureQtApplication();
  QImage drawn(20, 12, QImage::Format_RGB32);
  drawn.fill(QColor("#3a7cc4"));
  // Encodes the drawn image in memory, so the test needs no picture files. The buffer writes
  // straight into bytes, which is why bytes is declared first.
  const auto bytesOf = [&](const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(drawn.save(&buffer, format)) << format;
    return bytes.toStdString();
  };
  for (const char* format : {"BMP", "PNG", "JPG"}) {
    const QImage read = PictureFromBytes(bytesOf(format));
    // Compares sizes and not pixels, since JPEG does not give back the exact colours.
    EXPECT_EQ(read.size(), drawn.size()) << format;
  }
  EXPECT_TRUE(PictureFromBytes("").isNull());
  EXPECT_TRUE(PictureFromBytes("<Language/>").isNull());
  // The first 20 bytes of a PNG hold its signature and the width but end before the height, so the
  // format is recognised and the reading still has to fail.
  EXPECT_TRUE(PictureFromBytes(bytesOf("PNG").substr(0, 20)).isNull()) << "a cut picture";

  // A resource that is no picture, and one the program lacks, leave the
  // control as it was.
  QLabel image;
  // A QLabel shows either a text or a pixmap, and setting a pixmap drops the text. The text is
  // therefore a marker that a failed load never touched the label.
  image.setText("as designed");
  EXPECT_FALSE(LoadImageFromResource(image, "LNG_English"));
  EXPECT_FALSE(LoadImageFromResource(image, "IMG_NONE"));
  EXPECT_TRUE(image.pixmap().isNull());
  EXPECT_EQ(image.text(), "as designed");
  EXPECT_TRUE(LoadImageFromResource(image, kImageLeft));
  EXPECT_EQ(image.pixmap().size(), QSize(kSideWidth, kPageHeight));
}

TEST_F(SetupWindowsTest, TheSilentUpdatesNoticeSitsAtTheBottomRightOfTheWorkArea) {
  TFormProcessing notice;
  notice.show();
  EXPECT_EQ(notice.lProcessing->text().toStdString(), "Updating Vexil. Please wait");
  EXPECT_TRUE(notice.anmLoad->Animated());
  EXPECT_EQ(notice.anmLoad->geometry(), QRect(2, 2, 50, 50));
  // The notice must reach at least to the lower edge of its label, or the text would be cut.
  EXPECT_GE(notice.height(), notice.lProcessing->y() + notice.lProcessing->height());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Both corners are the last pixel inside their rectangle, so equal corners mean that the notice
  // lies flush with the work area.
  EXPECT_EQ(notice.geometry().bottomRight(), area.bottomRight());
  EXPECT_TRUE(SaveScreen(notice, "TFormProcessing", GrabState("updating")));
}

// Places 1 to 8 run clockwise from the top left corner, with the even ones in the middle of a
// side. The free width is 1920 - 200 = 1720, half of it 860; the free height is 1040 - 54 = 986,
// half of it 493.
TEST(FormProcessingTest, TheNoticeGoesToItsPlaceInTheWorkArea) {
  const QRect area(0, 0, 1920, 1040);
  const QSize size(200, 54);
  const struct {
    int position;
    QPoint at;
  } cases[] = {{1, {0, 0}},      {2, {860, 0}},   {3, {1720, 0}}, {4, {1720, 493}},
               {5, {1720, 986}}, {6, {860, 986}}, {7, {0, 986}},  {8, {0, 493}}};
  for (const auto& c : cases) EXPECT_EQ(NoticePosition(c.position, area, size), c.at) << c.position;
  // Numbers on either side of 1 to 8 give no place at all rather than the nearest one.
  EXPECT_FALSE(NoticePosition(0, area, size));
  EXPECT_FALSE(NoticePosition(9, area, size));
}

}  // namespace
}  // namespace vexil::setup::test
