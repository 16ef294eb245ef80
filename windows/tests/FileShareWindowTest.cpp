// The file sharing window and the links window offscreen with their real
// controllers against the stand-in service and real synced items: the
// pages, placeholders, sending, copying to the Qt clipboard, and a grab of
// each page.
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "app/forms/ImageResources.h"
#include "app/forms/QtText.h"
#include "app/tests/SharingTestSupport.h"
#include "foundation/FileTypes.h"
#include "foundation/Format.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"
#include "tests/support/ScreenGrab.h"
#include "windows/QtClipboard.h"
#include "windows/fileshare/FileShare.h"
#include "windows/links/Links.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtInput.h"
#include "windows/tests/QtTestSupport.h"
#include "windows/tests/TestIconTheme.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Opens the sharing window and the links window on linked files, works them with clicks and keys,
// and checks their texts, the clipboard, the invitations on the service and a picture of each
// page. A common fixture sets up the type list and the clipboard and has the wait that pumps Qt's
// events and the program's loop until no worker runs. A fixture for each window adds its
// controller and an Open that hands over clones of the files and then waits. The larger-font tests
// go through the same states again, chosen by name.
std::string Tr(const char* group, const char* key) {
  return TranslatedText(group, key);
}
// Has no window of its own: the two fixtures below each add theirs and free it in their
// destructors, which run before this one.
class SharingWindowTest : public SharingTest {
 protected:
  SharingWindowTest() {
    EnsureQtApplication();
    // The global points at a member, so the destructor clears it before the member goes.
    FileTypesList = &types;
    // Connects the program's copying to Qt's clipboard, where the tests read the result.
    RegisterClipboard();
    account->FEMail.Set("me@example.com");
  }
  ~SharingWindowTest() override {
    // By now the derived fixture has freed its window and dropped its controller. Workers they
    // started may still be running and need the type list, so the wait comes before the list is
    // taken away.
    EXPECT_TRUE(Settled());
    FileTypesList = nullptr;
  }
  ::testing::AssertionResult Settled() {
    // Waits for the workers alone, since the controllers belong to the derived fixtures. Both
    // loops are run in each try so that results can reach the window.
    return Eventually([&] {
      QApplication::processEvents();
      loop.Pump();
      return WorkersRunning() == 0;
    });
  }
  TFileTypesList types;
};

class FileShareWindowTest : public SharingWindowTest {
 protected:
  ~FileShareWindowTest() override {
    // A window already deleted by Qt reads as null here and is left alone.
    if (window) window->Free();
  }
  void Open(const TOwnedRef<TSyncTask>& file) {
    // Making the window and showing it on a file are separate steps; the busy test takes them
    // itself because it must not wait as Open does.
    window = TSyncForm::Make<TFileShareForm>(controller);
    window->Show(eFilePropertiesTab::efpLinks, TOwnedRef<TSyncTask>(file->Clone()));
    ASSERT_TRUE(Settled());
  }
  // Shared between the fixture and the window, so a test can ask it for texts such as the
  // placeholder of the message.
  std::shared_ptr<TFileShareController> controller = std::make_shared<TFileShareController>();
  QPointer<TFileShareForm> window;
};

// The name holds markup on purpose: the label must show it as it stands, while the HTML code must
// escape it.
TEST_F(FileShareWindowTest, ThePagesShowTheLinksAndCodesOfTheFile) {
  auto file = LinkedFile(kRootId, "notes <b>.txt");
  Open(file);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(S(window->lShare->text()),
            Format(Tr("FilePropertiesForm", "shareFile"), {"notes <b>.txt"}));
  EXPECT_EQ(window->spgcntrlAll->currentWidget(), window->tsLinks);
  EXPECT_EQ(S(window->eDownloadLink->text()), file->downloadLink);
  // Without a premium account the field holds an explanation in place of a link and is disabled,
  // so that text cannot be taken for a link.
  EXPECT_EQ(S(window->eDirectLink->text()), Tr("Errors", "directLinkForBigFile2"));
  EXPECT_FALSE(window->eDirectLink->isEnabled());
  EXPECT_TRUE(window->lbPremium->isVisible());
  EXPECT_EQ(window->PreviewShown(), TFileShareForm::TPreview::pvIcon);
  EXPECT_TRUE(SaveScreen(*window, "TFileShareForm", GrabState("links")));

  window->spgcntrlAll->setCurrentWidget(window->tsMoreOptions);
  // "<b>" has to come out as "&lt;b&gt;", or a page the code is pasted into would turn bold
  // instead of showing the name.
  EXPECT_THAT(S(window->eHTML->text()), HasSubstr("notes &lt;b&gt;.txt</a>"));
  EXPECT_THAT(S(window->eForum->text()), HasSubstr("[URL="));
  EXPECT_TRUE(SaveScreen(*window, "TFileShareForm", GrabState("more-options")));
  // Asked last, so it covers both pages: a free account's window must not ask the service for a
  // direct link at all.
  EXPECT_EQ(ServiceCalls("getDirectLink"), 0u);
}

// Each tab carries its own icon from the picture library; without the
// library the tabs show their texts alone.
TEST_F(FileShareWindowTest, EachTabShowsItsIconFromThePictureLibrary) {
  auto file = LinkedFile(kRootId, "notes.txt");
  std::vector<QImage> grabs;
  // Without the library first, so grabs[0] is the plain picture and grabs[1] the one with icons.
  for (const bool library : {false, true}) {
    SCOPED_TRACE(library);
    // Set before Open, because the window takes its tab icons from the library when it is made.
    SetImageLibraryPath(library ? VEXIL_ISMAY_LIBRARY : "/nonexistent/Ismay.rcc");
    Open(file);
    ASSERT_TRUE(window);
    std::vector<QImage> icons;
    for (int page = 0; page < window->spgcntrlAll->count(); ++page) {
      const QIcon icon = window->spgcntrlAll->tabIcon(page);
      // The same line checks both rounds: a tab has no icon exactly when there is no library.
      EXPECT_EQ(icon.isNull(), !library) << page;
      if (!icon.isNull()) icons.push_back(icon.pixmap(16, 16).toImage());
    }
    if (library) {
      // Fatal on purpose: the comparisons below index three icons and would read past the end of a
      // shorter list.
      ASSERT_EQ(icons.size(), 3u);
      // Three comparisons cover each pair, so two tabs sharing one picture are found whichever
      // they are.
      EXPECT_NE(icons[0], icons[1]);
      EXPECT_NE(icons[1], icons[2]);
      EXPECT_NE(icons[0], icons[2]);
    }
    grabs.push_back(window->spgcntrlAll->grab().toImage());
    EXPECT_TRUE(SaveScreen(*window, "TFileShareForm",
                           GrabState(library ? "links-tab-icons" : "links-no-library")));
    // Each round needs a window of its own, so this one goes, and its work ends, before the path
    // changes.
    window->Free();
    ASSERT_TRUE(Settled());
  }
  // The path is a global setting and would otherwise carry over to the tests that follow.
  SetImageLibraryPath("");
  EXPECT_NE(grabs[0], grabs[1]) << "the tabs look the same with the library and without";
}

TEST_F(FileShareWindowTest, TheLinksPageShowsTheFilesIconFromTheDesktopsThemeOrItsTypesOwn) {
  // Lives through all three rounds, since each one opens a new window that looks up its icon
  // again.
  const TTestIconTheme theme(sandbox.Root());
  const struct {
    const char* name;
    const QImage* themed;                   // none: the program's own picture of the type
  } cases[] = {{"notes.txt", &theme.text},  // its MIME type's own icon
               {"song.mp3", &theme.audio},  // its type's group's icon
               {"data.qqzx", nullptr}};     // the theme has none
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(LinkedFile(kRootId, c.name));
    ASSERT_TRUE(window);
    const QImage shown =
        window->iPreview->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // The type is looked up as a user of the list would do it, by extension; its TrayFileIcon
    // picks the program's own picture when the theme has none.
    const TFileType* type = types.GetTypeByExt(ExtractFileExt(c.name));
    const QImage expected =
        c.themed ? *c.themed : DataModule().AIL_Files->Image(type->TrayFileIcon);
    // Both sides are converted because QImage takes pictures of different pixel formats for
    // unequal.
    EXPECT_EQ(shown, expected.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(window->iPreview->size(), QSize(64, 64));
    // Compares addresses, not pictures: it only picks out the text file's round, the one that is
    // grabbed.
    if (c.themed == &theme.text) {
      EXPECT_TRUE(SaveScreen(*window, "TFileShareForm", GrabState("links-theme-icon")));
    }
    window->Free();
    // The window is already on its way out, and clearing the pointer keeps the fixture's
    // destructor from freeing it again.
    window = nullptr;
    ASSERT_TRUE(Settled());
  }
}

// The extension says picture but the content is none. Here an error picture takes its place, while
// the properties window keeps the type's icon in such a case.
TEST_F(FileShareWindowTest, APhotoWithoutAPictureShowsTheErrorPicture) {
  auto file = LinkedFile(kRootId, "beach.jpg", "not a picture");
  Open(file);
  EXPECT_EQ(window->PreviewShown(), TFileShareForm::TPreview::pvError);
}

// Follows an invitation from the empty page to the service: placeholder, typed addresses, the
// renamed button, and the window closing itself.
TEST_F(FileShareWindowTest, TheSendPageTakesAddressesAndAMessage) {
  auto file = LinkedFile(kRootId, "notes.txt");
  Open(file);
  window->spgcntrlAll->setCurrentWidget(window->tsSend);
  QApplication::processEvents();
  // The placeholder is the field's real text, set in italics, so it must be gone before anything
  // is typed and must not be sent.
  EXPECT_EQ(S(window->eAddPeople->text()), Tr("FolderPropertiesForm", "enterEmail"));
  EXPECT_TRUE(window->eAddPeople->font().italic());
  EXPECT_EQ(S(window->bClose->text()), Tr("Common", "Close"));
  EXPECT_FALSE(window->mMessage->isVisible()) << "folded at first";
  QTest::mouseClick(window->lAddMessage, Qt::LeftButton);
  EXPECT_TRUE(window->mMessage->isVisible());
  EXPECT_EQ(S(window->mMessage->toPlainText()), controller->MessagePlaceholder());

  // A field gets the focus, and with it the event that clears the placeholder, only in an active
  // window; offscreen nobody clicks it active.
  ASSERT_TRUE(Activate(*window));
  window->eAddPeople->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(window->eAddPeople->text(), "");
  QTest::keyClicks(window->eAddPeople, "anna@example.org, bert@example.org");
  // The button changes its caption with the first address: from here on it saves and then closes.
  EXPECT_EQ(S(window->bClose->text()), Tr("Common", "Save"));
  EXPECT_TRUE(SaveScreen(*window, "TFileShareForm", GrabState("send")));
  QPointer<QWidget> alive(window);
  QTest::mouseClick(window->bClose, Qt::LeftButton);  // the message left as its placeholder
  // The window closes itself on saving, so the fixture gives it up before waiting and does not
  // free it; alive still watches it.
  window = nullptr;
  ASSERT_TRUE(Settled());
  // One field with a comma and a blank between the addresses makes two invitations. The exact
  // match also shows that the message's placeholder was not sent with them.
  EXPECT_THAT(Invites(file->id, true),
              ElementsAre("anna@example.org WAITING read ", "bert@example.org WAITING read "));
  // Delivers the pending deletion, which an ordinary run of the events need not do.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(FileShareWindowTest, BusyWhileThePremiumLinkLoads) {
  account->premium = true;
  auto file = LinkedFile(kRootId, "notes.txt");
  // Scripted before the window is shown, so that its first request for the link is held up long
  // enough for the busy panel to be seen.
  Service().ScriptFault("getDirectLink", "delay", 1, "", 400);
  window = TSyncForm::Make<TFileShareForm>(controller);
  window->Show(eFilePropertiesTab::efpLinks, TOwnedRef<TSyncTask>(file->Clone()));
  // Runs only Qt's events and not the program's loop: enough to paint the panel, without waiting
  // for the link. Open would return with the panel already gone.
  QApplication::processEvents();
  EXPECT_TRUE(window->pProcessing->panel->isVisible());
  EXPECT_TRUE(SaveScreen(*window, "TFileShareForm", GrabState("busy")));
  ASSERT_TRUE(Settled());
  EXPECT_FALSE(window->pProcessing->panel->isVisible());
  EXPECT_THAT(S(window->eDirectLink->text()), HasSubstr("/notes.txt"));
}

// The window made on a desktop whose font is one point larger.
class FileShareLargerFontTest : public TLargerFontStatesTest<FileShareWindowTest> {
 protected:
  // Two of the states set the library's path, so it is reset for all of them, whichever ran and
  // however it ended.
  ~FileShareLargerFontTest() override { SetImageLibraryPath(""); }
  // Reaches the grabbed state of that name as its test above does.
  void Reach(const std::string& state) {
    // Handled apart and left early, because the other states go through Open, which waits until
    // nothing is busy.
    if (state == "busy") {
      account->premium = true;
      Service().ScriptFault("getDirectLink", "delay", 1, "", 400);
      window = TSyncForm::Make<TFileShareForm>(controller);
      window->Show(eFilePropertiesTab::efpLinks,
                   TOwnedRef<TSyncTask>(LinkedFile(kRootId, "notes.txt")->Clone()));
      QApplication::processEvents();
      return;
    }
    // The library and the theme have to be in place before the window is made below.
    if (state == "links-tab-icons") SetImageLibraryPath(VEXIL_ISMAY_LIBRARY);
    if (state == "links-no-library") SetImageLibraryPath("/nonexistent/Ismay.rcc");
    if (state == "links-theme-icon") UseTestIconTheme();
    // Only these two states were grabbed with the name holding markup; the same name here keeps
    // the pictures comparable.
    const bool links = state == "links" || state == "more-options";
    Open(LinkedFile(kRootId, links ? "notes <b>.txt" : "notes.txt"));
    if (state == "more-options") window->spgcntrlAll->setCurrentWidget(window->tsMoreOptions);
    if (state == "send") {
      window->spgcntrlAll->setCurrentWidget(window->tsSend);
      QApplication::processEvents();
      QTest::mouseClick(window->lAddMessage, Qt::LeftButton);
      // Needed before setFocus, or the placeholder would stay and the addresses be typed into it.
      ASSERT_TRUE(Activate(*window));
      window->eAddPeople->setFocus();
      QApplication::processEvents();
      QTest::keyClicks(window->eAddPeople, "anna@example.org, bert@example.org");
    }
  }
};

// Each page and state, with the desktop's font one point larger, shows every
// label, button and tab whole and nothing over its neighbour: the grab checks
// the fit in the window's own (larger) fonts.
TEST_P(FileShareLargerFontTest, ShowsEveryTextWhole) {
  const std::string state = GetParam();
  Reach(state);
  // A fatal failure in Reach returns only to this point, so it has to be asked for before the
  // window is used.
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(window);
  // The label lies on the send page but exists whichever page is shown, so one check of the font
  // serves all the states.
  ASSERT_TRUE(InLargerFont(*window->lAddPeople));
  EXPECT_TRUE(SaveScreen(*window, "TFileShareForm", LargerState(state)));
}

// These names must match the ones Reach compares with. "links" is the page the window opens on and
// needs no step of its own.
INSTANTIATE_TEST_SUITE_P(States, FileShareLargerFontTest,
                         ::testing::Values("links", "more-options", "send", "links-tab-icons",
                                           "links-no-library", "links-theme-icon", "busy"),
                         LargerFontStateName);

class LinksWindowTest : public SharingWindowTest {
 protected:
  ~LinksWindowTest() override {
    if (window) window->Free();
  }
  // Borrows the items and clones each one, so the caller's files stay its own.
  void Open(std::initializer_list<const TSyncTask*> items) {
    window = TSyncForm::Make<TfLinks>(controller);
    auto list = std::make_unique<TSyncTaskList>();
    // release gives the clone up to the list, which then goes to the window as a whole.
    for (const TSyncTask* item : items) list->Add(item->Clone().release());
    window->SetMyItems(std::move(list));
    window->Show();
    ASSERT_TRUE(Settled());
  }
  // Three linked files, listed newest first.
  void OpenThree() {
    a = LinkedFile(kRootId, "a.txt");
    b = LinkedFile(kRootId, "b.txt");
    c = LinkedFile(kRootId, "c.txt");
    Open({a.get(), b.get(), c.get()});
  }
  // The HTML code's page of the three files.
  void ToHTMLCode() {
    // Pages are picked by index: 0 holds the plain links, 1 the direct links, 2 the HTML code, 3
    // the forum code. A page fills its list when it is first shown, so a wait follows.
    window->pcLinks->setCurrentIndex(2);
    ASSERT_TRUE(Settled());
  }
  // A free account's file over its size limit, its direct links' page shown.
  void OpenOverLimit() {
    // Six bytes against a limit of two, so the file is over it. The lists are filled through the
    // forum code page while the account is still free.
    account->premium = false;
    account->OwnedSizeLimit = 2;
    a = LinkedFile(kRootId, "big.txt", "abcdef");
    Open({a.get()});
    window->pcLinks->setCurrentIndex(3);
    ASSERT_TRUE(Settled());
    ASSERT_EQ(window->lvDirectLinks->count(), 1);
    // Made premium only after the line exists: a free account would be turned back from the direct
    // links' page, while the line made earlier stays in the list.
    account->premium = true;
    window->pcLinks->setCurrentIndex(1);
  }
  std::shared_ptr<TFileLinksController> controller = std::make_shared<TFileLinksController>();
  QPointer<TfLinks> window;
  // Kept as members so that the tests can compare the listed links with the files behind them;
  // OpenOverLimit fills only the first.
  TOwnedRef<TSyncTask> a, b, c;
};

// Follows the copy label through its states, from all lines to a selection, and then the keys and
// the change of pages.
TEST_F(LinksWindowTest, LinksAreListedAndCopiedByTheirLabelsAndKeys) {
  OpenThree();
  QListWidget* list = window->lvPlainLinks;
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(S(list->item(0)->text()), c->downloadLink);
  EXPECT_EQ(S(list->item(2)->text()), a->downloadLink);
  EXPECT_EQ(S(window->lCopyPlainLinks->text()), Tr("LinksForm", "copyallLowerCase"));
  EXPECT_TRUE(window->lCopyPlainLinks->isEnabled());
  // The HTML list is filled only when its page is shown, so until then there is nothing to copy.
  EXPECT_FALSE(window->lCopyHTMLCode->isEnabled()) << "an empty list";
  EXPECT_TRUE(SaveScreen(*window, "TfLinks", GrabState("plain-links")));

  list->item(0)->setSelected(true);
  list->item(1)->setSelected(true);
  // With a selection the label offers to copy just that; without one, as above, it offers all.
  EXPECT_EQ(S(window->lCopyPlainLinks->text()), Tr("LinksForm", "copyLowerCase"));
  QTest::mouseClick(window->lCopyPlainLinks, Qt::LeftButton);
  // The lines come in the list's order, c before b, and each ends in CR LF, the last one too.
  EXPECT_EQ(S(QApplication::clipboard()->text()),
            c->downloadLink + "\r\n" + b->downloadLink + "\r\n");
  // The keys reach the list of the active window, as the user's click makes it.
  ASSERT_TRUE(Activate(*window));
  list->setFocus();
  // No separate copy key follows: the clipboard check below expects Ctrl+A to select the lines and
  // copy them as well.
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list->selectedItems().size(), 3);
  EXPECT_EQ(S(QApplication::clipboard()->text()),
            c->downloadLink + "\r\n" + b->downloadLink + "\r\n" + a->downloadLink + "\r\n");

  // Direct links are for premium accounts only: back to the last page.
  dialogs.Answer(1);
  // The page change is refused with a message, answered in advance above, and the index is back at
  // 0 when the call returns.
  window->pcLinks->setCurrentIndex(1);
  EXPECT_EQ(window->pcLinks->currentIndex(), 0);
  ToHTMLCode();
  EXPECT_EQ(window->lvHTMLCode->count(), 3);
  // This list starts with a.txt, the first file handed over, whereas the plain list starts with
  // c.txt.
  EXPECT_THAT(S(window->lvHTMLCode->item(0)->text()), HasSubstr(">a.txt</a>"));
  EXPECT_TRUE(SaveScreen(*window, "TfLinks", GrabState("html-code")));
  // Asks for less than the window allows; it must stay wider than 384 and higher than 192.
  window->resize(300, 150);
  EXPECT_GT(window->width(), 384);
  EXPECT_GT(window->height(), 192);
}

TEST_F(LinksWindowTest, ASizeLimitLineIsRed) {
  OpenOverLimit();
  // A fatal failure in the helper returns only to here, and without a line item(0) would be null.
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(window->lvDirectLinks->item(0)->foreground().color(), QColor(Qt::red));
  // The forum list was filled on the way, when the helper visited that page.
  EXPECT_EQ(window->lvForumCode->count(), 1);
  EXPECT_TRUE(SaveScreen(*window, "TfLinks", GrabState("direct-links-limit")));
}

// The window made on a desktop whose font is one point larger.
class LinksLargerFontTest : public TLargerFontStatesTest<LinksWindowTest> {};

// Each grabbed page, with the desktop's font one point larger, shows its
// tabs, copy label and Done whole and inside the window.
TEST_P(LinksLargerFontTest, ShowsEveryTextWhole) {
  // The limit state needs another account and file, so it has its own opening; the other two share
  // the three files and differ only in the page.
  const std::string state = GetParam();
  if (state == "direct-links-limit") {
    OpenOverLimit();
  } else {
    OpenThree();
    if (state == "html-code") ToHTMLCode();
  }
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(window);
  // Without the larger font in effect, a picture in which the texts fit would show nothing new.
  ASSERT_TRUE(InLargerFont(*window->bDone));
  EXPECT_TRUE(SaveScreen(*window, "TfLinks", LargerState(state)));
}

// A name other than the first two would simply grab the plain links, so a new state needs its
// branch in the test as well.
INSTANTIATE_TEST_SUITE_P(States, LinksLargerFontTest,
                         ::testing::Values("plain-links", "html-code", "direct-links-limit"),
                         LargerFontStateName);

}  // namespace
}  // namespace vexil::test
