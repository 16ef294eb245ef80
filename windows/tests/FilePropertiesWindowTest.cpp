// The file properties window offscreen with its real controller against
// the stand-in service and real synced files: what it shows for a plain
// file, a photo and a song, what a Save sends for the edits typed into its
// widgets, renaming and updating, and a grab of each state.
#include <gmock/gmock.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/ProgramReaders.h"
#include "app/forms/QtText.h"
#include "app/tests/SharingTestSupport.h"
#include "foundation/FileTypes.h"
#include "foundation/Format.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"
#include "serverapi/MyItemServer.h"
#include "tests/support/ScreenGrab.h"
#include "windows/fileproperties/FileProperties2.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtTestSupport.h"
#include "windows/tests/TestIconTheme.h"

namespace vexil::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
// Drives the properties window through its own widgets with simulated keys and clicks, then
// compares what it shows, what the service has stored and what lies on disk. A test links a file,
// sets up the account, the media facts or a scripted fault where it needs them, and calls Open,
// which fills the folder list, makes the window on the fixture's controller and waits. Work done
// by workers reaches the widgets while a helper pumps Qt's events and the program's loop, so an
// action that starts such work is followed by a wait before its result is checked. The larger-font
// fixture at the end reaches the same states through the same helpers.
constexpr const char* kClass = "TFilePropertiesForm2";

// Expected texts come from the translation table, so rewording a caption there does not break a
// test; only a window that uses another key does.
std::string Tr(const char* group, const char* key) {
  return TranslatedText(group, key);
}
// Encodes a one-coloured picture in memory, so the preview has a real PNG to decode. Its 40 by 30
// pixels agree with the width and height that Photo tells the service.
std::string PngBytes() {
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(QColor(0x20, 0x80, 0xC0));
  QByteArray bytes;
  // The buffer writes into bytes through this pointer; bytes is declared first and so outlives it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Holds a share of the controller and the type list, but only watches the window. The global hooks
// set by the constructor are taken back by the destructor, so one test's fixture is not reached
// from the next.
class FilePropertiesWindowTest : public SharingTest {
 protected:
  FilePropertiesWindowTest() {
    // Qt needs its application object before the first widget is made, which happens in Open.
    EnsureQtApplication();
    // A global pointer to a member of this fixture: it must be cleared before the member is
    // destroyed.
    FileTypesList = &types;
    TMyProc::SetFolderLookup(AccountFolder);
  }
  ~FilePropertiesWindowTest() override {
    // Waits before anything is torn down, because a running worker may still need the window or
    // the hooks below. A failure is only recorded here, so the clean-up still runs.
    EXPECT_TRUE(Settled());
    // The pointer reads null once Qt has deleted the window, so one that closed itself is not
    // freed a second time.
    if (window) window->Free();
    TMyProc::SetFolderLookup(nullptr);
    FileTypesList = nullptr;
  }

  // The account's folder list as the sign-in's folder tree leaves it: the
  // service's folders, its top one named "Vexil" (the sync folder kRootId
  // stands for it).
  void KnowTheAccountsFolders() {
    const auto folders = AcquireMyWeb()->getAllFolders();
    ASSERT_TRUE(folders);
    for (int i = 0; i < folders->Count(); ++i) {
      TMyItem& folder = *folders->GetItems(i);
      // The service's top folder takes the id the local side uses, and its direct children must
      // follow it to that id. With Music under the top folder and Albums under Music, the top
      // folder becomes kRootId, Music's parent changes to kRootId, and Albums keeps Music as its
      // parent. If only the first step were done, Music would point to an id no longer in the
      // list.
      if (folder.id == serverRoot) {
        folder.id = kRootId;
        folder.name = "Vexil";
        folder.parentId = 0;
      } else if (folder.parentId == serverRoot) {
        folder.parentId = kRootId;
      }
      ASSERT_TRUE(AddToMyItems(folder, false, false));
    }
  }

  // Opens the window on the synced file as the program's opener does.
  void Open(const TOwnedRef<TSyncTask>& file) {
    // The folders go in before the window gets its file, so that the location line can name them.
    // An ASSERT that fails inside this helper leaves only the helper, and Open goes on, though the
    // test counts as failed.
    KnowTheAccountsFolders();
    window = TSyncForm::Make<TFilePropertiesForm2>(controller);
    ASSERT_FALSE(window->ErrorFlag());
    // The window gets a clone, and the caller keeps its own file to compare ids, dates and links
    // with afterwards.
    window->SetMyItem(TOwnedRef<TSyncTask>(file->Clone()), paths.at(kRootId));
    window->Show();
    // Returning only when the loading is done lets the tests check the fields at once.
    ASSERT_TRUE(Settled());
  }
  ::testing::AssertionResult Settled() {
    // Each try runs both Qt's events and the program's own loop, since the window depends on the
    // two. Pumping just one of them could leave work waiting until the time runs out.
    return Eventually([&] {
      QApplication::processEvents();
      loop.Pump();
      // Both counts have to be zero in the same try: no worker may be running, and the controller
      // may have no work of its own outstanding.
      return controller->InWork == 0 && WorkersRunning() == 0;
    });
  }
  ::testing::AssertionResult Grab(const std::string& state) {
    // Runs the pending layout and paint events first, so the picture shows the last change made by
    // the test.
    QApplication::processEvents();
    return SaveScreen(*window, kClass, GrabState(state));
  }
  // Takes the facts by value because it adds the id to them. Params is a multimap, so an id
  // already given by a caller would be sent along with this one, not replaced.
  void Media(std::int64_t id, httplib::Params facts) {
    facts.emplace("id", std::to_string(id));
    Service().Admin("/admin/media", facts);
  }
  // Reaches files lying directly in the sync folder; one in a subfolder, such as the song, needs
  // its folders in the name.
  std::string LocalPath(const std::string& name) { return paths.at(kRootId) + "/" + name; }

  // A photo whose image facts the service knows, and a song with its audio
  // facts.
  TOwnedRef<TSyncTask> Photo() {
    // The file has to be linked first, because its facts are stored under the id it gets there.
    auto file = LinkedFile(kRootId, "beach.png", PngBytes());
    // The time of the last download is given so that the window has something other than its text
    // for a file not yet downloaded.
    Media(file->id, {{"make", "Canon"},
                     {"model", "EOS"},
                     {"width", "40"},
                     {"height", "30"},
                     {"lastDownload", "1700000000000"},
                     {"downloads", "7"}});
    return file;
  }
  TOwnedRef<TSyncTask> Song() {
    // The inner call makes Music and hands its id on as the parent of Albums. Two levels below the
    // top show that the location line joins a whole chain of folders.
    const std::int64_t albums = ServerFolder(ServerFolder(kRootId, "Music"), "Albums");
    // The content is three letters long, so the title, artist and other values a test finds can
    // only have come from the service's facts.
    auto file = LinkedFile(albums, "song.mp3", "ID3");
    Media(file->id, {{"title", "Blue Moon"},
                     {"artist", "The Band"},
                     {"album", "Nights"},
                     {"genre", "Jazz"},
                     {"year", "1999"},
                     {"track", "4"},
                     {"bitrate", "128"},
                     {"sampleRate", "44100"}});
    return file;
  }
  ::testing::AssertionResult PreviewShown() {
    // Waits for the picture itself and not for idle workers, so a test fails here if the preview
    // ends up as an icon.
    return Eventually([&] {
      QApplication::processEvents();
      loop.Pump();
      return window->ShowsPreview();
    });
  }
  // Two lines typed into the description, not saved.
  void TypeADescription() {
    window->mDescription->setFocus();
    QTest::keyClicks(window->mDescription, "First line");
    // Return in this field starts a new line and counts as an edit; in the tags field the same key
    // saves.
    QTest::keyClick(window->mDescription, Qt::Key_Return);
    QTest::keyClicks(window->mDescription, "second");
  }
  // A tag typed and saved, which the service refuses with its text.
  void SaveARefusedTag() {
    // Scripted before the click, so that the save meets the refusal.
    Service().ScriptFault("setFileTags", "reply", 1,
                          SoapReply("setFileTags", std::string("Tags are not allowed here")));
    QTest::keyClicks(window->eTags, "x");
    QTest::mouseClick(window->bSave, Qt::LeftButton);
    // The reply has to have arrived before the error line is checked or grabbed.
    ASSERT_TRUE(Settled());
  }

  TFileTypesList types;
  // The window is made on this controller. The fixture keeps its share until after the
  // destructor's body has freed the window, and Settled reads its count of work.
  std::shared_ptr<TFilePropertiesController> controller =
      std::make_shared<TFilePropertiesController>();
  // Only watches the window: it turns null when Qt deletes the window and does not delete anything
  // itself.
  QPointer<TFilePropertiesForm2> window;
};

// The plain case that the others vary: a text file of a free account, without media facts,
// downloads or edits.
TEST_F(FilePropertiesWindowTest, APlainFileShowsItsFactsWithoutMediaSections) {
  auto file = LinkedFile(kRootId, "notes.txt", "twelve bytes");
  // Stored on the service before the window opens, so finding the tag in the field shows that it
  // was loaded.
  ASSERT_EQ(AcquireMyWeb()->setFileTags(file->id, "work"), "");
  Open(file);
  EXPECT_EQ(window->windowTitle(), QString::fromStdString(Tr("FilePropertiesForm", "Caption")));
  EXPECT_EQ(window->lFileName->text(), "notes.txt");
  // The file lies directly in the sync folder, so its location is just the name given to the top
  // folder in KnowTheAccountsFolders.
  EXPECT_EQ(S(window->lLocationValue->text()), "Vexil");
  EXPECT_EQ(S(window->lTime->text()), TMyProc::DateTimeToStr(file->date));
  // The comparison above would also hold if file->date were unset and both sides printed the same
  // wrong date; this check catches that.
  EXPECT_THAT(S(window->lTime->text()), Not(HasSubstr("1899")));
  EXPECT_EQ(window->eTags->text(), "work");
  EXPECT_EQ(S(window->lLastDownloadedValue->text()), Tr("FilePropertiesForm", "Never"));
  EXPECT_EQ(S(window->eDownload->text()), file->downloadLink);
  // isVisibleTo asks whether the section would show along with the window, so the answer does not
  // depend on the window itself being on screen.
  EXPECT_FALSE(window->pAudio->isVisibleTo(window));
  EXPECT_FALSE(window->pImage->isVisibleTo(window));
  EXPECT_FALSE(window->eDirectLink->isVisibleTo(window)) << "premium accounts only";
  // Without edits there is nothing to save: Save is hidden and the other button reads as done. The
  // first edit changes both together.
  EXPECT_FALSE(window->bSave->isVisibleTo(window));
  EXPECT_EQ(S(window->bDone->text()), Tr("Common", "done"));
  EXPECT_FALSE(window->ShowsPreview());
  // The count starts from the limit of 255, and the empty description takes nothing off it.
  EXPECT_EQ(S(window->lCharLeft->text()),
            Format(Tr("FilePropertiesForm", "charactersLeft"), {255}));
  EXPECT_TRUE(Grab("plain"));
}

TEST_F(FilePropertiesWindowTest, TheHeadShowsTheFilesIconFromTheDesktopsTheme) {
  // Made before the window, which looks up its icon while opening, and kept in a named local so
  // that it lasts until the end of the test.
  const TTestIconTheme theme(sandbox.Root());
  Open(LinkedFile(kRootId, "notes.txt", "twelve bytes"));
  // Comparing two QImages also compares their pixel formats, so both are brought to the same one
  // first.
  EXPECT_EQ(window->iPreview->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            theme.text.convertToFormat(QImage::Format_ARGB32));
  EXPECT_FALSE(window->ShowsPreview());
  EXPECT_TRUE(Grab("theme-icon"));
}

TEST_F(FilePropertiesWindowTest, APhotoShowsItsPreviewAndImageFacts) {
  Open(Photo());
  // The picture is waited for on its own, as Open promises only that the work has ended, not that
  // it ended with a preview.
  EXPECT_TRUE(PreviewShown());
  EXPECT_TRUE(window->pImage->isVisibleTo(window));
  EXPECT_FALSE(window->pAudio->isVisibleTo(window));
  EXPECT_EQ(window->lMakeValue->text(), "Canon");
  EXPECT_EQ(window->lWidthValue->text(), "40");
  EXPECT_EQ(window->lTimesDownloadedValue->text(), "7");
  EXPECT_NE(S(window->lLastDownloadedValue->text()), Tr("FilePropertiesForm", "Never"));
  // Toggled after the checks and only for the picture: a label's text can be read whether its
  // section is folded or not.
  window->ToggleSection(window->pImage);
  EXPECT_TRUE(Grab("photo"));
}

// The name promises a picture but the content is none: the failed read must leave the icon in
// place and be reported.
TEST_F(FilePropertiesWindowTest, APreviewThatCannotBeReadKeepsTheTypeIcon) {
  auto file = LinkedFile(kRootId, "broken.png", "no picture at all");
  Open(file);
  // Runs only Qt's events while it waits for the workers; Open has already pumped the program's
  // loop until it was idle.
  EXPECT_TRUE(Until([] {
    QApplication::processEvents();
    return WorkersRunning() == 0;
  }));
  // Exactly one report: none would mean a silent failure, two a repeated read.
  EXPECT_EQ(CountOf(WaitForText("cannot be read"), "cannot be read"), 1);
  EXPECT_FALSE(window->ShowsPreview());
}

TEST_F(FilePropertiesWindowTest, ASongShowsItsAudioFacts) {
  Open(Song());
  EXPECT_TRUE(window->pAudio->isVisibleTo(window));
  EXPECT_FALSE(window->pImage->isVisibleTo(window));
  EXPECT_EQ(window->lTitleValue->text(), "Blue Moon");
  // The service holds the bare number 128 and the window adds the unit; the sample rate below is
  // shown as it came.
  EXPECT_EQ(window->lBitRateValue->text(), "128 kbps");
  EXPECT_EQ(window->lYearValue->text(), "1999");
  EXPECT_EQ(window->lSampleRateValue->text(), "44100");
  // Built from the folder names in the account's list and joined with backslashes, so it is not
  // the file's path on disk.
  EXPECT_EQ(S(window->lLocationValue->text()), "Vexil\\Music\\Albums");
  window->ToggleSection(window->pAudio);
  EXPECT_TRUE(Grab("audio"));
}

// The captions before the values keep room for a desktop font one point
// larger than the one the window was laid out in ("Times downloaded:" was
// cut there), in every section the window can show.
TEST_F(FilePropertiesWindowTest, ItsCaptionsKeepRoomForADesktopFontOnePointLarger) {
  // Gives the direct link its own row. For a free account the download link's caption takes
  // exactly that place, and the overlap check below would then find the two on top of each other.
  account->premium = true;
  Open(LinkedFile(kRootId, "notes.txt"));
  // The audio and image sections are hidden for a text file, but their captions exist and have a
  // geometry, so one window is enough to measure all three groups.
  const struct {
    const char* section;
    std::vector<const QLabel*> captions;
  } sections[] = {
      {"main",
       {window->lDirectLink, window->lDownloadLink, window->lLocation, window->lSize,
        window->lTimesDownloaded, window->lLastDownloaded}},
      {"audio",
       {window->lTitle, window->lArtist, window->lAlbum, window->lGenre, window->lYear,
        window->lTrackNumber, window->lBitRate, window->lSampleRate}},
      {"image", {window->lMake, window->lModel, window->lDate, window->lHeight, window->lWidth}},
  };
  for (const auto& section : sections) {
    SCOPED_TRACE(section.section);
    // Each fault becomes a failure of its own, so one run names every caption that is too narrow.
    for (const std::string& fault : LabelFitFaults(*window, section.captions, 1)) {
      ADD_FAILURE() << fault;
    }
    for (const QLabel* caption : section.captions) {
      // A geometry is given in the parent's coordinates, so a caption can be compared directly
      // only with the other children of the same parent.
      for (const QWidget* other :
           caption->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The caption is among its parent's children and would overlap itself, hence the
        // exception.
        EXPECT_TRUE(other == caption || !other->geometry().intersects(caption->geometry()))
            << S(caption->text()) << " lies under another control";
      }
    }
  }
}

TEST_F(FilePropertiesWindowTest, APremiumAccountSeesTheDirectLink) {
  account->premium = true;
  auto file = LinkedFile(kRootId, "notes.txt");
  Open(file);
  EXPECT_TRUE(window->eDirectLink->isVisibleTo(window));
  EXPECT_THAT(S(window->eDirectLink->text()), HasSubstr("/notes.txt"));
  // The link is shown without a query part; indexOf gives -1 when there is no question mark.
  EXPECT_EQ(window->eDirectLink->text().indexOf('?'), -1);
  EXPECT_TRUE(Grab("premium-direct-link"));
}

// Without the direct link, the download link and the facts below it move up
// into its row, once however often the window is set up, and every row
// stays inside its section.
TEST_F(FilePropertiesWindowTest, AFreeAccountsDownloadLinkTakesTheDirectLinksRow) {
  Open(LinkedFile(kRootId, "notes.txt"));
  // The first round checks the window as Open left it, the second after one more SetControls. If
  // the move were applied again, the download link would land above the direct link's row and the
  // first comparison would fail.
  for (int setUp = 0; setUp < 2; ++setUp) {
    SCOPED_TRACE(setUp);
    EXPECT_EQ(window->eDownload->geometry(), window->eDirectLink->geometry());
    EXPECT_EQ(window->lDownloadLink->geometry(), window->lDirectLink->geometry());
    // Rows are 26 pixels apart, so the location must follow directly, without a gap where the
    // download link used to be.
    EXPECT_EQ(window->lLocation->y(), window->lDownloadLink->y() + 26);
    for (const QWidget* part :
         window->pMainInfo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Hidden parts, such as the direct link, still have a geometry but take no room the user
      // could see.
      if (!part->isVisibleTo(window)) continue;
      EXPECT_TRUE(window->pMainInfo->rect().contains(part->geometry()))
          << part->metaObject()->className() << " at " << part->y();
    }
    window->SetControls();
  }
}

// One run of the edit test. The name becomes the end of the test's name, so it must be unique and
// made of letters, digits or underscores. makePrivate is the state the check box should end in,
// not whether to click it.
struct EditCase {
  const char* name;
  bool loaded;                // the properties were read
  QString tags, description;  // typed over what was loaded ("old tags", "")
  bool makePrivate;
  std::string storedTags, storedDescription, storedPrivate;  // on the service afterwards
};

// WithParamInterface adds the parameter to a fixture that already is a test, so the cases can use
// Open and the other helpers.
class EditTest : public FilePropertiesWindowTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, WhatWasTypedIsSentWhenItChanged) {
  const EditCase& c = GetParam();
  auto file = LinkedFile(kRootId, "report.txt");
  ASSERT_EQ(AcquireMyWeb()->setFileTags(file->id, "old tags"), "");
  // Scripted before Open, so it is the window's own reading of the properties that fails.
  if (!c.loaded) Service().ScriptFault("getFilePropertiesInfo", "http500", 5);
  Open(file);
  // Cleared once the loading is over, so that only the loading is disturbed and not the save.
  Service().ClearFaults();
  window->eTags->setFocus();
  // The loaded text has to go first, or the typed one would be added to it. With an empty c.tags
  // keyClicks types nothing and the field stays empty, which is what the Cleared case needs.
  window->eTags->selectAll();
  QTest::keyClick(window->eTags, Qt::Key_Delete);
  QTest::keyClicks(window->eTags, c.tags);
  window->mDescription->setFocus();
  window->mDescription->selectAll();
  QTest::keyClick(window->mDescription, Qt::Key_Delete);
  QTest::keyClicks(window->mDescription, c.description);
  // A click flips the box, so it is clicked only when its state differs from the wanted one.
  if (window->cbMakePrivate->isChecked() != c.makePrivate) window->cbMakePrivate->click();
  QTest::mouseClick(window->bSave, Qt::LeftButton);
  ASSERT_TRUE(Settled());
  // Read back from the service, so the test judges what was stored and not what the window
  // believes.
  const auto facts = Facts(file->id, true);
  EXPECT_EQ(facts.at("tags"), c.storedTags);
  EXPECT_EQ(facts.at("description"), c.storedDescription);
  EXPECT_EQ(facts.at("publisherOnly"), c.storedPrivate);
}

// Blank text means different things here. In Cleared the old tags had been loaded, so an empty
// field removes them. In NotLoadedBlank they were not, so the three blanks must leave "old tags"
// alone instead of wiping tags the user did not see. Blanks around the text do not count either:
// "old tags " ends as "old tags" and " new " as "new".
INSTANTIATE_TEST_SUITE_P(
    Edits, EditTest,
    ::testing::Values(EditCase{"Same", true, "old tags", "", false, "old tags", "", "0"},
                      EditCase{"TrailingBlank", true, "old tags ", "", false, "old tags", "", "0"},
                      EditCase{"Cleared", true, "", "About", true, "", "About", "1"},
                      EditCase{"NotLoadedBlank", false, "   ", "  ", false, "old tags", "", "0"},
                      EditCase{"NotLoadedTyped", false, " new ", "Words", true, "new", "Words",
                               "1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one edit from the first key to the closed window, with the two meanings of Return side
// by side: a line break in the description, a save from the tags field.
TEST_F(FilePropertiesWindowTest, EditsShowSaveAndEnterSavesThem) {
  auto file = LinkedFile(kRootId, "report.txt");
  Open(file);
  TypeADescription();
  EXPECT_TRUE(window->bSave->isVisibleTo(window));
  EXPECT_EQ(S(window->bDone->text()), Tr("Common", "Cancel"));
  EXPECT_EQ(window->mDescription->toPlainText(), "First line\nsecond") << "a new line, no save";
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(Grab("unsaved"));
  // A second watcher, so the deletion can be checked apart from the fixture's own pointer.
  QPointer<QWidget> alive(window);
  QTest::keyClick(window->eTags, Qt::Key_Return);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Facts(file->id, true).at("description"),
            "First line%0Asecond");  // as the admin path writes it
  // An object given to deleteLater goes when its DeferredDelete event is delivered, and
  // processEvents alone does not promise that, so the event is sent here.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull()) << "a save that succeeded closes the window";
  window = nullptr;
}

// 250 characters and one typed make 251, so a paste of 20 would come to 271, 16 over the limit;
// the text must end at 255 with none left to type.
TEST_F(FilePropertiesWindowTest, TheDescriptionNeverHoldsMoreThan255Characters) {
  auto file = LinkedFile(kRootId, "report.txt");
  Open(file);
  window->mDescription->setFocus();
  // An accented letter takes two bytes in UTF-8, so 250 of them are 500 bytes: they fit only if
  // the limit counts characters.
  window->mDescription->insertPlainText(QString(250, QChar(0x00E9)));
  QTextCursor cursor = window->mDescription->textCursor();
  // In the middle of the text, so that a caret thrown to the start or the end by the cutting would
  // be noticed. The typed letter moves it from 100 to 101.
  cursor.setPosition(100);
  window->mDescription->setTextCursor(cursor);
  QTest::keyClick(window->mDescription, Qt::Key_A);
  window->mDescription->insertPlainText(QString(20, 'z'));  // a paste
  EXPECT_EQ(window->mDescription->toPlainText().size(), 255);
  EXPECT_EQ(window->mDescription->textCursor().position(), 101) << "the caret stays";
  EXPECT_EQ(S(window->lCharLeft->text()), Format(Tr("FilePropertiesForm", "charactersLeft"), {0}));
}

// Three renames in a row: one given up with Escape, one carried out on disk, and one to a name too
// long for its label.
TEST_F(FilePropertiesWindowTest, TheNameIsRenamedInPlace) {
  auto file = LinkedFile(kRootId, "holiday.report.txt", "abc");
  Open(file);
  QTest::mouseClick(window->bFileName, Qt::LeftButton);
  // While the name is edited the window must not take the keys first, or Escape and Return would
  // act on the window instead of the edit. The preview comes back when the edit ends.
  EXPECT_FALSE(window->KeyPreview());
  ASSERT_TRUE(window->eFileName->isVisible());
  // The name has two dots, and only the last one starts the extension.
  EXPECT_EQ(window->eFileName->selectedText(), "holiday.report") << "not the extension";
  EXPECT_TRUE(Grab("renaming"));
  QTest::keyClick(window->eFileName, Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible()) << "Escape ends only the edit";
  EXPECT_FALSE(window->eFileName->isVisible());
  EXPECT_TRUE(window->KeyPreview());

  QTest::mouseClick(window->bFileName, Qt::LeftButton);
  window->eFileName->setText("plan.txt");
  QTest::keyClick(window->eFileName, Qt::Key_Return);
  // Checked without waiting: the rename has to be complete, on screen and on disk, when the key
  // has been handled.
  EXPECT_EQ(window->lFileName->text(), "plan.txt");
  EXPECT_TRUE(fs::exists(LocalPath("plan.txt")));
  EXPECT_FALSE(fs::exists(LocalPath("holiday.report.txt")));

  // 204 characters with the extension. The label shows a shortened name, so the tool tip must hold
  // the whole one.
  const std::string longName = std::string(200, 'n') + ".txt";
  QTest::mouseClick(window->bFileName, Qt::LeftButton);
  window->eFileName->setText(QString::fromStdString(longName));
  QTest::keyClick(window->eFileName, Qt::Key_Return);
  EXPECT_TRUE(window->lFileName->text().endsWith("..."));
  EXPECT_EQ(S(window->lFileName->toolTip()), longName);
}

TEST_F(FilePropertiesWindowTest, UpdateTakesTheFileChosenInTheDialog) {
  auto file = LinkedFile(kRootId, "report.txt", "old");
  // Outside the sync folder and under another name, so the test can tell taking over the content
  // from taking over the file.
  const std::string source = sandbox.Dir("elsewhere").string() + "/fresh.txt";
  // The unnamed stream is closed at the end of this statement, so the content is on disk before
  // the dialog picks the file.
  std::ofstream(source) << "fresh content";
  Open(file);
  // The answer for the message that reports the update; it is set up before the click that leads
  // there.
  dialogs.Answer(1);
  // The file dialog is modal and the click below returns only after it has closed, so its
  // operation is queued first and runs inside the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(source));
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
  QTest::mouseClick(window->bUpdate, Qt::LeftButton);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(dialogs.Last().text, Tr("FilePropertiesForm", "UpdateFileOK"));
  // The synced file keeps its name report.txt and only its content is replaced.
  std::ifstream in(LocalPath("report.txt"));
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "fresh content");
}

// The counterpart of a save that succeeds: the window stays open, so the edit is not lost, and
// shows the service's own words.
TEST_F(FilePropertiesWindowTest, ASaveRefusedShowsItsTextInTheErrorLine) {
  auto file = LinkedFile(kRootId, "report.txt");
  Open(file);
  SaveARefusedTag();
  EXPECT_TRUE(window->lError->isVisible());
  EXPECT_EQ(window->lError->text(), "Tags are not allowed here");
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(Grab("error"));
}

// The window made on a desktop whose font is one point larger.
class FilePropertiesLargerFontTest : public TLargerFontStatesTest<FilePropertiesWindowTest> {
 protected:
  // Reaches the grabbed state of that name as its test above does.
  void Reach(const std::string& state) {
    // The account and the icon theme are set before any branch opens the window, as in the tests
    // above.
    if (state == "premium-direct-link") account->premium = true;
    if (state == "theme-icon") UseTestIconTheme();
    if (state == "photo") {
      Open(Photo());
      ASSERT_TRUE(PreviewShown());
      window->ToggleSection(window->pImage);
    } else if (state == "audio") {
      Open(Song());
      window->ToggleSection(window->pAudio);
    } else if (state == "plain") {
      auto file = LinkedFile(kRootId, "notes.txt", "twelve bytes");
      ASSERT_EQ(AcquireMyWeb()->setFileTags(file->id, "work"), "");
      Open(file);
    } else if (state == "renaming") {
      Open(LinkedFile(kRootId, "holiday.report.txt", "abc"));
      QTest::mouseClick(window->bFileName, Qt::LeftButton);
    } else {
      // Takes four states: theme-icon and premium-direct-link need no more than the settings
      // above, unsaved and error go on from the open window.
      Open(LinkedFile(kRootId, state == "unsaved" || state == "error" ? "report.txt" : "notes.txt",
                      "twelve bytes"));
      if (state == "unsaved") TypeADescription();
      if (state == "error") SaveARefusedTag();
    }
  }
};

// Each state, with the desktop's font one point larger, shows every label,
// button and check box whole and nothing over its neighbour: the grab checks
// the fit in the window's own (larger) fonts.
TEST_P(FilePropertiesLargerFontTest, ShowsEveryTextWhole) {
  const std::string state = GetParam();
  Reach(state);
  // A failed ASSERT inside Reach ends only Reach, so without this check a half-reached state would
  // be grabbed.
  ASSERT_FALSE(HasFailure());
  window->show();
  // Makes sure the larger font really arrived; in the usual font the grab would prove nothing
  // about the room left.
  ASSERT_TRUE(InLargerFont(*window->lLocation));
  EXPECT_TRUE(Grab(LargerState(state)));
}

// Reach compares these names as plain text. One it does not know falls into its last branch and
// would be grabbed as an unedited notes.txt, without a failure.
INSTANTIATE_TEST_SUITE_P(States, FilePropertiesLargerFontTest,
                         ::testing::Values("plain", "theme-icon", "photo", "audio",
                                           "premium-direct-link", "unsaved", "renaming", "error"),
                         LargerFontStateName);

}  // namespace
}  // namespace vexil::test
