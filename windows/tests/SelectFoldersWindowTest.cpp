// The folder choice window over its real controller, a real sync.db and
// the stand-in service, on the offscreen platform: the busy fill, the tree
// with its boxes, clicks on boxes, rows and radio buttons, OK with its
// question, and the stops it writes.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/controller/FormEvents.h"
#include "app/controls/CheckTreeView.h"
#include "app/forms/QtMessageLoop.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcTexts.h"
#include "localization/Translation.h"
#include "platform/MessageBus.h"
#include "sync/SyncTaskStops.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "windows/selectfolders/SelectFolders.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtInput.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using ST = TSyncStopType;

// A sync folder in use with Docs (Old, stopped by hand, and Reports) and
// Photos, the window bound as the program binds it; the test's thread is
// the main thread, whose loop the Qt loop drains.
class SelectFoldersWindowTest : public ServiceSyncTest {
 protected:
  // The order counts: the Qt application comes before the loop that uses it, this thread takes
  // over the main loop before a window is made on it, and the folders exist before a test opens
  // the form.
  SelectFoldersWindowTest() {
    EnsureQtApplication();
    qtLoop_ = std::make_unique<TQtMessageLoop>();
    MainLoop().ProcessPending();
    // An invisible window that runs the function carried by a message. The any_cast needs the
    // payload to be exactly a std::function<void()>; another callable type would throw.
    window_ = Bus().CreateWindow(MainLoop(), [](Message& m) {
      std::any_cast<std::function<void()>>(m.payload)();
      return LResult{0};
    });
    SetThreadSynchronizer([this](const std::function<void()>& work) {
      // Work from this thread runs at once. Work from a worker goes through the window below and
      // runs when the test pumps.
      if (MainLoop().OnHandlingThread()) return work();
      Bus().SendMessage(window_, WM_USER, 0, 0, std::function<void()>(work));
    });
    FormOpenedEvent().Set([this](const std::string& label) { events.push_back(label); });
    RegisterSelectFoldersForm();
    docs = ServerFolder(kRootId, "Docs");
    old = ServerFolder(docs, "Old");
    reports = ServerFolder(docs, "Reports");
    photos = ServerFolder(kRootId, "Photos");
    // Old is stopped before the form opens, so the first fill already has to show it unticked.
    SetDoNotSync(*Read(old), ST::sstManually, false, false);
  }
  // The form is released first, then its workers are pumped to their end. The window and the loop
  // go last, since a worker may need both until then.
  ~SelectFoldersWindowTest() override {
    handle.reset();
    EXPECT_TRUE(PumpUntil([] {
      return TSelectFoldersController::Running() == 0 && gThreadCount.AnalyzeSTask.load() == 0;
    }));
    // Both handlers capture this fixture, so they are removed before it goes, but after the wait,
    // when the workers counted above can no longer call them.
    FormOpenedEvent().Set(nullptr);
    SetThreadSynchronizer(nullptr);
    // Qt carries out deleteLater from an event loop; this does it at once, while the bus window
    // and the loop still exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Bus().DestroyWindow(window_);
    qtLoop_.reset();
  }
  static void Pump() {
    MainLoop().ProcessPending();
    QApplication::processEvents();
  }
  static ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
    // Pumps before asking, so the condition sees what has just been delivered.
    return Eventually([&] {
      Pump();
      return done();
    });
  }
  // Opens the window as the main window's command does, without its modal
  // loop, so the test drives it.
  TfSelectFolders* Open() {
    handle = InterfaceController()->CreateFormInstance<ISelectFoldersForm>(kSelectFoldersForm);
    EXPECT_TRUE(handle);
    // The test needs the widgets, which the interface does not give. The plain pointer owns
    // nothing and holds as long as the handle does.
    auto* form = dynamic_cast<TfSelectFolders*>(handle.get());
    if (form == nullptr) return nullptr;
    // The form must know its folder before it is shown; the fill is already under way when Open
    // returns.
    handle->SetSFolder(TSyncFolderRef(folder));
    form->Show();
    return form;
  }
  static QTreeWidgetItem* Item(TfSelectFolders* form, const QString& text) {
    // The recursive search also finds folders in folded branches. The folder names are unique in
    // this tree, so the first match is the right one.
    const auto found = form->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  static void ClickBox(TfSelectFolders* form, QTreeWidgetItem* item) {
    // An item in a folded branch has no place on the screen, so the tests expand Docs before they
    // click on Reports or Old.
    Click(form->Tree()->viewport(), form->Tree()->CheckBoxRect(item).center());
  }
  static void ClickText(TfSelectFolders* form, QTreeWidgetItem* item) {
    Click(form->Tree()->viewport(), form->Tree()->TextRect(item).center());
  }
  // Reads the item anew at each call, so it can be the condition of a wait.
  ST StopOf(std::int64_t id) { return Read(id)->stopType; }

  ScriptedDialogs dialogs;
  std::vector<std::string> events;
  // Keeps the form alive from Open until the destructor resets it.
  std::shared_ptr<ISelectFoldersForm> handle;
  std::int64_t docs = 0, old = 0, reports = 0, photos = 0;

 private:
  // A pointer, because a plain member would be built before the constructor's body has made the Qt
  // application.
  std::unique_ptr<TQtMessageLoop> qtLoop_;
  WindowHandle window_ = 0;
};

// Checks the form twice, before the test pumps and after the fill, then tries what the root
// refuses: a click on its box, being chosen and being folded.
TEST_F(SelectFoldersWindowTest, TheTreeFillsBehindTheBusyStateWithTheStoppedFolderUnticked) {
  TfSelectFolders* form = Open();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->windowTitle(), Q(TranslatedText("SelectFolderForm", "Caption")));
  EXPECT_EQ(form->Checked()->text(), Q(TranslatedText("PopupMenus", "Synchronize")));
  for (QRadioButton* button : {form->Checked(), form->Unchecked()}) {
    // At least as wide as its size hint, and with its right edge, mapped into the form, not beyond
    // the form's width.
    EXPECT_GE(button->width(), button->sizeHint().width()) << "the text fits";
    EXPECT_LE(button->mapTo(form, QPoint(button->width(), 0)).x(), form->width());
  }
  EXPECT_TRUE(form->EmptyTree()->isVisible()) << "in place of the tree while it fills";
  EXPECT_FALSE(form->Tree()->isVisible());
  EXPECT_TRUE(form->ProcessingPanel()->isVisible());
  EXPECT_EQ(form->Status()->text(),
            Q(TMyProc::GetStatusText(TProcessingFormStatus::pfsFillFolderTree)));
  EXPECT_FALSE(form->Ok()->isEnabled());
  EXPECT_TRUE(SaveScreen(*form, "TfSelectFolders", GrabState("filling")));

  // The filled tree is delivered during this wait, so the busy state could be checked above
  // without a race.
  ASSERT_TRUE(PumpUntil([&] { return !form->Controller().InProcess(); }));
  EXPECT_TRUE(form->Tree()->isVisible());
  EXPECT_FALSE(form->EmptyTree()->isVisible());
  EXPECT_FALSE(form->ProcessingPanel()->isVisible());
  EXPECT_FALSE(form->Status()->isVisible());
  QTreeWidgetItem* root = form->Tree()->topLevelItem(0);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->text(0), "Vexil");
  EXPECT_TRUE(root->isExpanded());
  EXPECT_EQ(TsCheckTreeView::StateIndex(root), 0) << "the root shows no box";
  ClickBox(form, root);
  EXPECT_FALSE(form->Ok()->isEnabled()) << "nor takes a click there";
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), "Docs");
  EXPECT_EQ(root->child(1)->text(0), "Photos");
  EXPECT_TRUE(form->Tree()->IsNodeChecked(Item(form, "Reports")));
  EXPECT_FALSE(form->Tree()->IsNodeChecked(Item(form, "Old")));
  // One of its two folders, Reports, is ticked and the other, Old, is not.
  EXPECT_TRUE(form->Tree()->IsNodePartiallyChecked(Item(form, "Docs")));
  // The tree shows the stops as they are stored; there is nothing to accept until a tick changes.
  EXPECT_FALSE(form->Ok()->isEnabled());
  EXPECT_FALSE(form->Checked()->isEnabled());
  EXPECT_EQ(events, std::vector<std::string>{"Custom sync"});
  // Unfolded for the picture, as the ticks of Old and Reports are hidden otherwise.
  Item(form, "Docs")->setExpanded(true);
  EXPECT_TRUE(SaveScreen(*form, "TfSelectFolders", GrabState("mixed")));

  // The root can be neither chosen nor folded.
  form->Tree()->setCurrentItem(root);
  EXPECT_NE(form->Tree()->currentItem(), root);
  form->Tree()->collapseItem(root);
  EXPECT_TRUE(root->isExpanded());
}

// Unticks Photos and Reports, ticks Old again, accepts, and then reads the stops back from the
// database.
TEST_F(SelectFoldersWindowTest, BoxesRowsAndRadioButtonsChooseAndOKStopsTheUntickedFolder) {
  TfSelectFolders* form = Open();
  ASSERT_TRUE(form);
  ASSERT_TRUE(PumpUntil([&] { return !form->Controller().InProcess(); }));
  Item(form, "Docs")->setExpanded(true);

  ClickText(form, Item(form, "Photos"));
  EXPECT_EQ(form->Tree()->currentItem(), Item(form, "Photos"));
  EXPECT_TRUE(form->Checked()->isEnabled());
  EXPECT_TRUE(form->Checked()->isChecked());
  EXPECT_FALSE(form->Ok()->isEnabled()) << "choosing a row changes nothing";
  // The radio buttons act on the chosen row, here Photos, and this first real change enables OK.
  form->Unchecked()->click();
  EXPECT_FALSE(form->Tree()->IsNodeChecked(Item(form, "Photos")));
  EXPECT_TRUE(form->Ok()->isEnabled());

  ClickBox(form, Item(form, "Reports"));
  EXPECT_FALSE(form->Tree()->IsNodeChecked(Item(form, "Reports")));
  EXPECT_FALSE(form->Tree()->IsNodePartiallyChecked(Item(form, "Docs")))
      << "both below Docs are unticked now";
  // Docs goes from partly ticked to unticked with Reports and back to partly ticked with Old: it
  // needs a mix below it.
  ClickBox(form, Item(form, "Old"));
  EXPECT_TRUE(form->Tree()->IsNodeChecked(Item(form, "Old")));
  EXPECT_TRUE(form->Tree()->IsNodePartiallyChecked(Item(form, "Docs")));
  EXPECT_TRUE(SaveScreen(*form, "TfSelectFolders", GrabState("partial")));

  // Set before the click, because the question is asked and answered inside it.
  dialogs.Answer(mrOk);
  form->Ok()->click();
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().text, TranslatedText("SelectFolderForm", "mess1"));
  // The end of the writing is reported while pumping, so right after the click the form is still
  // busy.
  EXPECT_TRUE(form->Controller().InProcess());
  EXPECT_EQ(form->Status()->text(),
            Q(TMyProc::GetStatusText(TProcessingFormStatus::pfsUpdateFolderSyncRules)));
  EXPECT_FALSE(form->Tree()->isEnabled());
  EXPECT_TRUE(SaveScreen(*form, "TfSelectFolders", GrabState("accepting")));
  form->Cancel()->click();
  EXPECT_TRUE(form->isVisible()) << "no closing while the choice is written";

  ASSERT_TRUE(PumpUntil([&] { return !form->isVisible(); })) << "closes by itself";
  EXPECT_EQ(StopOf(photos), ST::sstManually);
  EXPECT_EQ(StopOf(reports), ST::sstManually);
  // Waited for, unlike the two new stops above: the lifted stop may reach the database after the
  // form has closed.
  EXPECT_TRUE(PumpUntil([&] { return StopOf(old) == ST::sstNone; })) << "synchronizes again";
  // Docs is partly ticked and gets no stop of its own; the stop lies on Reports below it.
  EXPECT_EQ(StopOf(docs), ST::sstNone);
}

// Takes over the folders and helpers of the fixture above and changes the font alone.
class SelectFoldersLargerFontTest : public TLargerFontTest<SelectFoldersWindowTest> {};

// Each grabbed state, on a desktop whose font is one point larger, shows
// every text whole and nothing over its neighbour: the fill, the tree with
// a folder unticked, a partial choice and the choice being written.
TEST_F(SelectFoldersLargerFontTest, EachStateShowsEveryTextWhole) {
  TfSelectFolders* form = Open();
  ASSERT_TRUE(form);
  // Stops here if the font did not take effect, as the pictures would then show the usual size.
  ASSERT_TRUE(InLargerFont(*form->Checked()));
  EXPECT_TRUE(SaveScreen(*form, "TfSelectFolders", LargerState("filling")));
  ASSERT_TRUE(PumpUntil([&] { return !form->Controller().InProcess(); }));
  Item(form, "Docs")->setExpanded(true);
  EXPECT_TRUE(SaveScreen(*form, "TfSelectFolders", LargerState("mixed")));
  // Old is unticked from the start, so Docs now has nothing ticked below it, while Photos keeps
  // its tick.
  ClickBox(form, Item(form, "Reports"));
  EXPECT_FALSE(form->Tree()->IsNodeChecked(Item(form, "Reports")));
  EXPECT_TRUE(SaveScreen(*form, "TfSelectFolders", LargerState("partial")));
  dialogs.Answer(mrOk);
  form->Ok()->click();
  ASSERT_TRUE(form->Controller().InProcess());
  EXPECT_TRUE(SaveScreen(*form, "TfSelectFolders", LargerState("accepting")));
  // Lets the writing end and the form close before the fixture is taken down.
  ASSERT_TRUE(PumpUntil([&] { return !form->isVisible(); }));
}

}  // namespace
}  // namespace vexil::test
