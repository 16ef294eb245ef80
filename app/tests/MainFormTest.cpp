// The main window as the user sees it: the real window made by its real
// controller under the offscreen platform, read control by control, and
// kept as grabs of each page.
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include "app/controls/GaugeEx.h"
#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/controls/PNGButton.h"
#include "app/controls/UpDown.h"
#include "app/controls/WinSevenConnect.h"
#include "app/forms/DataModule.h"
#include "app/forms/ImageResources.h"
#include "app/mainwindow/TrayMenu.h"
#include "app/tests/MainFormTestSupport.h"
#include "app/tray/CorvaneTrayIcon.h"
#include "foundation/BuildSettings.h"
#include "foundation/Format.h"
#include "foundation/LanguageOptions.h"
#include "foundation/MyProcTexts.h"
#include "foundation/MyProcVersions.h"
#include "foundation/TextTable.h"
#include "foundation/tests/ScriptedMessageForm.h"
#include "platform/Registry.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What the user can tell of a control; unset parts are not checked.
struct TShown {
  // An unset part is skipped by ExpectShown, while a set one is compared, so an expectation of
  // false or of index 0 still counts. The nullopt defaults let a table entry name only the parts
  // it cares about, as in {.visible = false}. The text is read through the fixture's Text, the
  // same reading the other tests use.
  std::optional<std::string> text = std::nullopt;
  // ExpectShown asks these optionals whether they hold a value and not for the value itself;
  // .checked = false is therefore an expectation and not the same as leaving the part out.
  std::optional<bool> checked = std::nullopt, visible = std::nullopt, enabled = std::nullopt;
  // Meaningful for a QComboBox only; set for another kind of control it fails the cast in
  // ExpectShown.
  std::optional<int> index = std::nullopt;
};

// Compares the set parts of the expectation with the control found by name. It returns void
// because the ASSERT macros leave the function by a plain return; a failed one ends the checks of
// this control only, and the calling test goes on with its next entry. The last argument goes into
// the failure message, so a failure in a long table tells which operation caused it.
void ExpectShown(const MainFormTest& test, const char* name, const TShown& shown,
                 const std::string& after) {
  QWidget* control = test.window->findChild<QWidget*>(name);
  ASSERT_NE(control, nullptr) << name;
  if (shown.text) {
    EXPECT_EQ(test.Text(name), *shown.text) << name << " after " << after;
  }
  if (shown.checked) {
    // The cast is to the common base of check boxes and push buttons, so one expectation serves
    // both. A control of another kind gives null and stops here instead of being dereferenced.
    auto* box = dynamic_cast<QAbstractButton*>(control);
    ASSERT_NE(box, nullptr) << name;
    EXPECT_EQ(box->isChecked(), *shown.checked) << name << " after " << after;
  }
  if (shown.visible) {
    // isHidden tells whether the control itself was hidden, whatever its parents are. isVisible
    // would be false for each control while the window is still hidden or its page is not the
    // current one, and these tests mostly run on a window that was never shown.
    EXPECT_EQ(!control->isHidden(), *shown.visible) << name << " after " << after;
  }
  if (shown.enabled) {
    // Qt counts a control inside a disabled parent as disabled too, so this is the state the user
    // meets and not just the control's own flag.
    EXPECT_EQ(control->isEnabled(), *shown.enabled) << name << " after " << after;
  }
  if (shown.index) {
    auto* list = dynamic_cast<QComboBox*>(control);
    ASSERT_NE(list, nullptr) << name;
    EXPECT_EQ(list->currentIndex(), *shown.index) << name << " after " << after;
  }
}

// The position in the table is the page's tag: 0 is Account and 5 is Mobile. The order has to stay
// that of the sheets in pcMain, since the tests use one number both for the button and for the
// page index. The tag must lie between 0 and 5.
TsPNGButton* PageButton(const MainFormTest& test, int tag) {
  const char* names[] = {"tbAccount", "tbGeneral", "tbBandwidth", "tbProxy", "tbAbout", "tbMobile"};
  return test.Find<TsPNGButton>(names[tag]);
}

// A left click as the user gives it.
void Click(QWidget* control) {
  // The position is spelled out as the control's centre, and the press and release go to the
  // control itself. The events posted by the click's handler are then delivered by processEvents,
  // so a caller may read the result right away, except for what runs on a timer.
  QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
  QApplication::processEvents();
}

// Pins down the state right after creation, before an account or folder is linked: names, sizes,
// ranges and which controls start disabled or hidden. The other tests find controls by these
// object names, so a renamed control shows up here first.
TEST_F(MainFormTest, TheWindowIsOfItsDesignWithEveryControlUnderItsName) {
  EXPECT_EQ(window->objectName().toStdString(), "TfMain");
  EXPECT_EQ(window->windowTitle().toStdString(), "Vexil");
  EXPECT_EQ(window->size(), QSize(595, 455));
  // Equal minimum and maximum sizes are what keep the user from resizing the window; the size
  // check above alone would also hold for a resizable one.
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a fixed border";
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  // Each name must belong to a widget somewhere below the window. The lookup goes through all
  // levels, so the list does not say which page or panel holds a control; moving one to another
  // parent passes here and is caught, if at all, by the geometry checks.
  const char* names[] = {"tbrMain",
                         "tbAccount",
                         "tbGeneral",
                         "tbBandwidth",
                         "tbProxy",
                         "tbAbout",
                         "tbMobile",
                         "tbExpandFreeSpace",
                         "PanelTop",
                         "lMainAccount",
                         "lFormCaption",
                         "PanelBack",
                         "gSpace",
                         "lHistory",
                         "pcMain",
                         "tsAccount",
                         "tsGeneral",
                         "tsBandwidth",
                         "tsProxy",
                         "tsAbout",
                         "tsMobile",
                         "lLinked",
                         "lAccount",
                         "lComputerName",
                         "lFromComputer",
                         "lState",
                         "lSFolderStatus",
                         "lAnalyzeProgress",
                         "lUploadStatus",
                         "lDownloadStatus",
                         "lOtherStatus",
                         "lErrorStatus",
                         "lUnlink",
                         "gaUnlinkLoad",
                         "gbAdvanced",
                         "lAdvanced",
                         "bAdvanced",
                         "ImageShown",
                         "ImageHidden",
                         "lFolderLocationCaption",
                         "lFolderLocation",
                         "bChange",
                         "lMoveProgress",
                         "lSelectFoldersCaption",
                         "lSelectFolders",
                         "bSelectFolders",
                         "lRecycle",
                         "lRecycleDesc",
                         "bOpenRecycle",
                         "gbAccount",
                         "lcmAccount",
                         "bAccount",
                         "iAccountShown",
                         "iAccountHidden",
                         "lName",
                         "lNameValue",
                         "lLastLogin",
                         "lLastLoginValue",
                         "lExpirationDate",
                         "lExpirationDateValue",
                         "lAccountType",
                         "lAccountTypeValue",
                         "wlChangePassword",
                         "gbGeneral",
                         "lGeneral",
                         "bGeneral",
                         "iGeneralShown",
                         "iGeneralHidden",
                         "cbShowBalloonHint",
                         "cbRunOnWinStartup",
                         "cbOpenFolderOnStartup",
                         "cbUseSSL",
                         "cbHandleScreenshots",
                         "gbSync",
                         "lSync",
                         "bSync",
                         "iSyncShown",
                         "iSyncHidden",
                         "lWhendeleted",
                         "cbSync",
                         "gbLanguage",
                         "lLanguage",
                         "bLanguage",
                         "iLanguageShown",
                         "iLanguageHidden",
                         "cbLanguage",
                         "lViewLog",
                         "gbUpload",
                         "cbUToLimitSpeed",
                         "eUMaxSpeed",
                         "udUMaxSpeed",
                         "lUMaxSpeed",
                         "gbDownload",
                         "cbDToLimitSpeed",
                         "eDMaxSpeed",
                         "udDMaxSpeed",
                         "lDMaxSpeed",
                         "lUSegmentSize",
                         "eUSegmentSize",
                         "udUSegmentSize",
                         "lUSegmentKB",
                         "lDSegmentSize",
                         "eDataToDisk",
                         "udDataToDisk",
                         "lDSegmentKB",
                         "cbUseProxy",
                         "lProxyServer",
                         "eProxyServer",
                         "lProxyPort",
                         "eProxyPort",
                         "cbAuthenticate",
                         "lProxyUser",
                         "eProxyUser",
                         "lProxyPassword",
                         "eProxyPassword",
                         "cbUseIESettings",
                         "pAbout",
                         "lAboutVersion",
                         "iAbout",
                         "lOstrelan",
                         "lCopyright",
                         "lCheckForUpdates",
                         "lFeatures",
                         "lHttp",
                         "lBlog",
                         "lUpgradeToGet100",
                         "wbApple",
                         "wbAndroid",
                         "wbSymbian",
                         "wbBlackberry",
                         "wlApple",
                         "wlAndroid",
                         "wlSymbian",
                         "wlBlackberry",
                         "PanelBottom",
                         "lProcessingStatus",
                         "anmMainLoadImage",
                         "bOk",
                         "bCancel",
                         "bApply"};
  for (const char* name : names) EXPECT_NE(window->findChild<QWidget*>(name), nullptr) << name;
  // These are looked up as plain objects, so they need not be widgets; the image list AIL_Anim,
  // for one, is fetched as a TImageList by the last test.
  for (const char* name : {"pmTray", "actThreadStat", "actViewLog", "AIL_Anim", "ilTaskbar"}) {
    EXPECT_NE(window->findChild<QObject*>(name), nullptr) << name;
  }

  // The Tag property ties a button to its page. PageButton's table has six names, so kPageCount
  // must not grow without a name being added there.
  for (int tag = 0; tag < TfMain::kPageCount; ++tag) {
    EXPECT_EQ(PageButton(*this, tag)->property("Tag").toInt(), tag);
  }
  EXPECT_TRUE(Find("tbExpandFreeSpace")->isHidden());
  auto* pages = Find<QTabWidget>("pcMain");
  // The same order as the tags in PageButton, which makes the index of a sheet equal to its
  // button's tag. Reordering the sheets alone would have the buttons open the wrong pages.
  const char* sheets[] = {"tsAccount", "tsGeneral", "tsBandwidth",
                          "tsProxy",   "tsAbout",   "tsMobile"};
  ASSERT_EQ(pages->count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pages->widget(i)->objectName().toStdString(), sheets[i]);
  // With the tab bar hidden the user changes pages by the page buttons only, so those have to stay
  // in step with the current index.
  EXPECT_TRUE(pages->tabBar()->isHidden()) << "the tabs are hidden";
  EXPECT_EQ(pages->currentIndex(), 0);

  const QRect panel = InWindow("PanelBottom");
  // The panel keeps 6 pixels free on both sides: it starts at 6 and is 595 - 12 = 583 wide, so it
  // ends at 589 in a window of 595.
  EXPECT_EQ(panel.topLeft(), QPoint(6, 375));
  EXPECT_EQ(panel.width(), 595 - 12);
  const QRect apply = InWindow("bApply"), cancel = InWindow("bCancel"), ok = InWindow("bOk");
  // QRect::right() is the last pixel inside, one less than left plus width; adding 1 gives the
  // edge itself. With the panel ending at 589, Apply ends at 583, and Cancel and OK follow to the
  // left, each with a gap of 6 pixels.
  EXPECT_EQ(apply.right() + 1, panel.right() + 1 - 6);
  EXPECT_EQ(cancel.right() + 1, apply.left() - 6);
  EXPECT_EQ(ok.right() + 1, cancel.left() - 6);
  EXPECT_EQ(ok.top(), apply.top());
  EXPECT_EQ(cancel.top(), apply.top());
  // One pixel of play, because the centre of a rectangle with an even height is rounded to a whole
  // pixel.
  EXPECT_LE(std::abs(apply.center().y() - panel.center().y()), 1) << "centred in the panel";

  // The lower bound of 5 matters beyond the arrows: a limit of 2 set by the program comes out as 5
  // in the operations test below.
  for (const char* upDown : {"udUMaxSpeed", "udDMaxSpeed"}) {
    const auto* arrows = Find<TUpDown>(upDown);
    EXPECT_EQ(arrows->Min(), 5) << upDown;
    EXPECT_EQ(arrows->Max(), 32767) << upDown;
    EXPECT_EQ(arrows->Increment(), 5) << upDown;
  }
  // Speed fields and proxy credentials start disabled; EnableUploadLimit, EnableDownloadLimit and
  // EnableProxyCredentials are the calls that switch them on later.
  for (const char* name :
       {"eUMaxSpeed", "udUMaxSpeed", "lUMaxSpeed", "eDMaxSpeed", "udDMaxSpeed", "lDMaxSpeed",
        "eProxyUser", "eProxyPassword", "lProxyUser", "lProxyPassword"}) {
    EXPECT_FALSE(Find(name)->isEnabled()) << name;
  }
  EXPECT_EQ(Find<QLineEdit>("eProxyPassword")->echoMode(), QLineEdit::Password);
  // These controls exist but stay hidden. They are still found by name, and several of them still
  // get translated captions, which the caption test checks, so they cannot simply be dropped from
  // the window.
  for (const char* name :
       {"cbUseIESettings", "lUSegmentSize", "eUSegmentSize", "udUSegmentSize", "lUSegmentKB",
        "lDSegmentSize", "eDataToDisk", "udDataToDisk", "lDSegmentKB", "lViewLog", "wbSymbian",
        "wlSymbian", "wbBlackberry", "wlBlackberry"}) {
    EXPECT_TRUE(Find(name)->isHidden()) << name << " is never shown";
  }
  // The window is created without being shown. A test that needs focus, a balloon or a grab of the
  // window as it appears first calls ChangeInTrayState(false).
  EXPECT_FALSE(window->isVisible()) << "made hidden";
}

// Follows one edit and its arrows through a chain of steps, each starting from the state the one
// before left. The arrows take the number typed in the edit when there is one, and fall back to
// their own last position when the text is no number.
TEST_F(MainFormTest, TheSpeedEditsStartAtTheDesignsValueAndStepByFive) {
  auto* edit = Find<QLineEdit>("eUMaxSpeed");
  auto* arrows = Find<TUpDown>("udUMaxSpeed");
  EXPECT_EQ(edit->text().toStdString(), "64");
  EXPECT_EQ(arrows->Position(), 64);
  // A step adds 5 to the value as it is and does not snap to a multiple of 5, so 64 becomes 69.
  arrows->StepUp();
  EXPECT_EQ(edit->text().toStdString(), "69");
  // The typed value replaces the old position of 69 as the starting point: 32765 + 5 would be
  // 32770, which is held at the maximum of 32767.
  edit->setText("32765");
  arrows->StepUp();
  EXPECT_EQ(edit->text().toStdString(), "32767") << "kept in its range";
  // The text cannot be read as a number, so the step starts from the position of the step before:
  // 32767 - 5 = 32762. The useless text is overwritten.
  edit->setText("abc");
  arrows->StepDown();
  EXPECT_EQ(edit->text().toStdString(), "32762") << "from its own position";
}

// Runs each table entry on the same window, one after the other, without putting anything back.
// The getter checks after the loop read what the entries left behind, so a new entry that touches
// the same controls can change what they see.
TEST_F(MainFormTest, EachOperationSetsTheControlsItNames) {
  struct TCase {
    // Only used in failure messages, so it need not be the exact name of a method.
    const char* operation;
    // Takes the interface and not the window class, so the calls go through the same virtual
    // methods that a user of the interface reaches.
    std::function<void(IMainForm&)> call;
    // The controls to look at after the call, by object name. Only those listed are checked; a
    // side effect on another control goes unnoticed here.
    std::vector<std::pair<const char*, TShown>> shown;
  };
  const TCase cases[] = {
      {"SetUploadStatusCaption",
       [](IMainForm& f) {
         // The two parts are joined as they are, so the space between them has to be at the end of
         // the first part. Setting the caption and showing the line are separate calls.
         f.SetUploadStatusCaption("Uploading ", "a.txt");
         f.SetUploadStatusVisible(true);
       },
       {{"lUploadStatus", {.text = "Uploading a.txt", .visible = true}}}},
      {"SetDownloadStatusCaption",
       [](IMainForm& f) {
         f.SetDownloadStatusCaption("Downloading ", "b.txt");
         f.SetDownloadStatusVisible(true);
       },
       {{"lDownloadStatus", {.text = "Downloading b.txt", .visible = true}}}},
      {"SetOtherStatusCaption",
       [](IMainForm& f) {
         // An empty second part leaves the first part alone, with nothing appended.
         f.SetOtherStatusCaption("Moving", "");
         f.SetOtherStatusVisible(true);
       },
       {{"lOtherStatus", {.text = "Moving", .visible = true}}}},
      {"SetErrorStatusCaption",
       [](IMainForm& f) {
         // The text is set although the line is then hidden: caption and visibility do not depend
         // on each other. The check of GetErrorStatusVisible after the loop relies on this entry
         // leaving it hidden.
         f.SetErrorStatusCaption("2 errors", "");
         f.SetErrorStatusVisible(false);
       },
       {{"lErrorStatus", {.text = "2 errors", .visible = false}}}},
      {"SetProcessingStatusCaption",
       [](IMainForm& f) {
         f.SetProcessingStatusCaption("Analyzing...");
         f.SetProcessingStatusVisible(true);
       },
       {{"lProcessingStatus", {.text = "Analyzing...", .visible = true}}}},
      {"SetMoveProgressCaption",
       [](IMainForm& f) {
         f.SetMoveProgressCaption("(3/10)");
         f.SetMoveProgressVisible(true);
       },
       {{"lMoveProgress", {.text = "(3/10)", .visible = true}}}},
      {"SetAnalyzeProgressText",
       [](IMainForm& f) {
         f.SetAnalyzeProgressText("(Indexing: 40%)");
         f.SetAnalyzeProgressVisible(true);
       },
       {{"lAnalyzeProgress", {.text = "(Indexing: 40%)", .visible = true}}}},
      {"ShowFolderStatusPanel(False)",
       [](IMainForm& f) { f.ShowFolderStatusPanel(false); },
       {{"lState", {.visible = false}}, {"lSFolderStatus", {.visible = false}}}},
      {"account values",
       [](IMainForm& f) {
         f.SetAccountNameText("Ann Smith");
         f.SetLastLoginText("01.02.2024 10:00");
         f.SetExpirationDateCaption("01.02.2025");
         f.SetAccountTypeText("Premium");
         f.SetComputerNameCaption("desk");
       },
       {{"lNameValue", {.text = "Ann Smith"}},
        {"lLastLoginValue", {.text = "01.02.2024 10:00"}},
        {"lExpirationDateValue", {.text = "01.02.2025"}},
        {"lAccountTypeValue", {.text = "Premium"}},
        {"lComputerName", {.text = "desk"}}}},
      {"SetApplyEnabled(True)",
       [](IMainForm& f) { f.SetApplyEnabled(true); },
       {{"bApply", {.enabled = true}}}},
      {"SetChangeButtonVisible(False)",
       [](IMainForm& f) { f.SetChangeButtonVisible(false); },
       {{"bChange", {.visible = false}}}},
      {"unlink",
       [](IMainForm& f) {
         // Visible but disabled is a valid state for the link, so both parts are checked together.
         f.SetUnlinkVisible(true);
         f.EnableUnlink(false);
       },
       {{"lUnlink", {.visible = true, .enabled = false}}}},
      {"EnableAccountPage(False)",
       [](IMainForm& f) { f.EnableAccountPage(false); },
       {{"bAdvanced", {.enabled = false}},
        {"lAdvanced", {.enabled = false}},
        {"bAccount", {.enabled = false}},
        {"lcmAccount", {.enabled = false}},
        {"bChange", {.enabled = false}},
        {"bSelectFolders", {.enabled = false}}}},
      {"SetFolderPathText",
       [](IMainForm& f) { f.SetFolderPathText("/home/ann/Vexil"); },
       {{"lFolderLocation", {.text = "/home/ann/Vexil"}}}},
      {"general boxes",
       [](IMainForm& f) {
         // The values are mixed on purpose of the check: one box is expected unchecked among
         // checked ones, and the last one is checked and hidden at once, which shows that the
         // calls do not act on each other's box.
         f.SetShowBalloonHintState(true);
         f.SetRunOnWinStartupState(true);
         f.SetUseSSLState(true);
         f.SetHandleScreenshotsState(false);
         f.SetOpenFolderOnStartupChecked(true);
         f.SetOpenFolderOnStartupVisible(false);
       },
       {{"cbShowBalloonHint", {.checked = true}},
        {"cbRunOnWinStartup", {.checked = true}},
        {"cbUseSSL", {.checked = true}},
        {"cbHandleScreenshots", {.checked = false}},
        {"cbOpenFolderOnStartup", {.checked = true, .visible = false}}}},
      {"proxy values",
       [](IMainForm& f) {
         // The server and port edits filled here are disabled by the next entry. Their texts have
         // to survive that, since the getter check after the loop still expects the server name.
         f.SetUseProxyChecked(true);
         f.SetProxyServerValue("proxy.lan");
         f.SetProxyPortValue("3128");
         f.SetAuthenticateChecked(true);
         f.SetProxyUserValue("bob");
         f.SetProxyPasswordValue("s3cret");
       },
       {{"cbUseProxy", {.checked = true}},
        {"eProxyServer", {.text = "proxy.lan"}},
        {"eProxyPort", {.text = "3128"}},
        {"cbAuthenticate", {.checked = true}},
        {"eProxyUser", {.text = "bob"}},
        {"eProxyPassword", {.text = "s3cret"}}}},
      {"EnableProxyServerPort(False)",
       [](IMainForm& f) { f.EnableProxyServerPort(false); },
       {{"lProxyServer", {.enabled = false}},
        {"eProxyServer", {.enabled = false}},
        {"lProxyPort", {.enabled = false}},
        {"eProxyPort", {.enabled = false}},
        {"cbAuthenticate", {.enabled = false}}}},
      {"EnableProxyCredentials(True)",
       [](IMainForm& f) { f.EnableProxyCredentials(true); },
       {{"lProxyUser", {.enabled = true}},
        {"eProxyUser", {.enabled = true}},
        {"lProxyPassword", {.enabled = true}},
        {"eProxyPassword", {.enabled = true}}}},
      {"upload limit",
       [](IMainForm& f) {
         f.SetUploadLimitState(true);
         // Marking the box and enabling the fields are separate calls; setting the checked state
         // is not relied on to enable the edit, the arrows or the unit label.
         f.EnableUploadLimit(true);
         f.SetUploadLimitValue("120");
       },
       {{"cbUToLimitSpeed", {.checked = true}},
        {"eUMaxSpeed", {.text = "120", .enabled = true}},
        {"udUMaxSpeed", {.enabled = true}},
        {"lUMaxSpeed", {.enabled = true}}}},
      {"download limit",
       [](IMainForm& f) {
         f.SetDToLimitSpeedChecked(true);
         f.EnableDownloadLimit(true);
         // The value 2 lies under the arrows' minimum of 5 and is raised to it, so the edit shows
         // 5 and not the text that was passed in.
         f.SetDownloadLimitValue("2");
       },
       {{"cbDToLimitSpeed", {.checked = true}},
        {"eDMaxSpeed", {.text = "5", .enabled = true}},
        {"udDMaxSpeed", {.enabled = true}},
        {"lDMaxSpeed", {.enabled = true}}}},
      {"SetDeleteActionIndex(2)",
       [](IMainForm& f) { f.SetDeleteActionIndex(2); },
       {{"cbSync", {.index = 2}}}},
  };
  // The call comes first, then the listed controls are compared. A failed check does not end the
  // loop, so one run reports the failures of all entries.
  for (const TCase& c : cases) {
    c.call(*window);
    for (const auto& [name, shown] : c.shown) ExpectShown(*this, name, shown, c.operation);
  }

  // From here the getters are checked against the state left by the table: the upload line
  // visible, the error line hidden, the limit at 120 and the delete action at index 2.
  IMainForm& form = *window;
  EXPECT_EQ(form.GetUploadStatusText(), "Uploading a.txt");
  EXPECT_TRUE(form.GetUploadStatusVisible());
  EXPECT_FALSE(form.GetErrorStatusVisible());
  EXPECT_EQ(form.GetProcessingStatusText(), "Analyzing...");
  EXPECT_EQ(form.GetProxyServerValue(), "proxy.lan");
  EXPECT_EQ(form.GetProxyPasswordValue(), "s3cret");
  EXPECT_TRUE(form.GetAuthenticateChecked());
  EXPECT_EQ(form.GetUploadLimitValue(), "120");
  EXPECT_EQ(form.GetDeleteActionIndex(), 2);
  // Out of range and not a number are treated differently: a number is moved into the range
  // without a complaint, while "12a" and an empty text throw. The value must be untouched by the
  // refused call, hence the check that it still reads 120.
  EXPECT_THROW(form.SetUploadLimitValue("12a"), EConvertError);
  EXPECT_THROW(form.SetDownloadLimitValue(""), EConvertError);
  EXPECT_EQ(form.GetUploadLimitValue(), "120") << "a text that is no integer changes nothing";

  // A text longer than its label is cut, the whole of it in the tooltip.
  const std::string longName(300, 'x');
  // Three hundred letters are far wider than the page, so the cut is certain whatever font the
  // platform picks.
  form.SetUploadStatusCaption("Uploading ", longName);
  auto* upload = Find<QLabel>("lUploadStatus");
  EXPECT_THAT(upload->text().toStdString(), ::testing::EndsWith("..."));
  EXPECT_LE(upload->x() + upload->width(), Find("tsAccount")->width());
  EXPECT_EQ(upload->toolTip().toStdString(), "Uploading " + longName);
  // The label holds only the shortened text, so the getter must not be answered from it. Callers
  // get the full caption even when the user sees it cut.
  EXPECT_EQ(form.GetUploadStatusText(), "Uploading " + longName);
}

// The English language file made into one whose every text is its own
// ("T17 ..."), the placeholders kept, so each caption tells its key.
std::string DistinctLanguage(const Sandbox& sandbox) {
  // Saves the text table loaded at this moment and rewrites the saved file, so the English table
  // must still be in place when this is called. With a text of its own for each key, a control
  // that takes the wrong key is caught even where both keys read the same in English. Returns the
  // path of the new language file.
  const std::string english = sandbox.Root().string() + "/english.xml";
  // EXPECT and not ASSERT, because the ASSERT macros return nothing and this function returns a
  // string.
  EXPECT_TRUE(gTranslation.Get()->Save(english));
  const std::string source = Sandbox::ReadFile(english);
  // Matches an element that holds text only: the content may contain no angle bracket, and the
  // back reference demands a closing tag of the same name. An element that holds other elements
  // does not match as a whole, but those inside it do.
  static const std::regex leaf("<([A-Za-z0-9_]+)>([^<>]*)</\\1>");
  // The format placeholders with their optional argument index, width and precision, such as %s,
  // %d, %0:s or %.1f, and the line break mark. They have to be carried over because the program
  // fills these texts with arguments.
  static const std::regex placeholder("%(\\d+:)?-?\\d*(\\.\\d+)?[dsufxgne]|\\$NEW_LINE\\$");
  std::string out;
  int counter = 0;
  // Marks how far the source has been copied. What lies between two matches, such as the group
  // elements and line breaks, is copied unchanged, so the structure of the file stays the same and
  // only the texts differ.
  auto from = source.cbegin();
  for (std::sregex_iterator it(source.begin(), source.end(), leaf), end; it != end; ++it) {
    const std::smatch& m = *it;
    out.append(from, m[0].first);
    const std::string name = m[1].str();
    std::string text = m[2].str();
    // These two identify the language and are not captions. They get fixed values so that the
    // caption test can find the language by the key "zz"; they do not use up a number of the
    // counter.
    if (name != "Language" && name != "LanguageKey") {
      // The number comes first and the placeholders follow in their old order. If the seventeenth
      // text were "%s of %d files", it would become "T17 %s %d".
      std::string replaced = "T" + std::to_string(++counter);
      for (std::sregex_iterator p(text.begin(), text.end(), placeholder); p != end; ++p) {
        replaced += " " + p->str();
      }
      // The new text is assigned only after the inner loop, since the regex iterator still points
      // into the old one while it runs.
      text = replaced;
    } else {
      text = name == "Language" ? "Distinct" : "zz";
    }
    out += "<" + name + ">" + text + "</" + name + ">";
    from = m[0].second;
  }
  // The rest after the last match, which includes the closing tags of the enclosing elements;
  // without it the file would not be well-formed XML.
  out.append(from, source.cend());
  return sandbox.WriteFile("program/language/zz.xml", out).string();
}

// The layout rules at creation and after a translation.
TEST_F(MainFormTest, TheGeneralBoxesStackInAColumnAndTheGroupsStartFolded) {
  // The state after linking is the starting point for the positions below, most of which are
  // derived from other controls rather than given as numbers, so they hold whatever height the
  // font gives a control.
  Link();
  QWidget* previous = nullptr;
  for (const char* name : {"cbShowBalloonHint", "cbRunOnWinStartup", "cbOpenFolderOnStartup",
                           "cbUseSSL", "cbHandleScreenshots"}) {
    const QWidget* box = Find(name);
    EXPECT_EQ(box->x(), 16) << name;
    // The first box sits at 40, each further one 9 pixels under the end of the one before. A first
    // box 17 pixels high would put the second at 40 + 17 + 9 = 66.
    EXPECT_EQ(box->y(), previous ? previous->y() + previous->height() + 9 : 40) << name;
    EXPECT_FALSE(box->isHidden()) << name;
    previous = Find(name);
  }
  // The open group ends 25 pixels below the top of its last box, so its height depends on the
  // whole column above it. The folded groups checked next all have the fixed height of 34.
  EXPECT_EQ(Find("gbGeneral")->height(), Find("cbHandleScreenshots")->y() + 25);
  EXPECT_EQ(Find("gbSync")->height(), 34);
  EXPECT_EQ(Find("gbAdvanced")->height(), 34);
  EXPECT_EQ(Find("gbAccount")->height(), 34);
  EXPECT_FALSE(Find("iGeneralShown")->isHidden()) << "the General group starts open";
  EXPECT_EQ(Find("gbSync")->y(), Find("gbGeneral")->y() + Find("gbGeneral")->height() + 1);
  EXPECT_EQ(Find("lSFolderStatus")->x(), Find("lState")->x() + Find("lState")->width() + 5);
  EXPECT_EQ(Find("lMainAccount")->x(), 11);
  EXPECT_EQ(Find("gSpace")->pos(), QPoint(9, 18));
  EXPECT_EQ(Find("tbGeneral")->x(), 3);
  EXPECT_FALSE(Find("bApply")->isEnabled());
  EXPECT_TRUE(Find("gbLanguage")->isHidden()) << "not a multi-language installation";

  // The language group of a multi-language installation, with its list.
  Registry machine(RegRoot::LocalMachine);
  // The value has to be in the registry before FindLangs runs, because that is the call that
  // reacts to it. SetControlsEx afterwards lays the page out again with the language group in it.
  ASSERT_TRUE(machine.CreateKey("Software\\Vexil"));
  ASSERT_TRUE(machine.WriteString("Software\\Vexil", "MultiLanguage", "True"));
  UserOptions().Language->AddDefault();
  window->FindLangs();
  window->SetControlsEx(true);
  EXPECT_FALSE(Find("gbLanguage")->isHidden());
  EXPECT_EQ(Find<QComboBox>("cbLanguage")->count(), UserOptions().Language->List.Count());
}

// A translation lays the window out again; a busy text in view is written
// again in the new language.
TEST_F(MainFormTest, AfterATranslationTheBusyTextReappearsInTheNewLanguage) {
  Link();
  // A function and not a stored string: it looks the text up when called, so after the table is
  // replaced it gives the new language. A status of the application other than normal takes the
  // place of the processing kind in both languages.
  const auto busyText = [] {
    const TApplicationStatus status = Desktop().AppStatus();
    return status != TApplicationStatus::asNormal
               ? TMyProc::GetStatusText(status)
               : TMyProc::GetStatusText(TProcessingFormStatus::pfsLoadSyncData);
  };
  MainController().Processing(true, TProcessingFormStatus::pfsLoadSyncData);
  const std::string english = Text("lProcessingStatus");
  // Both this and the next check must hold first. If no busy text were in view, its reappearance
  // after the translation would prove nothing.
  ASSERT_EQ(english, busyText());
  ASSERT_FALSE(Find("lProcessingStatus")->isHidden());
  // The table is replaced before the layout runs, as SetControlsEx writes the captions from
  // whatever table is loaded. The generated file makes sure that the new text differs from the
  // English one.
  ASSERT_TRUE(LoadTextTable(DistinctLanguage(sandbox)));
  window->SetControlsEx(true);
  EXPECT_FALSE(Find("lProcessingStatus")->isHidden());
  EXPECT_NE(Text("lProcessingStatus"), english);
  EXPECT_EQ(Text("lProcessingStatus"), busyText()) << "the same busy kind, in the new language";
  // Ending the processing has to hide the text again even though the language changed while it was
  // shown.
  MainController().Processing(false, TProcessingFormStatus::pfsNone);
  EXPECT_TRUE(Find("lProcessingStatus")->isHidden());
}

// A page button shows its page and is the one pressed; the history link is
// on every page but the last while linked.
TEST_F(MainFormTest, APageButtonShowsItsPageAndStaysPressed) {
  Link();
  auto* pages = Find<QTabWidget>("pcMain");
  // The same walk is made twice, once by clicks and once by direct calls, because both ways have
  // to leave the buttons and the page in the same state.
  for (const bool bySetActivePage : {false, true}) {
    // No page follows itself, not even from the end of the first round to the start of the second,
    // so each step is a real change. The walk ends on page 0, the page where it began.
    for (int tag : {2, 5, 4, 1, 3, 0}) {
      if (bySetActivePage) {
        window->SetActivePage(tag);
      } else {
        Click(PageButton(*this, tag));
      }
      EXPECT_EQ(pages->currentIndex(), tag);
      for (int other = 0; other < TfMain::kPageCount; ++other) {
        // Looks at all the buttons and not just the chosen one, so a button left pressed from the
        // step before is noticed.
        EXPECT_EQ(PageButton(*this, other)->Down(), other == tag) << tag << " " << other;
      }
      // Tags 0 to 4 show the link and 5, the Mobile page, hides it.
      EXPECT_EQ(!Find("lHistory")->isHidden(), tag < 5) << tag;
    }
  }
  // The link is updated when a page is set, so the page has to be changed after the folder is
  // unlinked for the check to see it.
  Desktop().SetLinked(false);
  window->SetActivePage(1);
  EXPECT_TRUE(Find("lHistory")->isHidden()) << "not linked";

  // Back on the Account page the Advanced arrows show the folded group.
  Find("ImageShown")->show();
  // The two pictures are put into the wrong state by hand, as if the group were open. Returning to
  // the Account page has to correct them, which would stay unproved if they were right already.
  Find("ImageHidden")->hide();
  window->SetActivePage(0);
  EXPECT_TRUE(Find("ImageShown")->isHidden());
  EXPECT_FALSE(Find("ImageHidden")->isHidden());
}

// The pointer leaves a control: the leave notice the toolkit sends.
void Leave(QWidget* control) {
  // sendEvent runs the handler before it returns and does not take the event over, so an event on
  // the stack will do. Nothing is moved by this: the position the window takes for the pointer is
  // the fixture's cursor, which a test sets before it calls this.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(control, &leave);
}

// The Account page's groups open only while linked, fold when the pointer
// stayed away for 200 ms, and opening the Account group folds Advanced.
TEST_F(MainFormTest, TheAccountPagesGroupsOpenWhileLinkedAndFoldWhenThePointerStaysAway) {
  Link();
  QWidget* advanced = Find("gbAdvanced");
  QWidget* account = Find("gbAccount");
  // The open height is worked out from the last control of the group plus 8 pixels and not written
  // as a number, since it changes with the height of the font.
  const int advancedHeight = Find("bOpenRecycle")->y() + Find("bOpenRecycle")->height() + 8;
  const int accountHeight = Find("lAccountType")->y() + Find("lAccount")->height() + 8;

  Desktop().SetLinked(false);
  // The click is made while no folder is linked and enough time is given for an opening to finish;
  // the height has to remain at the folded 34 all the same.
  Click(Find("bAdvanced"));
  Run(std::chrono::milliseconds(300));
  EXPECT_EQ(advanced->height(), 34) << "no folder linked";

  auto* arrow = dynamic_cast<TsPNGButton*>(Find("bAdvanced"));
  ASSERT_NE(arrow, nullptr);
  // Taken while the group is folded, to be the reference for all the arrow comparisons further
  // down, for the Account group's button as well. It has to be read before the first opening.
  const QImage foldedArrow = arrow->PngImgUp();

  Desktop().SetLinked(true);
  // The group's caption opens it just like its arrow button, which is used for the later openings.
  Click(Find("lAdvanced"));
  Run(std::chrono::milliseconds(300));
  EXPECT_EQ(advanced->height(), advancedHeight);
  EXPECT_FALSE(Find("ImageShown")->isHidden());
  EXPECT_NE(arrow->PngImgUp(), foldedArrow) << "the open group's arrow points the other way";

  // The pointer leaves, but comes back within the 200 ms.
  const QPoint inside = Find("tsAccount")->mapToGlobal(advanced->geometry().center());
  // A point near the corner of the page, outside the group's rectangle. Both points are in screen
  // coordinates and were taken while the group is open, since its rectangle is smaller when
  // folded.
  const QPoint outside = Find("tsAccount")->mapToGlobal(QPoint(5, 5));
  cursor = outside;
  // The leave notice goes to a button here and to the group itself in the next round; either of
  // them starts the wait. After 150 ms away and 100 ms back, 250 ms have passed, so the 200 ms are
  // over and the group stays open only because the pointer is inside again.
  Leave(Find("bChange"));
  Run(std::chrono::milliseconds(150));
  cursor = inside;
  Run(std::chrono::milliseconds(100));
  EXPECT_EQ(advanced->height(), advancedHeight) << "the pointer was back in time";

  cursor = outside;
  Leave(advanced);
  // Ten milliseconds short of the limit, to show that folding does not start early. The 300 ms
  // that follow cover the rest of the wait and the folding itself.
  Run(std::chrono::milliseconds(190));
  EXPECT_EQ(advanced->height(), advancedHeight) << "not yet";
  Run(std::chrono::milliseconds(300));
  EXPECT_EQ(advanced->height(), 34) << "folded after 200 ms away";
  EXPECT_TRUE(Find("ImageShown")->isHidden());
  EXPECT_EQ(arrow->PngImgUp(), foldedArrow);

  Click(Find("bAdvanced"));
  Run(std::chrono::milliseconds(300));
  ASSERT_EQ(advanced->height(), advancedHeight);
  // The pointer is put over the Account group before it is opened, so that this group does not
  // count as one the pointer has left.
  cursor = Find("tsAccount")->mapToGlobal(account->geometry().center());
  Click(Find("bAccount"));
  Run(std::chrono::milliseconds(300));
  EXPECT_EQ(account->height(), accountHeight);
  EXPECT_EQ(advanced->height(), 34) << "the Account group folds Advanced";
  EXPECT_FALSE(Find("iAccountHidden")->isHidden());
  EXPECT_TRUE(Find("iAccountShown")->isHidden());
  // An open Account group shows a different arrow from the folded one, while the Advanced button
  // must have returned to the folded picture, although it was folded by another button and not by
  // its own.
  EXPECT_NE(dynamic_cast<TsPNGButton*>(Find("bAccount"))->PngImgUp(), foldedArrow);
  EXPECT_EQ(arrow->PngImgUp(), foldedArrow) << "Advanced folded with its arrow";

  // The selection button folds the group before its action.
  Click(Find("bAdvanced"));
  Run(std::chrono::milliseconds(300));
  ASSERT_EQ(advanced->height(), advancedHeight);
  // The height is checked after the button's action was started, so the group has to be folded by
  // the click itself; the pointer never left it in this step.
  Click(Find("bSelectFolders"));
  Run(std::chrono::milliseconds(300));
  EXPECT_EQ(advanced->height(), 34);
}

// The General page is an accordion: one group open, the others folded,
// stacked 1 pixel apart.
TEST_F(MainFormTest, TheGeneralPagesGroupsOpenOneAtATime) {
  Link();
  Registry machine(RegRoot::LocalMachine);
  // Without this entry the language group stays hidden and the accordion would have two groups
  // only. It has to be written before FindLangs is called.
  ASSERT_TRUE(machine.CreateKey("Software\\Vexil"));
  ASSERT_TRUE(machine.WriteString("Software\\Vexil", "MultiLanguage", "True"));
  UserOptions().Language->AddDefault();
  window->FindLangs();
  window->SetActivePage(1);
  QWidget* general = Find("gbGeneral");
  QWidget* sync = Find("gbSync");
  QWidget* language = Find("gbLanguage");
  // Both are read while General is still open from the start; all later positions are measured
  // from this top edge, and the open height is compared again after a fold and a reopening.
  const int top = general->y();
  const int open = general->height();

  // Opening one group folds the one that was open. With top as the start, Sync moves to top + 35,
  // and with its open height of 85 the Language group follows at top + 35 + 86 = top + 121.
  Click(Find("lSync"));
  Run(std::chrono::milliseconds(400));
  EXPECT_EQ(general->height(), 34);
  EXPECT_EQ(sync->height(), 85);
  EXPECT_EQ(sync->y(), top + 34 + 1);
  EXPECT_EQ(language->y(), sync->y() + 85 + 1);
  EXPECT_FALSE(Find("iSyncShown")->isHidden());
  EXPECT_TRUE(Find("iGeneralShown")->isHidden());

  Click(Find("bLanguage"));
  Run(std::chrono::milliseconds(400));
  EXPECT_EQ(sync->height(), 34);
  EXPECT_EQ(language->height(), 65);
  // Sync keeps its place, as the group above it stays folded. Language, now the open one, moves up
  // to top + 70, right under the folded Sync.
  EXPECT_EQ(sync->y(), top + 34 + 1);
  EXPECT_EQ(language->y(), sync->y() + 34 + 1);

  Click(Find("iGeneralHidden"));
  Run(std::chrono::milliseconds(400));
  EXPECT_EQ(language->height(), 34);
  // The reopened group is 2 pixels lower than it was at the start, while the group below it is
  // placed by the starting height. A change to either number has to take the other into account.
  EXPECT_EQ(general->height(), open - 2);
  EXPECT_EQ(sync->y(), top + open + 1);
  EXPECT_EQ(language->y(), sync->y() + 34 + 1);

  // Folding the open group leaves the others where the rule puts them.
  Click(Find("bGeneral"));
  // A click on the open group's own button folds it and opens nothing in its place, so all three
  // can be folded at once, each 35 pixels below the one before.
  Run(std::chrono::milliseconds(400));
  EXPECT_EQ(general->height(), 34);
  EXPECT_EQ(sync->y(), top + 34 + 1);
  EXPECT_EQ(language->y(), sync->y() + 34 + 1);
  EXPECT_TRUE(Find("iGeneralShown")->isHidden());
}

TEST_F(MainFormTest, TheAccountPageShowsTheAccountJoinedOrNot) {
  Link();
  // Used twice, for shown and for hidden, so that the same set has to come and go with the
  // account.
  const std::vector<const char*> joinedOnly = {"lAccount",      "lUnlink",    "lComputerName",
                                               "lFromComputer", "gbAdvanced", "lState",
                                               "lSFolderStatus"};
  EXPECT_EQ(Text("lMainAccount"), "ann@example.com");
  EXPECT_EQ(Text("lAccount"), "ann@example.com");
  EXPECT_EQ(Text("lComputerName"), "desk");
  EXPECT_EQ(Text("lLinked"), Format(TranslatedText("SyncTranslation", "mes1_"), {"Vexil"}));
  // The line for a joined account stays on one line. The text shown without an account is wrapped
  // instead, and its label is then stretched to 5 pixels before the edge of the page.
  EXPECT_FALSE(Find<QLabel>("lLinked")->wordWrap());
  for (const char* name : joinedOnly) EXPECT_FALSE(Find(name)->isHidden()) << name;

  window->ShowAccountStatus(false);
  EXPECT_EQ(Text("lMainAccount"), TranslatedText("SyncTranslation", "statusNotYet"));
  EXPECT_EQ(Text("lLinked"), Format(TranslatedText("SyncTranslation", "mes2_"), {"Vexil"}));
  auto* linked = Find<QLabel>("lLinked");
  EXPECT_TRUE(linked->wordWrap());
  EXPECT_EQ(linked->width(), Find("tsAccount")->width() - linked->x() - 5);
  for (const char* name : joinedOnly) EXPECT_TRUE(Find(name)->isHidden()) << name;
  // The groups of the General page do not depend on an account, so hiding the account's controls
  // must not reach them.
  EXPECT_FALSE(Find("gbGeneral")->isHidden());
  EXPECT_FALSE(Find("gbSync")->isHidden());
  EXPECT_TRUE(Find("gSpace")->isHidden()) << "no space gauge without an account";
  // Takes the window out of the tray so that the grab shows it as the user would see it; the
  // events are processed first to let the layout and painting finish.
  window->ChangeInTrayState(false);
  QApplication::processEvents();
  EXPECT_TRUE(SaveScreen(*window, "TfMain", GrabState("account-not-joined")));
}

// A login longer than the room beside it is cut with "..." where it would
// run out of the page's column or the page, and shown whole in its tooltip.
TEST_F(MainFormTest, ALongLoginIsCutWithinItsColumnAndPageAndShownWholeInItsTooltip) {
  Link();
  // Long enough to be cut in both places, the narrow column with the page buttons and the wider
  // Account page.
  const std::string login = "ann.lee.of.the.accounts.department@branch-office.example.com";
  Account().SetLogin(login);
  window->ShowAccountStatus(true);
  // Each label is paired with the parent whose width limits it. The cut label has to end at least
  // 5 pixels before that parent's right edge.
  for (const auto& [name, room] :
       {std::pair{"lMainAccount", "PanelTop"}, std::pair{"lAccount", "tsAccount"}}) {
    SCOPED_TRACE(name);
    const auto* label = Find<QLabel>(name);
    EXPECT_TRUE(label->text().endsWith("...")) << label->text().toStdString();
    EXPECT_EQ(label->toolTip().toStdString(), login);
    EXPECT_LE(label->x() + label->width(), Find(room)->width() - 5);
  }
  EXPECT_TRUE(SaveScreen(*window, "TfMain", GrabState("account-long-login")));

  // The same labels are filled again with a short login. The tooltip has to be emptied too, or the
  // long login would still pop up over the short one.
  Account().SetLogin("ann@example.com");
  window->ShowAccountStatus(true);
  EXPECT_EQ(Text("lAccount"), "ann@example.com") << "a login that fits is whole again";
  EXPECT_TRUE(Find("lAccount")->toolTip().isEmpty());
}

TEST_F(MainFormTest, TheFolderStatusLineIsTheLinkedFoldersOrNotSet) {
  Link();
  auto* status = Find<QLabel>("lSFolderStatus");
  EXPECT_TRUE(Desktop().Linked());
  for (const char* name : {"bAdvanced", "lAdvanced", "bChange", "bSelectFolders", "bAccount",
                           "lcmAccount", "lGeneral", "bGeneral", "lSync", "bSync"}) {
    EXPECT_TRUE(Find(name)->isEnabled()) << name;
  }
  EXPECT_EQ(Text("lFolderLocation"), rootPath);
  EXPECT_FALSE(status->text().isEmpty());
  EXPECT_EQ(tray->hint, status->text().toStdString()) << "the tray's hint is the status line";

  // Shown beforehand, so that its disappearance after the next call is a real change and not the
  // state it started in.
  window->SetUploadStatusVisible(true);
  window->ShowSFolderStatus(false);
  // ShowSFolderStatus(false) does more than write the text: it also takes the linked state away
  // from the desktop, changes the tray's icon and hint, disables the account controls and hides
  // the activity lines and the history link.
  EXPECT_FALSE(Desktop().Linked());
  EXPECT_EQ(status->text().toStdString(), TranslatedText("SyncTranslation", "statusNotSet"));
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(tray->iconId, 101);
  EXPECT_EQ(tray->hint, TranslatedText("SyncTranslation", "statusNotSet"));
  for (const char* name :
       {"bAdvanced", "lAdvanced", "bChange", "bSelectFolders", "bAccount", "lcmAccount"}) {
    EXPECT_FALSE(Find(name)->isEnabled()) << name;
  }
  for (const char* name :
       {"lUploadStatus", "lDownloadStatus", "lOtherStatus", "lErrorStatus", "lHistory"}) {
    EXPECT_TRUE(Find(name)->isHidden()) << name;
  }
  // The progress text follows the end of the status text, so it has to be moved whenever the
  // status changes its width.
  EXPECT_EQ(Find("lAnalyzeProgress")->x(), status->x() + status->width() + 5);

  // The controller's record: text, colour and tooltip (only when given).
  window->SetFolderStatusRecord({"Folder is synchronized", 0x0000FF, "Two errors"});
  EXPECT_EQ(status->text().toStdString(), "Folder is synchronized");
  // The record's colour is in blue-green-red order with red in the lowest byte, so 0x0000FF is
  // pure red and not blue.
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
  EXPECT_EQ(status->toolTip().toStdString(), "Two errors");
  EXPECT_EQ(window->GetFolderStatusRecord(), "Folder is synchronized");
}

TEST_F(MainFormTest, TheVisibleActivityLinesStackUnderTheFolderStatus) {
  Link();
  IMainForm& form = *window;
  form.SetUploadStatusCaption("Uploading ", "a.txt");
  form.SetDownloadStatusCaption("Downloading ", "b.txt");
  form.SetOtherStatusCaption("Moving", "");
  form.SetErrorStatusCaption("1 error", "");
  // The second of the four lines is left hidden, which tests that the others close the gap instead
  // of keeping its place free.
  form.SetUploadStatusVisible(true);
  form.SetDownloadStatusVisible(false);
  form.SetOtherStatusVisible(true);
  form.SetErrorStatusVisible(true);
  // The call both places the visible lines and returns their texts from top to bottom. Each text
  // has a line break in front, the first included, so the result can be appended directly to
  // another text.
  EXPECT_EQ(form.ValignStatuses(), "\r\nUploading a.txt\r\nMoving\r\n1 error");
  const QWidget* status = Find("lSFolderStatus");
  // The first visible line starts 5 pixels below the folder status, and each further one 5 pixels
  // below the end of the line before it.
  int top = status->y() + status->height() + 5;
  for (const char* name : {"lUploadStatus", "lOtherStatus", "lErrorStatus"}) {
    EXPECT_EQ(Find(name)->y(), top) << name;
    top += Find(name)->height() + 5;
  }
  form.SetUploadStatusVisible(false);
  form.SetOtherStatusVisible(false);
  form.SetErrorStatusVisible(false);
  // Without a visible line the result is empty and does not contain a lone line break.
  EXPECT_EQ(form.ValignStatuses(), "");
}

// The gauge's colour as the user sees it.
QColor GaugeColour(const MainFormTest& test) {
  return test.Find("gSpace")->palette().color(QPalette::Highlight);
}

TEST_F(MainFormTest, TheSpaceGaugeShowsTheUsedShareOfTheQuota) {
  Link();
  // The flag arms the warning at 80 percent. The cases below reach 95 and 100 percent and would
  // otherwise bring up message windows in the middle of the table.
  MainController()._fmpercentused = false;  // the warning has its own test
  TAccount& account = Account();
  auto* gauge = Find<TsGaugeEx>("gSpace");
  const std::string ofTen =
      Format(TranslatedText("SyncTranslation", "mes5_"), {TMyProc::BytesToText(kTenGiB)});
  struct TCase {
    // Both in bytes. The free space is tried beyond the quota and below zero too: twice the quota
    // free gives 0 percent, and minus one quota, which would work out as 200 percent used, is held
    // at 100.
    std::int64_t quota, free;
    // The whole number on the gauge, while the text keeps one decimal: 651 thousandths free leave
    // 34.9 percent used, which the gauge rounds to 35.
    int progress;
    // In the table, 35 percent is blue, 70 yellow and 95 red. The first constant, 0xFFD3A3, reads
    // as red A3, green D3, blue FF once its bytes are turned round. Not set for the quota of zero,
    // where the colour is not checked.
    std::optional<QColor> colour;  // blue-green-red 0xFFD3A3, 0x7BE3FF, 0x9898FF
    // With a quota of zero there is no share to compute, so the gauge stays in view at 0 but
    // carries no text.
    std::string left;              // empty: no text
  };
  const TCase cases[] = {
      {kTenGiB, kTenGiB * 651 / 1000, 35, QColor(0xA3, 0xD3, 0xFF), "34.9% " + ofTen},
      {kTenGiB, kTenGiB * 3 / 10, 70, QColor(0xFF, 0xE3, 0x7B), "70.0% " + ofTen},
      {kTenGiB, kTenGiB / 20, 95, QColor(0xFF, 0x98, 0x98), "95.0% " + ofTen},
      {kTenGiB, kTenGiB * 2, 0, QColor(0xA3, 0xD3, 0xFF), "0.0% " + ofTen},
      {kTenGiB, -kTenGiB, 100, QColor(0xFF, 0x98, 0x98), "100.0% " + ofTen},
      {0, 100, 0, std::nullopt, ""},
  };
  for (const TCase& c : cases) {
    // The account is changed directly and nothing announces it, so FillSpaceBar has to be called
    // for the gauge to take the new figures.
    account.Space = c.quota;
    account.FreeSpace = c.free;
    window->FillSpaceBar(true);
    const std::string what = std::to_string(c.quota) + "/" + std::to_string(c.free);
    EXPECT_EQ(gauge->value(), c.progress) << what;
    if (c.colour) {
      EXPECT_EQ(GaugeColour(*this), *c.colour) << what;
    }
    EXPECT_EQ(gauge->ShowTextAdv(), !c.left.empty()) << what;
    if (!c.left.empty()) {
      EXPECT_EQ(gauge->TextAdvLeft().toStdString(), c.left) << what;
    }
    EXPECT_FALSE(gauge->isHidden()) << what;
  }
  // Called while the last case's zero quota has left the gauge without a text. Nothing is compared
  // here; the caption itself is checked in the menu test.
  window->UpdateFreeSpaceMenuCaption();
  window->FillSpaceBar(false);
  EXPECT_TRUE(gauge->isHidden());
}

// A free 10 GB account is offered 5 GB more the first time the gauge shows;
// the page buttons move below the offer.
TEST_F(MainFormTest, AFreeTenGigabyteAccountIsOfferedFiveGigabytes) {
  Link();
  MainController()._fmpercentused = false;
  // The offer is already in view after linking, because the fixture's default account is a free
  // one with a quota of exactly 10 GiB.
  auto* offer = Find<TsPNGButton>("tbExpandFreeSpace");
  EXPECT_FALSE(offer->isHidden());
  EXPECT_EQ(offer->Caption().toStdString(),
            Format(TranslatedText("SyncTranslation", "get5GbFree"), {5}));
  EXPECT_FALSE(MainController().showGetMoreSpaceCaption);
  // The offer pushes the column of page buttons down: the first starts 13 pixels below it, and the
  // rest follow without a gap.
  EXPECT_EQ(PageButton(*this, 0)->y(), offer->y() + offer->height() + 13);
  for (int tag = 1; tag < TfMain::kPageCount; ++tag) {
    EXPECT_EQ(PageButton(*this, tag)->y(),
              PageButton(*this, tag - 1)->y() + PageButton(*this, tag - 1)->height())
        << tag;
  }
  window->SetExpandFreeSpaceVisible(false);
  // With the offer gone, the first page button takes its very place, so the column leaves no hole
  // at the top.
  EXPECT_EQ(PageButton(*this, 0)->y(), offer->y());

  // The gauge is hidden first so that the next call shows it afresh, which is when the offer is
  // decided. With a quota of 20 GiB it has to stay away.
  window->FillSpaceBar(false);
  Account().Space = 2 * kTenGiB;
  window->FillSpaceBar(true);
  EXPECT_TRUE(offer->isHidden()) << "only for exactly 10 GB";
}

// At 80 % the run warns once: a free account with room left gets the
// message window that leads to the payment page, a premium one the
// question that opens the recycle bin, a full free account nothing.
TEST_F(MainFormTest, EightyPercentUsedWarnsOncePerRun) {
  RecordingOpener opener(sandbox);
  std::vector<std::shared_ptr<TScriptedMessageForm>> boxes;
  // Must be bound before Link, as the warning comes up while the account is being linked. Each
  // request for a message form adds one to the list, so the size of the list is the number of
  // warnings, and the shared pointers keep the forms alive to be inspected afterwards.
  gInterfaceController.Get()->PNGMessageForms.Bind([&boxes] {
    boxes.push_back(std::make_shared<TScriptedMessageForm>());
    return boxes.back();
  });
  ScriptedDialogs dialogs;

  // 85 percent used is over the threshold, and the quota of 20 GiB keeps the 5 GB offer, made at
  // exactly 10 GiB, out of this test.
  Link(85, 2 * kTenGiB);
  ASSERT_EQ(boxes.size(), 1u);
  const TScriptedMessageForm& box = *boxes[0];
  // The texts name the threshold of 80 percent and not the 85 percent really in use.
  EXPECT_EQ(box.mess, Format(TranslatedText("Common", "freespaceUsed"), {"80%"}));
  EXPECT_EQ(box.caption, Format(TranslatedText("Common", "freespaceUsedDesc"), {"80%"}));
  EXPECT_TRUE(box.dontShowBox);
  EXPECT_EQ(box.modalShows, 1);
  // The window is still kept in the list, so the answer can be given after it was shown. Yes
  // closes it and opens the payment page, whose address is the last argument of the recorded call.
  EXPECT_EQ(boxes[0]->Press(mbYes), caFree);
  const auto calls = opener.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0].back(), ::testing::EndsWith("/payment.jsp"));
  auto* offer = Find<TsPNGButton>("tbExpandFreeSpace");
  EXPECT_FALSE(offer->isHidden());
  EXPECT_EQ(offer->Caption().toStdString(), TranslatedText("Common", "getMoreSpace"));
  EXPECT_TRUE(MainController().showGetMoreSpaceCaption);
  // The warning clears the flag, and this is what makes it come once per run; the next filling of
  // the gauge finds it cleared and stays silent.
  EXPECT_FALSE(MainController()._fmpercentused);

  window->FillSpaceBar(true);
  EXPECT_EQ(boxes.size(), 1u) << "once per run";
  EXPECT_EQ(dialogs.Count(), 0u);

  // A premium account is asked whether to open the recycle bin.
  MainController()._fmpercentused = true;
  Account().premium = true;
  // The answer has to be queued before the gauge is filled, because the question is asked during
  // that call. No leaves the recycle bin closed.
  dialogs.Answer(mrNo);
  window->FillSpaceBar(true);
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().text, Format(TranslatedText("Common", "openRecycle"), {"80%"}));
  EXPECT_EQ(boxes.size(), 1u);
  window->FillSpaceBar(true);
  EXPECT_EQ(dialogs.Count(), 1u);

  // A free account without any room left is not warned by the gauge.
  MainController()._fmpercentused = true;
  Account().premium = false;
  // With no free space the gauge gives no warning to a free account. The flag is still set
  // afterwards, since it is cleared by a warning given and not by reaching the threshold.
  Account().FreeSpace = 0;
  window->FillSpaceBar(true);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(dialogs.Count(), 1u);
  EXPECT_TRUE(MainController()._fmpercentused);
}

TEST_F(MainFormTest, EveryCaptionComesFromTheTextTable) {
  Link();
  TLanguageOptions& languages = *UserOptions().Language;
  languages.Path = sandbox.Dir("program/language").string();
  // The returned path is not needed: LoadList finds the file in the language folder, and the
  // language is then fetched by its key.
  DistinctLanguage(sandbox);
  languages.LoadList();
  TLanguage* distinct = languages.GetLangByKey("zz");
  ASSERT_NE(distinct, nullptr);
  MainController().OnLanguageChange(distinct);
  // The change is carried out by a message, so nothing is translated until the loop has run.
  MainLoop().ProcessPending();  // the language-change message
  // The first check shows that the window took the new texts, the second that they are not the
  // English ones. Without the second, the whole table below could be compared against English,
  // where equal texts hide a wrong key.
  ASSERT_EQ(TranslatedText("MainForm", "Apply"), Text("bApply")) << "the new texts are loaded";
  ASSERT_NE(TranslatedText("MainForm", "Apply"), "Apply");

  // Looks the text up in the table loaded at the time of the call, so the list below must be built
  // after the language change.
  const auto T = [](const char* group, const char* key) { return TranslatedText(group, key); };
  const auto Product = [&](const char* group, const char* key) {
    return Format(T(group, key), {"Vexil"});
  };
  // The expected texts include what the window adds itself: a colon after field names, "..." on
  // buttons that lead on to a dialog, and the filled-in arguments. Hidden controls are listed as
  // well, as they are translated too.
  const std::pair<const char*, std::string> captions[] = {
      {"bApply", T("MainForm", "Apply")},
      {"bOk", T("Common", "OK")},
      {"bCancel", T("Common", "Cancel")},
      {"lcmAccount", T("MainForm", "Account")},
      {"lName", T("MainForm", "Name")},
      {"wlChangePassword", T("MainForm", "changePassword")},
      {"lLastLogin", T("MainForm", "lastLogin")},
      {"lExpirationDate", T("MainForm", "expirationDate")},
      {"lAccountType", T("MainForm", "accountType")},
      {"lFormCaption", T("MainMenu", "preferences")},
      {"lViewLog", T("MainMenu", "viewLog")},
      {"tbAccount", T("MainForm", "Account")},
      {"tbGeneral", T("OptionsForm", "General")},
      {"tbBandwidth", T("MainForm", "bandwidth")},
      {"tbProxy", T("OptionsForm", "Proxy")},
      {"tbAbout", T("MainForm", "About")},
      {"tbMobile", T("MainForm", "MobileApps")},
      {"tbExpandFreeSpace", Format(T("SyncTranslation", "get5GbFree"), {5})},
      {"bSelectFolders", T("Common", "Select") + "..."},
      {"bChange", T("Common", "Change") + "..."},
      {"bOpenRecycle", T("PopupMenus", "Open") + "..."},
      {"lUnlink", T("AccountForm", "unlink")},
      {"lFolderLocationCaption", Format(T("AccountForm", "folderLocationCaption_"), {"Vexil"})},
      {"lState", T("AccountForm", "State") + ":"},
      {"lFromComputer", T("AccountForm", "fromComputer") + ":"},
      {"lHistory", T("Toolbars", "sHistoryHint")},
      {"lSelectFoldersCaption", T("AccountForm", "selectFoldersCaption")},
      {"lSelectFolders", T("AccountForm", "selectFolders")},
      {"lRecycleDesc", T("Common", "recycleDesc")},
      {"lAdvanced", T("MainForm", "advanced")},
      {"lRecycle", T("RecycleForm", "Caption")},
      {"cbShowBalloonHint", T("OptionsForm", "showBalloonHint")},
      {"cbRunOnWinStartup", Product("OptionsForm", "runOnWinStartup_")},
      {"cbUseSSL", T("OptionsForm", "UseSSL")},
      {"cbHandleScreenshots", T("OptionsForm", "HandleScreenshots")},
      {"cbOpenFolderOnStartup", Product("OptionsForm", "openFolderOnStartup_")},
      {"lSync", T("MainMenu", "syncsettings")},
      {"lGeneral", T("OptionsForm", "generalSettings")},
      {"lLanguage", T("MainMenu", "Language")},
      {"lWhendeleted", T("OptionsForm", "whenDeletedOnLocal")},
      {"lUSegmentSize", T("OptionsForm", "uSegmentSize") + ":"},
      {"lDSegmentSize", T("OptionsForm", "dSegmentSize") + ":"},
      {"cbUToLimitSpeed", T("OptionsForm", "uToLimitSpeed")},
      {"cbDToLimitSpeed", T("OptionsForm", "dToLimitSpeed")},
      {"gbUpload", T("SyncTranslation", "uploading")},
      {"gbDownload", T("SyncTranslation", "downloading")},
      {"lUMaxSpeed", T("SyncTranslation", "kbsec")},
      {"lDMaxSpeed", T("SyncTranslation", "kbsec")},
      {"lUSegmentKB", T("SyncTranslation", "kb")},
      {"lDSegmentKB", T("SyncTranslation", "kb")},
      {"cbUseProxy", T("OptionsForm", "UseProxy")},
      {"lProxyServer", T("OptionsForm", "server") + ":"},
      {"lProxyPort", T("OptionsForm", "Port") + ":"},
      {"cbUseIESettings", T("OptionsForm", "useIESettings")},
      {"cbAuthenticate", T("OptionsForm", "authenticate")},
      {"lProxyUser", T("OptionsForm", "User") + ":"},
      {"lProxyPassword", T("OptionsForm", "Password") + ":"},
      {"lHttp", build::kProductSite},
      {"lCheckForUpdates", T("MainMenu", "checkForUpdates")},
      {"lFeatures", T("AboutForm", "features")},
      {"lBlog", T("AboutForm", "blog")},
      {"lUpgradeToGet100", Format(T("AboutForm", "lGetGB_"), {100})},
      {"wlApple", Product("MainForm", "wlApple")},
      {"wlAndroid", Product("MainForm", "wlAndroid")},
      {"lLinked", Product("SyncTranslation", "mes1_")},
  };
  for (const auto& [name, text] : captions) EXPECT_EQ(Text(name), text) << name;
  // The order of the choices is the meaning of the index that SetDeleteActionIndex takes: 0 asks,
  // 1 deletes and 2 restores.
  auto* choices = Find<QComboBox>("cbSync");
  ASSERT_EQ(choices->count(), 3);
  EXPECT_EQ(choices->itemText(0).toStdString(), T("OptionsForm", "ask"));
  EXPECT_EQ(choices->itemText(1).toStdString(), T("OptionsForm", "deleteThemOnLocal"));
  EXPECT_EQ(choices->itemText(2).toStdString(), T("OptionsForm", "restoreThemOnServer"));
  EXPECT_EQ(window->windowTitle().toStdString(), "Vexil");
  EXPECT_EQ(Text("lAboutVersion"), TMyProc::VersionToStr(Desktop().Version, true, true, true));
  EXPECT_THAT(Text("lAboutVersion"), ::testing::StartsWith("v"));
  EXPECT_THAT(Text("lCopyright"), HasSubstr("\u00A9"));
  EXPECT_THAT(Text("lCopyright"), HasSubstr("2009"));

  // The get-more-space button says what it offers now.
  MainController().showGetMoreSpaceCaption = true;
  // The flag alone changes nothing on the button; the caption is chosen between the offer and the
  // get-more-space text when the translation is applied.
  window->SetTranslation();
  EXPECT_EQ(Text("tbExpandFreeSpace"), T("Common", "getMoreSpace"));

  // A language file that does not load leaves the English texts.
  MainController().OnLanguageChange(nullptr);
  // No language at all brings back the built-in English. It is done before the broken file is
  // tried, so that English is the state which the failed loading has to preserve.
  MainLoop().ProcessPending();
  ASSERT_EQ(Text("bApply"), "Apply");
  // The content is cut off in the middle of a tag and cannot be read as XML. The object stays in
  // scope until the message that follows the change has been processed.
  TLanguage broken{"Broken", "br", "",
                   sandbox.WriteFile("program/language/br.xml", "<no").string()};
  MainController().OnLanguageChange(&broken);
  MainLoop().ProcessPending();
  EXPECT_EQ(Text("bApply"), "Apply");
  EXPECT_EQ(Text("lFormCaption"), "Preferences");
}

TEST_F(MainFormTest, TheLanguageListShowsTheLanguagesOfAMultiLanguageInstallation) {
  Link();
  TLanguageOptions& languages = *UserOptions().Language;
  languages.Path = sandbox.Dir("program/language").string();
  // Files with nothing but the name and the key are enough to be listed. They are written in the
  // order pt, de, so that the sorted list differs from the order of creation.
  for (const auto& [key, name] : {std::pair{"pt", "Portugu\u00EAs"}, std::pair{"de", "Deutsch"}}) {
    sandbox.WriteFile(std::string("program/language/") + key + ".xml",
                      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><XMLTranslation>") +
                          "<Language>" + name + "</Language><LanguageKey>" + key +
                          "</LanguageKey></XMLTranslation>");
  }
  languages.LoadList();
  auto* list = Find<QComboBox>("cbLanguage");

  window->FindLangs();
  // The languages are already loaded here, so the empty list is due to the missing registry entry
  // and not to missing files.
  EXPECT_EQ(list->count(), 0) << "not a multi-language installation";
  EXPECT_TRUE(Find("gbLanguage")->isHidden());

  Registry machine(RegRoot::LocalMachine);
  ASSERT_TRUE(machine.CreateKey("Software\\Vexil"));
  ASSERT_TRUE(machine.WriteString("Software\\Vexil", "MultiLanguage", "True"));
  window->FindLangs();
  // The two files and the default language. The names are sorted for display, so a position in the
  // box is not a position in the list of languages.
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0).toStdString(), "Deutsch") << "sorted";
  EXPECT_EQ(list->itemText(1).toStdString(), TLanguageOptions::kDefaultName);
  EXPECT_EQ(list->itemText(2).toStdString(), "Portugu\u00EAs");
  EXPECT_FALSE(Find("gbLanguage")->isHidden());

  // The current language is kept as the path of its file, and the entry to select is found by it.
  // A path that belongs to no language clears the selection instead of leaving the last one
  // standing.
  languages.Current = languages.GetLangByKey("pt")->path;
  window->SetCurrLangInCB();
  EXPECT_EQ(list->currentIndex(), 2);
  languages.Current = "/nowhere/xx.xml";
  window->SetCurrLangInCB();
  EXPECT_EQ(list->currentIndex(), -1) << "no entry matches";

  // Choosing an entry switches the language at once.
  list->showPopup();
  // QComboBox does not emit activated when the index is set by code, only when the user picks an
  // entry, so the signal is sent by hand. This also means that SetCurrLangInCB cannot trigger a
  // language change.
  list->setCurrentIndex(0);
  emit list->activated(0);
  MainLoop().ProcessPending();
  EXPECT_EQ(languages.Current, languages.GetLangByKey("de")->path);
  list->hidePopup();
}

TEST_F(MainFormTest, TheErrorBalloonPointsAtTheControlAndSelectsItsText) {
  Link();
  window->ChangeInTrayState(false);
  window->SetActivePage(3);
  QApplication::processEvents();
  auto* port = Find<QLineEdit>("eProxyPort");
  // The edit has to be enabled to get the focus; the end of this test shows the balloon at a
  // disabled one.
  window->EnableProxyServerPort(true);
  port->setText("abc");
  window->ShowErrorHint("Not an integer", TMainFormControl::eProxyPort);
  auto* balloon = window->findChild<QWidget*>("bhErrorHint");
  ASSERT_NE(balloon, nullptr);
  EXPECT_TRUE(balloon->isVisible());
  EXPECT_THAT(balloon->findChildren<QLabel*>().back()->text().toStdString(), "Not an integer");
  // The balloon is a window of its own and has its geometry in screen coordinates, so the edit's
  // rectangle is mapped to the screen before the centres are compared.
  const QRect target(port->mapToGlobal(QPoint(0, 0)), port->size());
  EXPECT_EQ(balloon->geometry().center().x(), target.center().x());
  EXPECT_TRUE(port->hasFocus() || QApplication::focusWidget() == port);
  // The whole refused text is selected, so the user's next keystroke replaces it.
  EXPECT_EQ(port->selectedText().toStdString(), "abc");
  EXPECT_TRUE(SaveScreen(*balloon, "TBalloonHint", "error"));

  // A change of the application's activation takes it away.
  Bus().SendMessage(window->GetHandle(), WM_ACTIVATEAPP, 0, 0);
  // SendMessage delivers the message before it returns, so the balloon is gone without processing
  // events first.
  EXPECT_FALSE(balloon->isVisible());

  // A disabled edit is pointed at but not focused.
  window->EnableUploadLimit(false);
  // The upload limit was just disabled, so its edit cannot take the focus. The same balloon object
  // is used again and has to come back after having been hidden.
  window->ShowErrorHint("Out of range", TMainFormControl::eUMaxSpeed);
  EXPECT_TRUE(balloon->isVisible());
  EXPECT_FALSE(Find("eUMaxSpeed")->hasFocus());
}

// A refused value's balloon goes as soon as the user corrects the value or
// turns to another page; a change the program makes keeps it.
TEST_F(MainFormTest, TheErrorBalloonGoesWhenTheValueIsCorrectedOrThePageChanges) {
  Link();
  window->ChangeInTrayState(false);
  window->SetActivePage(2);
  QApplication::processEvents();
  window->EnableUploadLimit(true);
  auto* speed = Find<QLineEdit>("eUMaxSpeed");
  auto* balloon = window->findChild<QWidget*>("bhErrorHint");
  ASSERT_NE(balloon, nullptr);
  const struct {
    const char* name;
    std::function<void()> act;
    // Whether the balloon is expected to be still in view after the action.
    bool stays;
  } cases[] = {
      {"the program sets the value", [&] { speed->setText("4"); }, true},
      {"the user types", [&] { QTest::keyClicks(speed, "0"); }, false},
      {"the user deletes", [&] { QTest::keyClick(speed, Qt::Key_Backspace); }, false},
      {"another page", [&] { window->SetActivePage(1); }, false},
  };
  // Each round sets up the page, the value and the balloon anew, so the cases do not depend on
  // each other. The page comes before the balloon, because a change of page takes the balloon
  // away.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->SetActivePage(2);
    // A value below the minimum of 5, put in by the program. QLineEdit reports such a change as
    // textChanged but not as textEdited, which is sent for typing and deleting only; this is how
    // the first case can differ from the next two.
    speed->setText("4");
    window->ShowErrorHint("Please enter a whole number between 5 and 32767",
                          TMainFormControl::eUMaxSpeed);
    ASSERT_TRUE(balloon->isVisible());
    c.act();
    QApplication::processEvents();
    EXPECT_EQ(balloon->isVisible(), c.stays);
  }
}

TEST_F(MainFormTest, TheBusyAnimationsRunOverTheirControlsAndShowOnTheTaskbar) {
  Link();
  // The controller hands out a more general type; the cast reaches the component whose progress
  // state can be read.
  const auto taskbar =
      std::dynamic_pointer_cast<TWinSevenConnect>(MainController().GetWinSevenConnect());
  ASSERT_NE(taskbar, nullptr);
  window->AnimateForm(true);
  EXPECT_TRUE(window->IsAnimated());
  EXPECT_EQ(taskbar->ProgressState(), TTaskState::Identerminate);
  // One small animation serves several controls. It is moved into the parent of the control it
  // covers, since positions are relative to the parent and could not be compared otherwise. The
  // centres may differ by one pixel from rounding.
  window->AnimateUnlink();
  const QWidget* small = Find("gaUnlinkLoad");
  const QWidget* unlink = Find("lUnlink");
  EXPECT_EQ(small->parentWidget(), unlink->parentWidget());
  EXPECT_FALSE(small->isHidden());
  EXPECT_LE(std::abs(small->geometry().center().x() - unlink->geometry().center().x()), 1);
  EXPECT_LE(std::abs(small->geometry().center().y() - unlink->geometry().center().y()), 1);

  // Moves the same animation from the unlink link to the Change button without stopping it first,
  // and puts the progress text 5 pixels after the folder caption.
  window->AnimateMoveSFolder();
  const QWidget* change = Find("bChange");
  EXPECT_EQ(small->parentWidget(), change->parentWidget());
  EXPECT_LE(std::abs(small->geometry().center().x() - change->geometry().center().x()), 1);
  const QWidget* caption = Find("lFolderLocationCaption");
  EXPECT_EQ(Find("lMoveProgress")->x(), caption->x() + caption->width() + 5);

  // Ending the form's animation also hides the small one, so no separate call is needed for it.
  window->AnimateForm(false);
  EXPECT_FALSE(window->IsAnimated());
  EXPECT_EQ(taskbar->ProgressState(), TTaskState::Noprogres);
  EXPECT_TRUE(small->isHidden());
}

// The upgrade link is for accounts that are not premium; the links below
// it follow it up or down.
TEST_F(MainFormTest, TheAboutPageShowsTheUpgradeLinkOnlyToAFreeAccount) {
  Link();
  window->SetActivePage(4);
  // The position for a free account, kept to compare with the positions after each change of the
  // account's kind.
  const int features = Find("lFeatures")->y();
  EXPECT_FALSE(Find("lUpgradeToGet100")->isHidden());
  const QWidget* picture = Find("iAbout");
  // The picture's position is relative to its panel, so the panel's own top is added before the 10
  // pixels of distance.
  EXPECT_EQ(Find("lUpgradeToGet100")->y(),
            Find("pAbout")->y() + picture->y() + picture->height() + 10);
  EXPECT_EQ(Find("lFeatures")->y(),
            Find("lCheckForUpdates")->y() + Find("lCheckForUpdates")->height() + 3);
  EXPECT_EQ(Find("lBlog")->y(), Find("lFeatures")->y() + Find("lFeatures")->height() + 3);
  EXPECT_EQ(Find("lCheckForUpdates")->x() + Find("lCheckForUpdates")->width(),
            Find("pAbout")->x() + Find("pAbout")->width() - 12);

  Account().premium = true;
  // The page is left and entered again because the links are placed when the page is shown;
  // changing the account alone does not move them.
  window->SetActivePage(0);
  window->SetActivePage(4);
  EXPECT_TRUE(Find("lUpgradeToGet100")->isHidden());
  EXPECT_EQ(Find("lFeatures")->y(), features - 16);
  window->SetActivePage(0);
  window->SetActivePage(4);
  // Entering the page a second time with the same account must not move the links another 16
  // pixels, which a plain shift on each showing would do. Going back to a free account has to
  // return them to exactly the first position.
  EXPECT_EQ(Find("lFeatures")->y(), features - 16) << "moved once";

  Account().premium = false;
  window->SetActivePage(0);
  window->SetActivePage(4);
  EXPECT_FALSE(Find("lUpgradeToGet100")->isHidden());
  EXPECT_EQ(Find("lFeatures")->y(), features);
}

// The About page was placed while nobody was signed in; a free account
// signs in later and sees the upgrade link whole.
TEST_F(MainFormTest, TheUpgradeLinkOfAnAccountSignedInAfterThePageWasPlacedShowsWhole) {
  // Signs the account in by hand instead of calling Link, so that the window and its pages already
  // exist when the account appears.
  Account().SetLogin("ann@example.com");
  Account().premium = false;
  Desktop().SetLoggedIn(true);
  window->SetActivePage(4);
  const auto* upgrade = Find<QLabel>("lUpgradeToGet100");
  ASSERT_FALSE(upgrade->isHidden());
  // The label must be at least as wide as its text in its own font; a width left over from the
  // earlier placing would cut the text off.
  EXPECT_GE(upgrade->width(), QFontMetrics(upgrade->font()).horizontalAdvance(upgrade->text()));
  EXPECT_TRUE(SaveScreen(*window, "TfMain", GrabState("about-signed-in-later")));
}

// The taskbar component is set up as the design has it, and the taskbar
// is told once its apply timer ran.
TEST_F(MainFormTest, TheTaskbarButtonIsConfiguredAsDesigned) {
  const auto component =
      std::dynamic_pointer_cast<TWinSevenConnect>(MainController().GetWinSevenConnect());
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->Hint(), "Vexil");
  EXPECT_TRUE(component->ShowHint());
  EXPECT_TRUE(component->ShowThumbImage());
  EXPECT_EQ(component->ProgressValue(), 100);
  // A clip rectangle is configured but not in use, which is why the log checked at the end has to
  // contain a clip of none and not these numbers.
  EXPECT_FALSE(component->UseClipRect());
  const TaskbarRect clip = component->ClipRect().Rect();
  EXPECT_EQ(RectText(&clip), "0,0,511,427");
  ASSERT_NE(component->ImageList(), nullptr);
  EXPECT_EQ(component->ImageList()->Count(), 4) << "the overlays of the tray icon's looks";
  // Moves the test's clock past the apply timer. Until the timer has run, the settings are in the
  // component only and the taskbar has received nothing.
  clock.Advance(std::chrono::milliseconds(60));
  // The calls arrive through the message loop, so the condition empties the loop on each try
  // before it looks into the log.
  EXPECT_TRUE(Eventually([&] {
    MainLoop().ProcessPending();
    return std::find(taskbar->log.begin(), taskbar->log.end(), "SetThumbnailTooltip Vexil") !=
           taskbar->log.end();
  }));
  EXPECT_THAT(taskbar->log, ::testing::Contains("SetThumbnailClip none"));
}

// A window the system shows while it belongs in the tray closes again; the
// tray menu's preferences item shows it, with its taskbar button and the
// overlay of the tray icon's look; minimizing hides it to the tray again.
TEST_F(MainFormTest, TheWindowLivesInTheTrayAndShowsFromThePreferencesItem) {
  Link();
  EXPECT_TRUE(window->IsHideInTray());
  // Shows the window directly, bypassing the preferences item, so it still counts as belonging in
  // the tray.
  window->show();
  QApplication::processEvents();
  // The closing is not finished when show returns, so events are processed until the window has
  // gone.
  EXPECT_TRUE(Eventually([&] {
    QApplication::processEvents();
    return !window->isVisible();
  })) << "it closes itself at once";
  EXPECT_TRUE(window->IsHideInTray());

  const auto component =
      std::dynamic_pointer_cast<TWinSevenConnect>(MainController().GetWinSevenConnect());
  auto* menu = dynamic_cast<QMenu*>(window->GetTrayPopupMenu());
  ASSERT_NE(menu, nullptr);
  QAction* preferences = menu->findChild<QAction*>("miTPreferences");
  ASSERT_NE(preferences, nullptr);
  // Pairs of tray icon and overlay index. Icon 101 has no overlay, shown as -1; 102 to 104 have
  // their own, and the rest, including the unknown 42, end up with overlay 3, the last of the
  // component's four images.
  const std::pair<std::uint8_t, int> overlays[] = {{102, 0}, {101, -1}, {103, 1}, {104, 2},
                                                   {105, 3}, {106, 3},  {42, 3}};
  for (const auto& [icon, overlay] : overlays) {
    // The icon is changed before the item is triggered, because the overlay is chosen then. After
    // the first round the window is already open, so this also shows that triggering again renews
    // the overlay.
    tray->iconId = icon;
    preferences->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << int(icon);
    EXPECT_FALSE(window->IsHideInTray()) << int(icon);
    EXPECT_TRUE(component->Visible()) << int(icon);
    EXPECT_EQ(component->OverIconIndex(), overlay) << "tray icon " << int(icon);
  }
  EXPECT_TRUE(SaveScreen(*window, "TfMain", "preferences"));

  // Minimized with the option on, it goes to the tray.
  window->showMinimized();
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->IsHideInTray());

  // With the option off the window is minimized like any other and stays out of the tray. The
  // preferences item has to bring it back first, since the step before left it hidden.
  UserOptions().General.MinimizeToTray = false;
  preferences->trigger();
  window->showMinimized();
  QApplication::processEvents();
  EXPECT_TRUE(window->isMinimized());
  EXPECT_FALSE(window->IsHideInTray()) << "the option is off";

  // Restored, the other open windows come back with it.
  int restores = 0;
  // The handler refers to the local counter, so it is taken off again below, before the counter
  // goes out of scope.
  TrayIconServices().RestoreForms.Set([&restores] { ++restores; });
  // The restoring counts because the window was left minimized by the step above; the handler is
  // expected to run exactly once.
  window->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(restores, 1);
  TrayIconServices().RestoreForms.Set(nullptr);

  window->ChangeInTrayState(true);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(component->Visible()) << "no taskbar button while in the tray";
}

// The activation the tray menu caused is not the user's; losing the
// activation closes the tray window.
TEST_F(MainFormTest, TheApplicationsActivationClearsTheTrayFlagAndItsLossClosesTheTrayWindow) {
  Link();
  std::vector<std::uint32_t> received;
  MessageLoop trayLoop;
  const WindowHandle trayWindow = Bus().CreateWindow(trayLoop, [&received](Message& m) {
    received.push_back(m.msg);
    return LResult{0};
  });
  tray->trayWindow = trayWindow;
  MainController().trayClick = true;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // The signal is emitted by hand, so the test does not depend on the platform really activating
  // the program. Becoming active only clears the flag.
  emit app->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_FALSE(MainController().trayClick);
  emit app->applicationStateChanged(Qt::ApplicationInactive);
  trayLoop.ProcessPending();
  // Exactly one message in total, although the loop was run after both signals: becoming active
  // sent nothing to the tray window, losing the activation sent this one.
  EXPECT_THAT(received, ::testing::ElementsAre(0xB001u));
  // The window's handler writes into the local list, so the window is removed before the list goes
  // out of scope.
  Bus().DestroyWindow(trayWindow);
}

TEST_F(MainFormTest, TheMenusRecentFilesAndFreeSpaceItemFollowTheWindow) {
  Link();
  auto* menu = dynamic_cast<TTrayMenu*>(window->GetTrayPopupMenu());
  ASSERT_NE(menu, nullptr);
  for (int index = 0; index < TTrayMenu::kRecentFiles; ++index) {
    // The window counts the recent files from 0 and the menu from 1, so index 0 is the menu's file
    // 1.
    EXPECT_EQ(window->GetLastUpdatesItem(index), menu->RecentFile(index + 1)) << index;
  }
  // One past the last index gives null instead of an item, so a caller can tell that there is no
  // such entry.
  EXPECT_EQ(window->GetLastUpdatesItem(TTrayMenu::kRecentFiles), nullptr);
  window->UpdateFreeSpaceMenuCaption();
  // The menu takes over the gauge's own text, so both places show the same percentage. The 34.9
  // comes from the figures that Link sets when called without arguments.
  EXPECT_EQ(menu->Item("miTFreeSpace")->text(), Find<TsGaugeEx>("gSpace")->TextAdvLeft());
  EXPECT_THAT(menu->Item("miTFreeSpace")->text().toStdString(), ::testing::StartsWith("34.9% "));
}

TEST_F(MainFormTest, EachPageIsGrabbedWithALinkedAccount) {
  Link();
  window->ChangeInTrayState(false);
  QApplication::processEvents();
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(Find<TsGaugeEx>("gSpace")->TextAdvLeft().left(6).toStdString(), "34.9% ");
  // The names of the grabs, in the order of the page tags; there has to be one for each page up to
  // kPageCount.
  const char* pages[] = {"account", "general", "bandwidth", "proxy", "about", "mobile"};
  for (int page = 0; page < TfMain::kPageCount; ++page) {
    window->SetActivePage(page);
    QApplication::processEvents();
    EXPECT_TRUE(SaveScreen(*window, "TfMain", GrabState(pages[page])));
  }
}

// The window made where the program finds no picture library.
struct TWithoutLibrary {
  // Has to run before the window is built, because the pictures are looked up while it is being
  // made.
  TWithoutLibrary() { SetImageLibraryPath("/nonexistent/Ismay.rcc"); }
  ~TWithoutLibrary() { SetImageLibraryPath(""); }
};
// The order of the bases matters: TWithoutLibrary is constructed before the fixture and destroyed
// after it, so the path without a library is in force for the fixture's whole life.
class MainFormWithoutLibraryTest : public TWithoutLibrary, public MainFormTest {};

TEST_F(MainFormWithoutLibraryTest, TheAboutPageAndTheBusyAnimationTakeThePictureLibrarysPictures) {
  Link();
  window->ChangeInTrayState(false);
  window->SetActivePage(4);  // About
  QApplication::processEvents();
  QImage design, drawn;
  // The fourth argument receives the grabbed image, kept to be compared with the one made after
  // the library was loaded.
  ASSERT_TRUE(SaveScreen(*window, "TfMain", "about-without-library", &design));
  const QImage ownAbout = Find<TImage>("iAbout")->Picture();
  auto* anim = window->findChild<TImageList*>("AIL_Anim");
  ASSERT_NE(anim, nullptr);
  const QImage ownFrame = anim->Image(0);
  // Trying a library that does not exist must leave the pictures as they are; an empty picture in
  // their place would leave the page blank.
  window->LoadLibraryPictures(TImageLibrary("/nonexistent/Ismay.rcc"));
  EXPECT_EQ(Find<TImage>("iAbout")->Picture(), ownAbout) << "no library, no change";

  window->LoadLibraryPictures(TImageLibrary(VEXIL_ISMAY_LIBRARY));
  QApplication::processEvents();
  ASSERT_TRUE(SaveScreen(*window, "TfMain", "about-with-library", &drawn));
  EXPECT_NE(drawn, design);
  const QImage about = Find<TImage>("iAbout")->Picture();
  EXPECT_EQ(about.size(), ownAbout.size());
  // Images of different pixel formats can compare as unequal even if they look the same.
  // Converting both to one format makes sure that the difference is in the pixels.
  EXPECT_NE(about.convertToFormat(QImage::Format_ARGB32),
            ownAbout.convertToFormat(QImage::Format_ARGB32));
  // The frames are replaced and not added to the ones already there, so the count stays at that of
  // the animation.
  EXPECT_EQ(anim->Count(), TdmMain::kLoadFrames);
  EXPECT_NE(anim->Image(0), ownFrame);
}

}  // namespace
}  // namespace vexil::test
