// The media search window offscreen over its real controller and the real
// search: a made-up computer's mount table and sysfs in the sandbox, real
// media trees, a real sync folder, a recording xdg-open. The test's thread
// is the main thread; the workers' hand-overs wait until the test pumps.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "app/mediasearch/StructureLinks.h"
#include "app/tests/MadeUpDrives.h"
#include "app/tests/MainLoopHandOver.h"
#include "foundation/Desktop.h"
#include "foundation/FileTypes.h"
#include "foundation/Globals.h"
#include "foundation/MessageDialog.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "platform/Drives.h"
#include "platform/MessageBus.h"
#include "platform/ShellLink.h"
#include "platform/WindowTimer.h"
#include "tests/support/Eventually.h"
#include "tests/support/LnkInfo.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "windows/mediasearch/SearchFiles.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {
namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using S = TProcessingFormStatus;

// Takes the media search window from its first page through the search to its closing. The
// constructor sets up the Qt application, the desktop and the mount table before a window can
// open; Media then writes folders to be found and Open shows the window over them. Search results
// reach the window while the test pumps, so a test can check the state between two steps however
// fast the workers are. The destructor frees the window first, then waits for the threads that
// open folders and pages, and frees the desktop last.
class SearchFilesWindowTest : public SandboxTest {
 protected:
  SearchFilesWindowTest() : opener(sandbox) {
    EnsureQtApplication();
    gDesktop.Set(std::make_unique<TDesktop>());  // the program runs: folders may open
    SetMounts(true);
    sync = (sandbox.Home() / "Vexil Sync").string();
  }
  ~SearchFilesWindowTest() override {
    // Deleting null does nothing, so a test that ends with no window left comes through here as
    // well.
    delete TSearchFiles::Window();
    // The pumping is part of the condition: a thread waiting to hand something to this one could
    // not end while this one merely slept.
    EXPECT_TRUE(Eventually([] {
      Pump();
      return TShellExecuteThread::Running() == 0 && gThreadCount.ExplorerRun == 0;
    }));
    gDesktop.Free();
  }

  // The disk's two partitions: the media disk and, when asked, the home.
  void SetMounts(bool withHome) {
    // Starting from an empty table lets a second call replace the mounts. SetMounts(false) thus
    // takes the home away while the window stays open.
    drives.Clear();
    disk = drives.Mount("disk", "8:1", "ext4", "/dev/sda1");
    if (withHome) drives.Mount("home", "8:2", "ext4", "/dev/sda2");
  }
  // Returns the folder's full path with a slash at the end, which is the form the result tree
  // keeps as a folder's data, so the two can be compared directly.
  std::string Media(const std::string& folder, const std::string& ext, int count = 4) {
    for (int i = 0; i < count; ++i) {
      // The sizes grow by one byte, from 100 to 103 with the default count, so no two files of a
      // folder are equally long.
      sandbox.WriteFile(folder + "/" + std::to_string(i) + ext, std::string(100 + i, 'm'));
    }
    return (sandbox.Root() / folder).string() + "/";
  }
  // The main loop goes first, so that Qt events posted by a hand-over are handled in the same
  // round.
  static void Pump() {
    MainLoop().ProcessPending();
    QApplication::processEvents();
  }
  static ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
    return MainLoopHandOver::PumpUntil(done, [] { QApplication::processEvents(); });
  }
  // The tests that check what is opened at closing pass both a folder to browse and a page
  // address.
  TFormSearchFiles* Open(const std::string& browse = "", const std::string& url = "") {
    TSearchExts exts;
    TFileTypesList().GetAllTypes(exts);
    // The TSearchFiles object is gone after this line; the window outlives it and is reached
    // through the static Window().
    EXPECT_TRUE(TSearchFiles().SearchFilesDialogExecute(exts, sync, browse, url));
    TFormSearchFiles* form = TSearchFiles::Window();
    // A failed EXPECT does not stop the test, so the pointer returned can be null.
    EXPECT_TRUE(form && form->isVisible());
    return form;
  }
  // A click near the left edge: on the box of a check or radio button.
  static void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
  }
  // Asks relative to the window, so a widget on the current page counts as shown even if the
  // window itself is hidden, and one on another page does not.
  static bool Shown(const QWidget* widget) { return widget->isVisibleTo(widget->window()); }
  static std::vector<std::string> TopTexts(TFormSearchFiles& form) {
    std::vector<std::string> texts;
    for (int i = 0; i < form.Tree()->topLevelItemCount(); ++i)
      texts.push_back(form.Tree()->topLevelItem(i)->text(0).toStdString());
    return texts;
  }
  static std::string StatusOf(S status) { return TMyProc::GetStatusText(status); }
  // Searches from page 0 and waits for the result tree.
  static void SearchAndWait(TFormSearchFiles& form) {
    // OK stays disabled while a search runs and is enabled at its end even if nothing was found,
    // so it serves as the sign that the search is over.
    Click(form.ButtonContinue());
    EXPECT_TRUE(PumpUntil([&] { return form.ButtonOk()->isEnabled(); }));
  }

  // Members are built from here down and destroyed in reverse. The window is freed in the
  // destructor's body, while all of them still exist.
  MainLoopHandOver mainLoop;
  TTranslation translation;
  MadeUpDrives drives{sandbox};
  RecordingOpener opener;
  ScriptedDialogs dialogs;
  std::string disk;
  std::string sync;
};

// After the two choices this goes through the outcomes of a repeated call: a visible window gives
// false and stays, a hidden one gives true, and a sync folder that cannot be made gives false and
// leaves no window.
TEST_F(SearchFilesWindowTest, TheFirstPageAndItsChoices) {
  TFormSearchFiles* form = Open();
  EXPECT_TRUE(fs::is_directory(sync)) << "the sync folder is made";
  EXPECT_EQ(form->Notebook()->currentIndex(), 0);
  EXPECT_TRUE(Shown(form->ButtonContinue()));
  EXPECT_FALSE(Shown(form->ButtonOk()));
  EXPECT_FALSE(Shown(form->ButtonBack()));
  EXPECT_TRUE(form->TotalBox()->isChecked());
  EXPECT_FALSE(form->CustomBox()->isChecked());
  EXPECT_THAT(form->Title()->text().toStdString(), HasSubstr("Vexil is ready"));
  EXPECT_EQ(form->windowTitle().toStdString(), TranslatedText("FormSearchFiles", "Caption"));
  EXPECT_TRUE(SaveScreen(*form, "TFormSearchFiles", GrabState("choice-whole-computer")));

  Click(form->CustomBox());
  EXPECT_TRUE(form->CustomBox()->isChecked());
  EXPECT_FALSE(form->TotalBox()->isChecked());
  Click(form->CustomBox());
  EXPECT_TRUE(form->CustomBox()->isChecked()) << "a click never clears the clicked one";
  EXPECT_TRUE(SaveScreen(*form, "TFormSearchFiles", GrabState("choice-usual-folders")));
  Click(form->TotalBox());
  EXPECT_TRUE(form->TotalBox()->isChecked());
  EXPECT_FALSE(form->CustomBox()->isChecked());

  // The text is spoilt first, so the check after the message proves that it was set again and not
  // just left alone.
  form->Title()->setText("changed");
  Bus().SendMessage(form->MessageWindow(), WM_CHANGE_LANGUAGE, 0, 0);
  EXPECT_THAT(form->Title()->text().toStdString(), HasSubstr("Vexil is ready"));

  // An empty list is enough, as no search is started from here on.
  TSearchExts exts;
  EXPECT_FALSE(TSearchFiles().SearchFilesDialogExecute(exts, sync, "", ""))
      << "a visible window only comes to the front";
  EXPECT_EQ(TSearchFiles::Window(), form);
  form->hide();
  EXPECT_TRUE(TSearchFiles().SearchFilesDialogExecute(exts, sync, "", ""));
  // The old pointer is not used after this call, because a hidden window may have been freed and
  // replaced.
  EXPECT_NE(TSearchFiles::Window(), nullptr);
  TSearchFiles::Window()->hide();
  // No folder can be created below a plain file, whatever rights the user has, so making the sync
  // folder is bound to fail.
  const fs::path file = sandbox.WriteFile("a file", "x");
  EXPECT_FALSE(TSearchFiles().SearchFilesDialogExecute(exts, (file / "sync").string(), "", ""));
  EXPECT_EQ(TSearchFiles::Window(), nullptr) << "the hidden one is freed, no new one";
}

// One run from start to end: four folders are found, the video and the photo folder are unticked,
// the two music folders get shortcuts, and the window closes by itself and opens the sync folder
// and the page.
TEST_F(SearchFilesWindowTest, TheFoldersFoundAreLinkedAsTickedAndTheWindowCloses) {
  const auto a = Media("disk/Music/A", ".mp3");
  // One level deeper and of another type than A, yet expected in the same music group.
  const auto a2 = Media("disk/Music/Live/A2", ".wav");
  const auto b = Media("disk/Photos/B", ".jpg");
  const auto c = Media("disk/Videos/C", ".avi");
  TFormSearchFiles* form = Open(sync, "https://example.test/install.jsp?ref=desktop");
  Click(form->ButtonContinue());
  // Nothing has been pumped since the click, so these checks see the searching page even if the
  // workers have already finished.
  EXPECT_EQ(form->Notebook()->currentIndex(), 1);
  EXPECT_TRUE(Shown(form->ButtonOk()));
  EXPECT_FALSE(form->ButtonOk()->isEnabled());
  EXPECT_TRUE(Shown(form->ButtonBack()));
  EXPECT_FALSE(Shown(form->ButtonContinue()));
  EXPECT_EQ(form->Status()->text().toStdString(), StatusOf(S::pfsSearchingMedia));
  EXPECT_TRUE(Shown(form->ProcessingPanel()));
  EXPECT_TRUE(Shown(form->EmptyTree()));
  EXPECT_FALSE(Shown(form->Tree()));
  EXPECT_TRUE(SaveScreen(*form, "TFormSearchFiles", GrabState("searching")));

  ASSERT_TRUE(PumpUntil([&] { return form->ButtonOk()->isEnabled(); }));
  EXPECT_FALSE(Shown(form->ProcessingPanel()));
  EXPECT_TRUE(Shown(form->Tree()));
  EXPECT_FALSE(Shown(form->Status()));
  // The groups stand in this order, and the indexes used below depend on it.
  EXPECT_THAT(TopTexts(*form), ElementsAre("My Music", "My Video", "My Photo", "My Media"));
  TsCheckTreeView* tree = form->Tree();
  QTreeWidgetItem* music = tree->topLevelItem(0);
  QTreeWidgetItem* video = tree->topLevelItem(1);
  QTreeWidgetItem* photo = tree->topLevelItem(2);
  ASSERT_EQ(music->childCount(), 2);
  ASSERT_EQ(video->childCount(), 1);
  ASSERT_EQ(photo->childCount(), 1);
  // The data holds the full path while the text shortens its middle: disk/Photos/B is shown as the
  // mount's path, "/.../" and "B".
  EXPECT_EQ(tree->GetNodeDataStr(photo->child(0)), b);
  EXPECT_EQ(photo->child(0)->text(0).toStdString(), disk + "/.../B");
  EXPECT_EQ(tree->currentItem(), music);
  EXPECT_EQ(music->data(0, TsCheckTreeView::kImageIndexRole).toInt(), 1);
  EXPECT_EQ(photo->child(0)->data(0, TsCheckTreeView::kImageIndexRole).toInt(), 4);

  // The video folder's box, then the photo folder by its radio button.
  tree->scrollToItem(video->child(0));
  const QRect box = tree->CheckBoxRect(video->child(0));
  // An empty rectangle has no useful centre, so the test stops here before clicking somewhere
  // else.
  ASSERT_FALSE(box.isEmpty());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_FALSE(tree->IsNodeChecked(video->child(0)));
  EXPECT_FALSE(tree->IsNodeChecked(video)) << "the kind follows its folders";
  // The click lands 4 pixels in from the left edge of the kind's row; had it counted, the tick
  // would be gone in the check below.
  const QRect kindBox = tree->visualItemRect(photo);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    QPoint(kindBox.left() + 4, kindBox.center().y()));
  EXPECT_TRUE(tree->IsNodeChecked(photo)) << "a kind's box takes no click";
  // Choosing a folder's row enables the radio buttons and sets them to that folder's tick.
  tree->setCurrentItem(photo->child(0));
  EXPECT_TRUE(form->RadioChecked()->isEnabled());
  EXPECT_TRUE(form->RadioChecked()->isChecked());
  Click(form->RadioUnchecked());
  EXPECT_FALSE(tree->IsNodeChecked(photo->child(0)));
  // The photo kind has just this one folder, so its own tick goes too.
  EXPECT_FALSE(tree->IsNodeChecked(photo));
  EXPECT_TRUE(form->RadioUnchecked()->isChecked());
  // The hint gives a folder's full path, which its text shortens; a kind has no path and so no
  // hint.
  EXPECT_EQ(form->HintAt(tree->visualItemRect(music->child(0)).center()).toStdString(),
            tree->GetNodeDataStr(music->child(0)));
  EXPECT_TRUE(form->HintAt(tree->visualItemRect(music).center()).isEmpty());
  EXPECT_TRUE(SaveScreen(*form, "TFormSearchFiles", GrabState("result-mixed-ticks")));

  Click(form->ButtonOk());
  // The buttons and the tree stay locked during the writing, so the ticks cannot change under the
  // threads.
  EXPECT_FALSE(form->ButtonOk()->isEnabled());
  EXPECT_FALSE(form->ButtonBack()->isEnabled());
  EXPECT_FALSE(form->Tree()->isEnabled());
  // Four folders were found and two are unticked, which leaves two shortcuts.
  EXPECT_EQ(form->Controller().FilesToCreate(), 2);
  ASSERT_TRUE(form->FilesCountTimer()->Enabled());
  EXPECT_EQ(form->FilesCountTimer()->Interval(), std::chrono::seconds(1));
  // The threads wait for this thread to report their end: the shortcuts are
  // done, and a tick of the timer shows it.
  ASSERT_TRUE(Eventually([&] { return form->Controller().FilesDone() == 2; }));
  // The tick is sent by hand instead of waiting a second with the loop running, which would let
  // the threads report and the window close. Two of two done gives the 100%.
  Bus().SendMessage(form->MessageWindow(), WM_TIMER, TFormSearchFiles::kFilesCountTimer, 0);
  EXPECT_EQ(form->Status()->text().toStdString(), StatusOf(S::pfsCreateStructureLinks) + " (100%)");
  EXPECT_TRUE(SaveScreen(*form, "TFormSearchFiles", GrabState("creating-shortcuts")));

  // From here the threads' reports get through, and the last of them lets the window close.
  ASSERT_TRUE(PumpUntil([&] { return !form->isVisible(); }));
  EXPECT_EQ(dialogs.Count(), 0u) << "done: no question";
  const fs::path myMusic = fs::path(sync) / "My Music";
  for (const auto& [name, target] : {std::pair{"A.lnk", a}, std::pair{"A2.lnk", a2}}) {
    const std::string info = LnkInfo((myMusic / name).string());
    // Media's path ends in a slash; it is cut off here to look for the bare folder path in the
    // shortcut.
    EXPECT_THAT(info, HasSubstr(target.substr(0, target.size() - 1))) << name;
  }
  EXPECT_FALSE(fs::exists(fs::path(sync) / "My Video")) << "every video folder unticked";
  EXPECT_FALSE(fs::exists(fs::path(sync) / "My Photo"));
  EXPECT_FALSE(fs::exists(fs::path(sync) / "My Media"));
  // The inner Contains looks through one call's arguments and the outer one through the calls, so
  // the order of the two openings does not matter.
  const auto calls = opener.WaitForCalls(2);
  EXPECT_THAT(calls, Contains(Contains(HasSubstr("install.jsp?ref=desktop"))));
  EXPECT_THAT(calls, Contains(Contains(HasSubstr("Vexil Sync"))));
}

// A text file is no media, so a single disabled line takes the place of the groups. OK is enabled
// all the same, and with no shortcut to write it just closes the window.
TEST_F(SearchFilesWindowTest, NothingFoundLeavesOneLineAndOkCloses) {
  sandbox.WriteFile("disk/docs/a.txt", "x");
  TFormSearchFiles* form = Open();
  SearchAndWait(*form);
  ASSERT_EQ(form->Tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* line = form->Tree()->topLevelItem(0);
  EXPECT_EQ(line->text(0).toStdString(), "No media content found");
  EXPECT_TRUE(line->isDisabled());
  EXPECT_FALSE(form->RadioChecked()->isEnabled());
  EXPECT_TRUE(SaveScreen(*form, "TFormSearchFiles", GrabState("nothing-found")));
  Click(form->ButtonOk());
  EXPECT_TRUE(PumpUntil([&] { return !form->isVisible(); }));
  EXPECT_EQ(dialogs.Count(), 0u);
  // Opening the window made the sync folder; closing it with OK added nothing inside.
  EXPECT_TRUE(fs::is_empty(sync));
}

// Back leaves the first search before its result is shown. The old music can come from the first
// search alone and the new photo from the second, so a mix-up would show in the music group.
TEST_F(SearchFilesWindowTest, ContinueBackContinueShowsOnlyTheSecondResult) {
  Media("home/Music/Old", ".mp3");
  const auto fresh = Media("disk/New", ".jpg");
  TFormSearchFiles* form = Open();
  Click(form->CustomBox());
  Click(form->ButtonContinue());  // the usual folders: the home's music
  Click(form->ButtonBack());
  EXPECT_EQ(form->Notebook()->currentIndex(), 0);
  EXPECT_FALSE(Shown(form->ButtonOk()));
  // With the home no longer mounted, a search of the whole computer cannot find the old music
  // again.
  SetMounts(false);
  Click(form->TotalBox());
  SearchAndWait(*form);
  // One more round after the second result gives a late hand-over of the first search the chance
  // to do its damage before the checks.
  Pump();
  // A search that did not end leaves no result groups: fail, not crash.
  ASSERT_GE(form->Tree()->topLevelItemCount(), 3) << testing::PrintToString(TopTexts(*form));
  ASSERT_EQ(form->Tree()->topLevelItem(2)->childCount(), 1);
  EXPECT_EQ(form->Tree()->GetNodeDataStr(form->Tree()->topLevelItem(2)->child(0)), fresh);
  EXPECT_EQ(form->Tree()->topLevelItem(0)->childCount(), 0) << "the first result is dropped";
}

// The window is closed twice: during the search with the answer No, and after it with Yes, without
// OK ever being clicked.
TEST_F(SearchFilesWindowTest, ClosingBeforeTheEndAsksAndNoKeepsTheSearch) {
  Media("disk/Music/A", ".mp3");
  TFormSearchFiles* form = Open(sync, "https://example.test/page");
  Click(form->ButtonContinue());
  // The answer has to be ready beforehand, because the question is asked inside close() and the
  // test gets no turn in between.
  dialogs.Answer(mrNo);
  form->close();
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().caption, "Vexil");
  EXPECT_EQ(dialogs.Last().text, TranslatedText("Confirms", "breakSearch"));
  EXPECT_TRUE(SaveScreen(*form, "TFormSearchFiles", GrabState("break-off-kept")));
  EXPECT_TRUE(PumpUntil([&] { return form->ButtonOk()->isEnabled(); })) << "the search went on";
  EXPECT_EQ(form->Tree()->topLevelItem(0)->childCount(), 1);

  dialogs.Answer(mrYes);
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Tree()->topLevelItemCount(), 0) << "the tree is cleared on closing";
  EXPECT_EQ(opener.WaitForCalls(2).size(), 2u) << "the folder and the page";
  // The search had finished, but shortcuts are written on OK, not on closing.
  EXPECT_FALSE(fs::exists(fs::path(sync) / "My Music"));
}

TEST_F(SearchFilesWindowTest, BreakingOffTheShortcutsClosesOnceAndOpensOnce) {
  // One file is enough here, since shortcuts are made per folder and not per file.
  for (int i = 0; i < 30; ++i) Media("disk/Music/" + std::to_string(i), ".mp3", 1);
  TFormSearchFiles* form = Open(sync, "https://example.test/page");
  SearchAndWait(*form);
  Click(form->ButtonOk());
  Click(form->ButtonBack());  // disabled while the shortcuts are written
  EXPECT_EQ(form->Notebook()->currentIndex(), 1);
  dialogs.Answer(mrYes);
  // The shortcut threads need this thread to report their end, and it has not pumped since OK, so
  // the closing comes before their reports.
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(dialogs.Count(), 1u);
  // Now the late reports arrive at a closed window. The form may still be used, because closing
  // hides it without freeing it.
  EXPECT_TRUE(PumpUntil([&] { return form->Controller().StructureThreads() == 0; }))
      << "the four threads reported";
  EXPECT_FALSE(form->Controller().SearchingComplete()) << "the closed window was not closed again";
  EXPECT_EQ(dialogs.Count(), 1u) << "no second question";
  EXPECT_EQ(opener.WaitForCalls(2).size(), 2u) << "the folder and the page, once each";
  EXPECT_FALSE(form->isVisible());
}

TEST_F(SearchFilesWindowTest, TheProgramsExitClosesItWithoutOpeningAnything) {
  // 200 folders with 400 files give the search plenty to do when the closing message comes.
  for (int i = 0; i < 200; ++i) Media("disk/f" + std::to_string(i), ".mp3", 2);
  TFormSearchFiles* form = Open(sync, "https://example.test/page");
  Click(form->ButtonContinue());
  RegisterSearchFilesDialog();
  EXPECT_EQ(MainController().MediaSearchWindow(), form->MessageWindow());
  // The checks follow without pumping, so the closing must be complete when SendMessage returns.
  Bus().SendMessage(form->MessageWindow(), WM_CLOSE_SEARCH_FORM, 0, 0);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(dialogs.Count(), 0u) << "no question at the exit";
  EXPECT_EQ(form->Controller().SearchMan()->SearchesCount(), 0) << "the search is stopped";
  EXPECT_EQ(MainController().MediaSearchWindow(), WindowHandle{0});
  FreeMainController();
  // Waiting for the opener threads first means that a wrongly started opening would be on record
  // before the list is checked for being empty.
  EXPECT_TRUE(PumpUntil([] { return TShellExecuteThread::Running() == 0; }));
  EXPECT_TRUE(opener.Calls().empty());
}

// The window's pages made on a desktop whose font is one point larger: every
// label, check box, radio button and button shows its text whole.
struct TSearchFace {
  // Used for the test's name and for the saved picture's state; googletest allows just letters,
  // digits and underscores in such names.
  const char* name;
  // False grabs the first page; true runs a search and grabs the result tree.
  bool searched;
};

// Googletest finds this by argument lookup, so it must stay in the namespace of TSearchFace.
// Without it a failure would print the value's raw bytes.
void PrintTo(const TSearchFace& face, std::ostream* os) {
  *os << face.name;
}

class SearchFilesLargerFontTest : public TLargerFontStatesTest<SearchFilesWindowTest, TSearchFace> {
};

TEST_P(SearchFilesLargerFontTest, ShowsEveryTextWhole) {
  Media("disk/Music/A", ".mp3");
  TFormSearchFiles* form = Open();
  ASSERT_NE(form, nullptr);
  // Checked before the picture is taken: with the usual font a good picture would prove nothing
  // about the larger one.
  ASSERT_TRUE(InLargerFont(*form->TotalBox()));
  if (GetParam().searched) SearchAndWait(*form);
  EXPECT_TRUE(SaveScreen(*form, "TFormSearchFiles", LargerState(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Pages, SearchFilesLargerFontTest,
                         ::testing::Values(TSearchFace{"choice", false},
                                           TSearchFace{"result", true}),
                         [](const ::testing::TestParamInfo<TSearchFace>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vexil::test
