// The folder properties and sharing window offscreen with its real
// controller against the stand-in service and a real synced folder: clicks
// and keys on the real widgets, what the window shows, what reaches the
// service, and a grab of each state.
#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/controls/AnimatedImage.h"
#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/controls/PageControlEx.h"
#include "app/forms/DataModule.h"
#include "app/forms/ImageResources.h"
#include "app/forms/QtText.h"
#include "app/tests/SharingTestSupport.h"
#include "foundation/BuildSettings.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"
#include "serverapi/Account.h"
#include "tests/support/ScreenGrab.h"
#include "windows/folderproperties/FolderProperties.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtTestSupport.h"
#include "windows/tests/TestIconTheme.h"

// Texts of the widgets as the failures show them.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Zone = TfFolderProperties::TMemberZone;
constexpr const char* kClass = "TfFolderProperties";

// Expected texts are looked up by group and key instead of being written out, so rewording a text
// doesn't break a check.
std::string Tr(const char* group, const char* key) {
  return TranslatedText(group, key);
}
QString QTr(const char* group, const char* key) {
  return QString::fromStdString(Tr(group, key));
}
class FolderPropertiesWindowTest : public SharingTest {
 protected:
  // Qt needs its application object before the first widget is made, so that call comes first. The
  // folder's name holds angle brackets, an ampersand and quotes on purpose: the tests of the link
  // codes need characters that HTML has to escape.
  FolderPropertiesWindowTest() {
    EnsureQtApplication();
    folderId = ServerFolder(kRootId, "Holiday <&> \"Photos\"");
    window = TSyncForm::Make<TfFolderProperties>(controller);
  }
  // The wait comes before Free, so that no worker is still busy for a window that is gone. The
  // pointer is null when a test has ended the window itself, and then nothing is freed here.
  ~FolderPropertiesWindowTest() override {
    EXPECT_TRUE(Settled());
    if (window) window->Free();
  }

  // The window's loads and saves have ended (Qt's events and the bus run).
  ::testing::AssertionResult Settled() {
    // Each turn runs Qt's events and the program's own loop, because a worker's result may need
    // either to arrive. Both conditions must hold at once: the controller has nothing in process
    // and no worker thread is left.
    return Eventually([&] {
      QApplication::processEvents();
      loop.Pump();
      return controller->FInProcess == 0 && WorkersRunning() == 0;
    });
  }
  void Open(TPropShowType mode) {
    controller->Show(Item(folderId), rootPath, TProcessType::ptSync, mode);
    // A failed assertion leaves only this helper, not the test that called it; the test goes on
    // with its next line.
    ASSERT_TRUE(Settled());
  }
  void Invite(const std::string& email) {
    ASSERT_EQ(AcquireMyWeb()->startSharingForDirEx({email}, "", folderId, 0), "");
  }
  void Click(QWidget* widget, QPoint at = {}) {
    // The default point (0, 0) counts as null and stands for the widget's centre. A click at
    // exactly (0, 0) can't be asked for.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
  }
  void Key(QWidget* widget, Qt::Key key) { QTest::keyClick(widget, key); }
  // Focus moved by the keyboard, as the user tabs.
  void Focus(QWidget* widget) {
    widget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // The point of a member row's zone in the list's viewport.
  QPoint ZonePoint(int row, Zone zone) {
    QTreeWidget* list = window->lvMembersList;
    const QRect cell = list->visualItemRect(list->topLevelItem(row));
    // The right's zone is hit ten pixels into column 2 and the remove zone eight pixels into
    // column 3, which is 20 wide. Taking the left edges from the window keeps the points valid
    // when the widths change.
    const int x = zone == Zone::mzRight ? window->ColumnLeft(2) + 10 : window->ColumnLeft(3) + 8;
    return {x, cell.center().y()};
  }
  ::testing::AssertionResult Grab(const std::string& state) {
    // The window is shown by the grab itself, so it stays visible for the checks after it.
    window->show();
    QApplication::processEvents();
    return SaveScreen(*window, kClass, GrabState(state));
  }

  std::int64_t folderId = 0;
  // Made before the constructor's body, which passes it to the window, and given up only after the
  // destructor's body has freed the window.
  std::shared_ptr<TFolderShareController> controller = std::make_shared<TFolderShareController>();
  TfFolderProperties* window = nullptr;
};

TEST_F(FolderPropertiesWindowTest, TheSharingFaceShowsTheFolderAndItsMembers) {
  Invite("anna@example.org");
  Invite("bert@example.org");
  Open(TPropShowType::psSharing);

  EXPECT_FALSE(window->pcFolderProperties->ShowTabs());
  EXPECT_EQ(window->pcFolderProperties->currentWidget(), window->tsGeneral);
  EXPECT_EQ(window->windowTitle(), QTr("FolderPropertiesForm", "CaptionShare"));
  EXPECT_THAT(events, ElementsAre("Folder share", "Folder share"));
  EXPECT_EQ(window->MenuIndex(), 0);
  EXPECT_EQ(window->bFolderSharing->text(), QTr("FolderPropertiesForm", "onlyMe"));
  EXPECT_EQ(window->LabelAccessHint->text(), QTr("FolderPropertiesForm", "PrivateAccess2"));
  EXPECT_FALSE(window->CB_Permissions->isVisible());
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Close"));
  EXPECT_TRUE(window->bSave->isEnabled());
  const std::string link = controller->MyItem->downloadLink;
  EXPECT_EQ(S(window->eSharingLink->text()), link);
  // The name's markup stays text in the HTML code; the forum code takes it as it is.
  std::string attribute;
  // The expected text is built one character at a time, so the ampersand of an entity already
  // written isn't escaped again: "<" becomes "&lt;" and not "&amp;lt;".
  for (const char c : link) {
    attribute += c == '<'   ? "&lt;"
                 : c == '>' ? "&gt;"
                 : c == '&' ? "&amp;"
                 : c == '"' ? "&quot;"
                            : std::string(1, c);
  }
  EXPECT_EQ(
      S(window->eHTMLCode->text()),
      "<a href=\"" + attribute + "\" target=_blank>Holiday &lt;&amp;&gt; &quot;Photos&quot;</a>");
  EXPECT_EQ(S(window->eForumsCode->text()), "[URL=" + link + "]Holiday <&> \"Photos\"[/URL]");
  // The folder had no link before its properties came; the codes take it then.
  EXPECT_THAT(S(window->mEmbedFolder->toPlainText()),
              HasSubstr("src=\"" + attribute + "?dirembed"));
  EXPECT_THAT(S(window->mWidget->toPlainText()), HasSubstr("width=\"200\" height=\"200\""));
  // The box holds the controller's code for 200 by 200, so the size shown and the code generated
  // can't drift apart.
  EXPECT_EQ(S(window->mWidget->toPlainText()), controller->GetWidgetCode(200, 200));

  QTreeWidget* list = window->lvMembersList;
  // The owner's row comes first and the two invited members follow, in the order they were
  // invited.
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->columnWidth(0), 200);
  EXPECT_EQ(list->columnWidth(1), 53);
  EXPECT_EQ(list->columnWidth(2), 100);
  EXPECT_EQ(list->columnWidth(3), 20);
  EXPECT_EQ(S(list->topLevelItem(0)->text(0)), login);
  EXPECT_EQ(list->topLevelItem(0)->text(1), QTr("FolderPropertiesForm", "owner"));
  EXPECT_EQ(list->topLevelItem(0)->text(2), "");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "anna@example.org");
  EXPECT_EQ(list->topLevelItem(1)->text(1), QTr("FolderPropertiesForm", "waiting"));
  EXPECT_EQ(list->topLevelItem(1)->text(2), QTr("FolderPropertiesForm", "PermissionsView"));
  EXPECT_TRUE(Grab("sharing"));
}

TEST_F(FolderPropertiesWindowTest, TheAccessMenuSetsTheChoiceAndSaveSendsIt) {
  Open(TPropShowType::psSharing);
  window->show();
  // Choice 1 is the shared folder and 0 the private one. Choosing alone turns the button from
  // Close to Save; the service hears of it only with the click below.
  window->ChooseAccess(1);
  EXPECT_TRUE(window->rbShare->isChecked());
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Save"));
  EXPECT_TRUE(window->CB_Permissions->isVisible());
  EXPECT_TRUE(window->LabelMoreOptions->isVisible());
  EXPECT_EQ(window->LabelAccessHint->text(), QTr("FolderPropertiesForm", "PublicAccess"));
  // Entry 1 of the box is the right to edit, which the service reports as "write" after the save.
  window->CB_Permissions->setCurrentIndex(1);

  Click(window->bSave);
  ASSERT_TRUE(Settled());
  auto facts = Facts(folderId);
  EXPECT_EQ(facts["shareMode"], "1");
  EXPECT_EQ(facts["permission"], "write");
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Close"));

  // Private while More options is open goes back to the main panels.
  QTest::mouseClick(window->LabelMoreOptions, Qt::LeftButton);
  EXPECT_TRUE(window->TS_MoreOptions->isVisible());
  EXPECT_TRUE(Grab("more-options"));
  window->ChooseAccess(0);
  EXPECT_FALSE(window->TS_MoreOptions->isVisible());
  EXPECT_TRUE(window->PanelMembers->isVisible());
  EXPECT_FALSE(window->CB_Permissions->isVisible());
}

TEST_F(FolderPropertiesWindowTest, AnUnknownShareModeShowsNoChoiceAndThePublicHint) {
  Open(TPropShowType::psSharing);
  // The value 255 is neither 0 nor 1, so it matches no choice. It is put straight into the loaded
  // properties and shown by filling the window again, without a round trip to the service.
  controller->SFProperties->ShareMode = 255;
  window->FillFolderProperties();
  EXPECT_EQ(window->MenuIndex(), -1);
  EXPECT_FALSE(window->rbShare->isChecked());
  EXPECT_FALSE(window->rbDoNotShare->isChecked());
  window->show();
  EXPECT_FALSE(window->CB_Permissions->isVisible());
  EXPECT_FALSE(window->LabelMoreOptions->isVisible());
  EXPECT_EQ(window->LabelAccessHint->text(), QTr("FolderPropertiesForm", "PublicAccess"));
}

TEST_F(FolderPropertiesWindowTest, AStoredPasswordShowsTheFillerUntilABoxIsClicked) {
  Open(TPropShowType::psSharing);
  // Only the flag says that a password is stored; the window has no password to show. It fills
  // both boxes with the same ten characters, so they count as matching.
  controller->SFProperties->passwordProtected = true;
  window->FillFolderProperties();
  EXPECT_TRUE(window->cbAddPassword->isChecked());
  EXPECT_EQ(window->ePassword->text().size(), 10);
  EXPECT_EQ(window->ePassword->text(), window->eConfirmPassword->text());
  EXPECT_EQ(window->GetPassword(), "") << "the filler is never sent";
  EXPECT_TRUE(controller->SFProperties->passwordProtected);
  EXPECT_TRUE(window->PasswordsMatch());

  window->show();
  // The click goes into the second box and yet both are emptied, so no part of the filler can mix
  // with what is typed next.
  QTest::mouseClick(window->eConfirmPassword, Qt::LeftButton);
  EXPECT_EQ(window->ePassword->text(), "");
  EXPECT_EQ(window->eConfirmPassword->text(), "");
  QTest::keyClicks(window->ePassword, "secret");
  // The two entries differ only in the case of their last letter, which is enough for a mismatch.
  // The comparison also moves the focus to the second box.
  QTest::keyClicks(window->eConfirmPassword, "secreT");
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Save"));
  EXPECT_EQ(window->GetPassword(), "secret");
  EXPECT_FALSE(window->PasswordsMatch());
  EXPECT_EQ(QApplication::focusWidget(), window->eConfirmPassword);
}

TEST_F(FolderPropertiesWindowTest, AStoredSubdomainShowsTheFullAddressAndCanBeRemoved) {
  // The folder's id makes the name differ from folder to folder: an id of 12 would give "sub12".
  const std::string name = "sub" + std::to_string(folderId);
  TFolderProperties stored;
  stored.ShareMode = 1;
  stored.Access = 0;
  stored.SubDomain = name;
  ASSERT_EQ(AcquireMyWeb()->setFolderSharingProperties(folderId, stored), "");
  Open(TPropShowType::psSharing);
  window->show();
  QTest::mouseClick(window->LabelMoreOptions, Qt::LeftButton);

  EXPECT_EQ(S(window->eSubdomainName->text()),
            "http://" + name + "." + std::string(build::kServiceDomain));
  EXPECT_TRUE(window->bChange->isVisible());
  EXPECT_TRUE(window->bRemove->isVisible());
  EXPECT_FALSE(window->bCheck->isVisible());
  EXPECT_FALSE(window->lCorvanecom->isVisible());
  // Saved untouched, the name goes back bare.
  window->ChooseAccess(1);
  Click(window->bSave);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Facts(folderId)["subDomain"], name);

  // The answer has to be queued before the click, which brings up the question at once.
  dialogs.Answer(1);
  Click(window->bRemove);
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().caption, Tr("Captions", "SaveChanges"));
  EXPECT_EQ(dialogs.Last().text, Tr("Infos", "SaveChanges"));
  EXPECT_EQ(window->eSubdomainName->text(), "");
  EXPECT_TRUE(window->bCheck->isVisible());
  EXPECT_TRUE(window->lCorvanecom->isVisible());
  EXPECT_EQ(window->lCorvanecom->text(), QString(".") + build::kServiceDomain);
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Save"));
  // Removing the name only empties the box and turns the button to Save. The service drops the
  // name with this click.
  Click(window->bSave);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Facts(folderId)["subDomain"], "");

  // The name typed is the one just given up. It counts as available only because its removal has
  // been saved, so this step can't be moved up.
  QTest::keyClicks(window->eSubdomainName, QString::fromStdString(name));
  Click(window->bCheck);
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(window->lCheckSubdomainResult->isVisible());
  EXPECT_EQ(window->lCheckSubdomainResult->text(), QTr("FolderPropertiesForm", "available"));
  EXPECT_EQ(window->lCheckSubdomainResult->palette().color(QPalette::WindowText),
            QColor(0x00, 0x80, 0x00));
  // A blank and a slash can't be part of a subdomain. The refusal appears in the same label as the
  // good answer, in red instead of green.
  window->eSubdomainName->setText("no such/name");
  Click(window->bCheck);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(S(window->lCheckSubdomainResult->text()), HasSubstr("Invalid subdomain"));
  EXPECT_EQ(window->lCheckSubdomainResult->palette().color(QPalette::WindowText), QColor(Qt::red));
}

// The sub-domain row: its caption and the service's domain suffix keep room
// for a desktop font one point larger (".corvane.com" was cut there); the
// input gives it up and nothing in the row lies over its neighbour.
TEST_F(FolderPropertiesWindowTest, TheSubdomainRowKeepsRoomForADesktopFontOnePointLarger) {
  // The folder is made public on the service first, so that the More options label is there to be
  // clicked as soon as the window has loaded.
  TFolderProperties open;
  open.ShareMode = 1;
  open.Access = 0;
  ASSERT_EQ(AcquireMyWeb()->setFolderSharingProperties(folderId, open), "");
  Open(TPropShowType::psSharing);
  window->show();
  QTest::mouseClick(window->LabelMoreOptions, Qt::LeftButton);
  ASSERT_TRUE(window->lCorvanecom->isVisible());
  for (const std::string& fault :
       LabelFitFaults(*window, {window->lSubdomainName, window->lCorvanecom}, 1)) {
    ADD_FAILURE() << fault;
  }
  const QRect input = window->eSubdomainName->geometry(), suffix = window->lCorvanecom->geometry();
  // In Qt a rectangle's right() is left + width - 1, so a caption at 0 with a width of 80 ends at
  // 79 and the input may start at 80. The strict comparisons thus allow widgets to touch but not
  // to overlap. They hold only while the widgets share a parent, whose coordinates geometry()
  // uses.
  EXPECT_LT(window->lSubdomainName->geometry().right(), input.left());
  EXPECT_LT(input.right(), suffix.left());
  EXPECT_LT(suffix.right(), window->bCheck->geometry().left());
  EXPECT_GE(input.width(), 100) << "room to type a name";
  EXPECT_TRUE(Grab("subdomain"));
}

TEST_F(FolderPropertiesWindowTest, MembersAreChangedAndRemovedByTheirZones) {
  Invite("anna@example.org");
  Invite("bert@example.org");
  Open(TPropShowType::psSharing);
  window->show();
  QTreeWidget* list = window->lvMembersList;
  QWidget* viewport = list->viewport();

  // The hand only over the zones of member rows.
  for (const auto& [row, zone, hand] :
       {std::tuple{0, Zone::mzRemove, false}, std::tuple{0, Zone::mzRight, false},
        std::tuple{1, Zone::mzRight, true}, std::tuple{1, Zone::mzRemove, true}}) {
    QTest::mouseMove(viewport, ZonePoint(row, zone));
    EXPECT_EQ(viewport->cursor().shape() == Qt::PointingHandCursor, hand) << row;
  }
  // With the first column 200 wide, x = 20 lies over the member's name, which is no zone, so the
  // arrow comes back even on a member's row.
  QTest::mouseMove(viewport, QPoint(20, ZonePoint(1, Zone::mzRight).y()));
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);

  // The owner's zones do nothing.
  Click(viewport, ZonePoint(0, Zone::mzRight));
  EXPECT_FALSE(window->CB_PermissionsMember->isVisible());
  Click(viewport, ZonePoint(0, Zone::mzRemove));
  EXPECT_EQ(controller->FInProcess, 0);

  // The right's editor, preset from the row.
  Click(viewport, ZonePoint(2, Zone::mzRight));
  ASSERT_TRUE(window->CB_PermissionsMember->isVisible());
  EXPECT_EQ(window->CB_PermissionsMember->currentIndex(), 0);
  window->CB_PermissionsMember->hidePopup();
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits the signal itself. Without it the editor would stay open and the row unchanged.
  window->CB_PermissionsMember->setCurrentIndex(1);
  emit window->CB_PermissionsMember->activated(1);
  EXPECT_FALSE(window->CB_PermissionsMember->isVisible());
  EXPECT_EQ(list->topLevelItem(2)->text(2), QTr("FolderPropertiesForm", "PermissionsEdit"));
  EXPECT_TRUE(controller->InvitesAccessChanged);
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Save"));
  // The owner is left out of this list, so its indices are one below the rows: the change made in
  // row 2 is found in members[1].
  TInvitedMemberList members;
  window->GetInvitedMemberList(members);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].email, "anna@example.org");
  EXPECT_EQ(members[0].Access, 0);
  EXPECT_EQ(members[1].Access, 1);
  EXPECT_EQ(members[1].status, eSharedEntityInviteStatus::seisWaiting);
  Click(window->bSave);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(Invites(folderId),
              ElementsAre("anna@example.org WAITING read ", "bert@example.org WAITING write "));
  EXPECT_TRUE(Grab("members"));

  // Removing a member takes effect without Save. The service keeps the invitation, marked
  // UNINVITED, while its row leaves the list and the next member moves up to row 1.
  Click(viewport, ZonePoint(1, Zone::mzRemove));
  ASSERT_TRUE(Settled());
  EXPECT_THAT(Invites(folderId),
              ElementsAre("anna@example.org UNINVITED read ", "bert@example.org WAITING write "));
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), "bert@example.org");

  // An empty answer leaves no row at all.
  window->DoFillInvites(nullptr);
  EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(FolderPropertiesWindowTest, InvitationsAreTypedAndSentWithTheMessage) {
  Open(TPropShowType::psSharing);
  window->show();
  EXPECT_EQ(S(window->mInviteMembers->toPlainText()), Tr("FolderPropertiesForm", "enterEmail"));
  // The prompt is real text in the box, so the window has to tell it from typed addresses;
  // otherwise it would be taken for an invitation.
  EXPECT_FALSE(window->HasInviteEmails());
  EXPECT_TRUE(window->mInviteMembers->font().italic());
  EXPECT_EQ(S(window->mCustomizeMessage->toPlainText()),
            "I've shared 'Holiday <&> \"Photos\"' with you. Follow the link below to open the "
            "folder")
      << "the example names the folder";

  // Tabbing through the invitation box sets Save mode even without a text.
  Focus(window->mInviteMembers);
  EXPECT_EQ(window->mInviteMembers->toPlainText(), "");
  EXPECT_TRUE(window->CB_PermissionsMemberNew->isEnabled());
  Focus(window->eSharingLink);
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Save"));
  EXPECT_FALSE(window->CB_PermissionsMemberNew->isEnabled());

  Focus(window->mInviteMembers);
  QTest::keyClicks(window->mInviteMembers, "anna@example.org, bert@example.org");
  // The right chosen here goes to both addresses: entry 1 arrives as "write" in each invitation.
  // The box can be used because the invitation box before it holds a text.
  window->CB_PermissionsMemberNew->setCurrentIndex(1);
  // Entering the message box clears the example, so that the typed words alone are sent and not
  // appended to it.
  Focus(window->mCustomizeMessage);
  EXPECT_EQ(window->mCustomizeMessage->toPlainText(), "");
  QTest::keyClicks(window->mCustomizeMessage, "Have a look");
  // Enter in a multi-line box saves.
  Key(window->mCustomizeMessage, Qt::Key_Return);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(Invites(folderId), ElementsAre("anna@example.org WAITING write Have a look",
                                             "bert@example.org WAITING write Have a look"));
  EXPECT_EQ(window->lvMembersList->topLevelItemCount(), 3);
}

TEST_F(FolderPropertiesWindowTest, EscapeClosesTheWindowUnlessItIsBusy) {
  Open(TPropShowType::psSharing);
  window->show();
  // The delay keeps the check running long enough to grab the busy window and to press Escape in
  // it. It has to be scripted before the button is clicked.
  Service().ScriptFault("checkSubdomain", "delay", 1, "", 500);
  window->eSubdomainName->setText("name" + QString::number(folderId));
  window->bCheck->click();
  EXPECT_FALSE(window->bSave->isEnabled());
  EXPECT_TRUE(Grab("busy"));
  Key(window->eSharingLink, Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible()) << "a busy window stays";
  ASSERT_TRUE(Settled());
  QPointer<QWidget> alive(window);
  Key(window->eSharingLink, Qt::Key_Escape);
  // Escape has closed the window, which will be deleted by Qt. Clearing the pointer keeps the
  // fixture's destructor from freeing it a second time.
  window = nullptr;
  EXPECT_EQ(controller->Form, nullptr);
  // Qt's processEvents doesn't carry out deferred deletions, so they are sent by name here. Only
  // then can the QPointer be expected to be null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull()) << "a closed window is freed";
}

// The links page's information picture, a member's remove icon and the busy
// animation come from the picture library, and the window draws its own
// without it; the grabs of the two differ.
TEST_F(FolderPropertiesWindowTest, ItsPicturesComeFromTheLibraryOrAreItsOwn) {
  Invite("anna@example.org");
  struct TLooks {
    QImage info, remove, frame, embed, members;
    int frames = 0;
  };
  std::vector<TLooks> looks;
  // The run without the library comes first, so looks[0] holds the window's own pictures and
  // looks[1] those of the library.
  for (const bool library : {false, true}) {
    SCOPED_TRACE(library);
    window->Free();
    // The path is set before Make and changed again right after it, so the difference between the
    // two runs comes from what is loaded in between. A window made earlier would not show it,
    // which is why each run makes its own.
    SetImageLibraryPath(library ? VEXIL_ISMAY_LIBRARY : "/nonexistent/Ismay.rcc");
    window = TSyncForm::Make<TfFolderProperties>(controller);
    SetImageLibraryPath("");
    Open(TPropShowType::psSharing);
    TLooks seen;
    seen.info = window->ImageInfo->Picture();
    EXPECT_EQ(seen.info.size(), QSize(32, 32));
    EXPECT_EQ(window->ImageInfo->size(), QSize(32, 32));
    EXPECT_LE(window->ImageInfo->geometry().right(), window->lYouShouldShare->x())
        << "the text beside the picture";
    QTreeWidget* list = window->lvMembersList;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    seen.remove = list->topLevelItem(1)->icon(3).pixmap(12, 12).toImage();
    EXPECT_FALSE(seen.remove.isNull());
    TImageList* frames = window->gaUpdating->Images();
    ASSERT_NE(frames, nullptr);
    seen.frames = frames->Count();
    seen.frame = frames->Image(0);
    EXPECT_EQ(seen.frame.size(), QSize(50, 50));
    // Without the library the animation uses the very list of frames in the data module; with it
    // the window has a list of its own. The pointers are compared, not the pictures.
    EXPECT_EQ(frames == DataModule().ilLoad, !library) << "the program's shared frames";
    EXPECT_TRUE(Grab(library ? "members-library" : "members-no-library"));
    seen.members = window->grab().toImage();
    window->pcFolderProperties->setCurrentWidget(window->tsEmbed);
    EXPECT_TRUE(Grab(library ? "embed-library" : "embed-no-library"));
    seen.embed = window->grab().toImage();
    // The busy state is switched on directly, with no work behind it, so the grab doesn't depend
    // on timing. It is switched off again before the window is replaced.
    window->Processing(true);
    EXPECT_TRUE(window->pProcessing->isVisible());
    EXPECT_TRUE(Grab(library ? "busy-library" : "busy-no-library"));
    window->Processing(false);
    looks.push_back(seen);
  }
  EXPECT_EQ(looks[1].frames, TdmMain::kLoadFrames);
  EXPECT_NE(looks[0].info, looks[1].info);
  EXPECT_NE(looks[0].remove, looks[1].remove);
  EXPECT_NE(looks[0].frame, looks[1].frame);
  EXPECT_NE(looks[0].members, looks[1].members);
  EXPECT_NE(looks[0].embed, looks[1].embed);
}

TEST_F(FolderPropertiesWindowTest, TheDescriptionFaceRenamesAndSavesTheDescription) {
  ASSERT_EQ(AcquireMyWeb()->setDirDescription(folderId, "Old words", false, false), "");
  // A second folder beside the first gives the later rename a name that is already in use.
  ServerFolder(kRootId, "Taken");
  Open(TPropShowType::psDescription);
  window->show();
  EXPECT_EQ(window->pcFolderProperties->currentWidget(), window->tsDescription);
  EXPECT_EQ(window->windowTitle(), QTr("FolderPropertiesForm", "Caption"));
  EXPECT_EQ(window->mDescription->toPlainText(), "Old words");
  EXPECT_EQ(window->lFolderName->text(), "Holiday <&> \"Photos\"");
  EXPECT_TRUE(Until([&] { return !window->ImageIcon->pixmap().isNull(); }));
  EXPECT_TRUE(Grab("description"));

  // Renaming: Escape cancels, leaving elsewhere cancels, Enter commits.
  Click(window->bFolderName);
  // While the name is edited the window doesn't look at keys first. Escape therefore reaches the
  // edit and ends it, where it would otherwise close the window.
  EXPECT_FALSE(window->KeyPreview());
  EXPECT_TRUE(window->eFolderName->isVisible());
  Key(window->eFolderName, Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible()) << "Escape only ends the edit";
  EXPECT_TRUE(window->KeyPreview());
  EXPECT_FALSE(window->eFolderName->isVisible());
  Click(window->bFolderName);
  window->eFolderName->setText("Taken");
  Key(window->eFolderName, Qt::Key_Return);
  EXPECT_EQ(S(window->lError->text()), Tr("Errors", "renameFolder"));
  // After the refused rename the edit falls back to the folder's present name, so the next attempt
  // doesn't start from "Taken".
  EXPECT_EQ(window->eFolderName->text(), window->lFolderName->text());
  Click(window->bFolderName);
  window->eFolderName->setText("Holidays");
  // Focus that goes to the Save button commits the name instead of dropping it: the label changes
  // and the folder on the disk is renamed with it.
  Focus(window->bSave);
  EXPECT_EQ(window->lFolderName->text(), "Holidays");
  EXPECT_TRUE(std::filesystem::is_directory(rootPath + "/Holidays"));

  // Typing a description sets Save mode; it is sent as typed (255 at most).
  window->mDescription->setFocus();
  // Selecting everything lets the first typed letter replace "Old words", so the service ends up
  // with the new text alone.
  window->mDescription->selectAll();
  QTest::keyClicks(window->mDescription, "Neue ");
  window->mDescription->insertPlainText(QString::fromUtf8("Wörter"));  // as an input method does
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Save"));
  Click(window->bSave);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Facts(folderId)["description"], "Neue Wörter");
  // The limit counts characters, not bytes: of the 300 letters 255 stay, although each takes two
  // bytes in UTF-8 and the text is thus 510 bytes long.
  window->mDescription->setPlainText(QString(300, QChar(0x00E9)));
  EXPECT_EQ(window->mDescription->toPlainText().size(), 255);
  EXPECT_TRUE(window->IsDescriptionValid());
}

TEST_F(FolderPropertiesWindowTest, TheDescriptionFaceShowsTheDesktopsFolderIcon) {
  // The theme is set up before the window opens, since the icon is looked up for it then, and it
  // lives to the end of the test.
  const TTestIconTheme theme(sandbox.Root());
  Open(TPropShowType::psDescription);
  window->show();
  EXPECT_TRUE(Until([&] { return !window->ImageIcon->pixmap().isNull(); }));
  // Comparing two QImages takes their format into account as well, so both are brought to the same
  // one first. Otherwise equal pixels could count as different.
  EXPECT_EQ(window->ImageIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            theme.folder.convertToFormat(QImage::Format_ARGB32));
  EXPECT_TRUE(Grab("description-theme-icon"));
}

TEST_F(FolderPropertiesWindowTest, ASaveStoppedAtAMessageLeavesSaveUsable) {
  Open(TPropShowType::psSharing);
  window->show();
  window->ChooseAccess(1);
  window->cbAddPassword->click();
  window->ePassword->setText("one");
  window->eConfirmPassword->setText("two");
  Click(window->bSave);  // a new password is not compared
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Facts(folderId)["password"], "one");
  // The first save has stored a password, so this one replaces it, and now the second box is
  // compared. It doesn't hold "three", so the save stops at the message and the focus goes there.
  window->ePassword->clear();
  QTest::keyClicks(window->ePassword, "three");
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Save"));
  Click(window->bSave);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(S(window->lError->text()), Tr("Errors", "confirmPassword"));
  EXPECT_TRUE(window->lError->isVisible());
  EXPECT_TRUE(window->bSave->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), window->eConfirmPassword);
  EXPECT_TRUE(Grab("error"));
}

TEST_F(FolderPropertiesWindowTest, ALanguageChangeAppliesTheTextsAgain) {
  Open(TPropShowType::psSharing);
  window->show();
  Focus(window->mInviteMembers);
  QTest::keyClicks(window->mInviteMembers, "anna@example.org");
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Save"));
  // A text that no translation would give is put on the button. If it is replaced afterwards, the
  // language change really wrote the texts anew.
  window->bFolderSharing->setText("?");

  EXPECT_GT(Bus().BroadcastMessage(WM_CHANGE_LANGUAGE, 0, 0), 0);
  MainLoop().ProcessPending();  // the windows' loop
  QApplication::processEvents();
  // The texts are applied as in a window just opened: the typed address gives way to the prompt,
  // and the button returns from Save to Close.
  EXPECT_EQ(S(window->mInviteMembers->toPlainText()), Tr("FolderPropertiesForm", "enterEmail"));
  EXPECT_EQ(window->bSave->text(), QTr("Common", "Close"));
  EXPECT_EQ(window->bFolderSharing->text(), QTr("FolderPropertiesForm", "onlyMe"));
}

TEST_F(FolderPropertiesWindowTest, TheProgramOpensItForAFolderThroughItsBinding) {
  // The fixture's own window is not needed here. It is freed and the pointer cleared, so the
  // destructor leaves it alone.
  window->Free();
  window = nullptr;
  RegisterFolderPropertiesForm();
  const auto opened =
      InterfaceController()->CreateFormInstance<IFolderShareController>(kFolderPropertiesForm);
  ASSERT_TRUE(opened);
  opened->Show(Item(folderId), rootPath, TProcessType::ptSync, TPropShowType::psSharing);
  auto* shown =
      dynamic_cast<TfFolderProperties*>(static_cast<TFolderShareController*>(opened.get())->Form);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  // Settled watches the fixture's controller, not the one made by the binding, so this test waits
  // for the other controller itself before it frees the window.
  EXPECT_TRUE(Eventually([&] {
    QApplication::processEvents();
    loop.Pump();
    return WorkersRunning() == 0 && shown->Controller()->FInProcess == 0;
  }));
  shown->Free();
}

// A face of the window: its mode, the access chosen, and the More options
// page and embed page shown (-1: the main panels).
struct TFace {
  const char* name;
  TPropShowType mode;
  int access;
  int moreOptionsPage;
  int embedPage;
};

// GoogleTest finds this overload by the argument's namespace and prints the face's name in a
// failure instead of the bytes of the struct.
void PrintTo(const TFace& face, std::ostream* os) {
  *os << face.name;
}

// The window made again on a desktop whose font is one point larger.
class FolderPropertiesLargerFontTest
    : public TLargerFontStatesTest<FolderPropertiesWindowTest, TFace> {
 protected:
  FolderPropertiesLargerFontTest() {
    // The base fixture's constructor has already made a window by the time this body runs. It is
    // replaced, with the same controller, so that the one tested is made under the larger font.
    window->Free();
    window = TSyncForm::Make<TfFolderProperties>(controller);
  }
};

// Each face, with the desktop's font one point larger, shows every label,
// button, check box and tab whole and nothing over its neighbour: the grab
// checks the fit in the window's own (larger) fonts.
TEST_P(FolderPropertiesLargerFontTest, ShowsEveryTextWhole) {
  const TFace& face = GetParam();
  Invite("anna@example.org");
  Open(face.mode);
  window->show();
  // A face with access 0 chooses nothing and keeps the private state in which the new folder was
  // loaded.
  if (face.access == 1) window->ChooseAccess(1);
  // The More options label can be clicked only while the folder is shared, so each face with a
  // page of 0 or more also has access 1. The embed page matters on page 2 alone; "embed-widget"
  // shows its page 1.
  if (face.moreOptionsPage >= 0) {
    QTest::mouseClick(window->LabelMoreOptions, Qt::LeftButton);
    window->PC_MoreOptions->setCurrentIndex(face.moreOptionsPage);
    window->PC_Embed->setCurrentIndex(face.embedPage);
  }
  // The font is checked before the grab. Were the larger font not in effect, the fit would be
  // tested at the normal size and prove nothing.
  ASSERT_TRUE(InLargerFont(*window->lSharingLink));
  EXPECT_TRUE(Grab(LargerState(face.name)));
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FolderPropertiesLargerFontTest,
    ::testing::Values(TFace{"sharing-private", TPropShowType::psSharing, 0, -1, 0},
                      TFace{"sharing-public", TPropShowType::psSharing, 1, -1, 0},
                      TFace{"subdomain", TPropShowType::psSharing, 1, 0, 0},
                      TFace{"password", TPropShowType::psSharing, 1, 1, 0},
                      TFace{"embed-folder", TPropShowType::psSharing, 1, 2, 0},
                      TFace{"embed-widget", TPropShowType::psSharing, 1, 2, 1},
                      TFace{"description", TPropShowType::psDescription, 0, -1, 0}),
    [](const ::testing::TestParamInfo<TFace>& info) {
      // GoogleTest takes no hyphen in a parameter's name, so "sharing-private" becomes
      // "sharing_private" there. The face keeps its hyphen, which goes into the name of the grab.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace vexil::test
