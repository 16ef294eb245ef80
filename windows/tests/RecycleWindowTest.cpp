// The online recycle bin window over its real controller against the
// stand-in service, on the offscreen platform.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/controller/SecondaryWindows.h"
#include "foundation/InterfaceController.h"
#include "serverapi/MyWeb.h"
#include "windows/ListWindows.h"
#include "windows/recycle/Recycle.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtInput.h"
#include "windows/tests/ServiceWindowTest.h"

namespace vexil::test {
namespace {

// Opens the window over the service's bin and finds its commands by object name. A test fills the
// bin before opening or refreshing the window, because the list shows what the last fetch brought.
class RecycleWindowTest : public ServiceWindowTest {
 protected:
  // Must come before any CreateFormInstance with kRecycleForm, which finds the window through this
  // registration.
  RecycleWindowTest() { RegisterRecycleForm(); }

  // Opens the window as the main controller does and waits for its fetch.
  TfRecycle* Open() {
    // Kept in the fixture, so that the plain pointer returned stays good after this method ends.
    handle = InterfaceController()->CreateFormInstance<ISecondaryWindow>(kRecycleForm);
    EXPECT_TRUE(handle);
    if (!handle) return nullptr;
    auto* form = dynamic_cast<TfRecycle*>(handle.get());
    handle->Show();
    // The fetch is over when the busy overlay goes away. A method that returns a value cannot use
    // ASSERT, so the callers check the pointer themselves.
    EXPECT_TRUE(PumpUntil([form] { return !form->IsProcessingVisible(); }));
    return form;
  }
  static QAction* Action(TfRecycle* form, const char* name) {
    return form->findChild<QAction*>(name);
  }
  // The widget the toolbar made for the action, needed for real clicks and for the highlight
  // property. It works for the toolbar's actions (tb...) and not for those of the menu (mi...).
  static QWidget* Button(TfRecycle* form, const char* name) {
    return form->ToolBar()->widgetForAction(Action(form, name));
  }
  // The number is padded to three digits so that order by name is order by number: with a count of
  // 120 the names run from f000.txt to f119.txt.
  void FillBin(int count) {
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.txt", i);
      Trash(NewFile(name), true);
    }
  }

  // Holds the open window for the test. Dropping it does not close a window on screen, but a
  // closed window can go only once this is empty or holds another one.
  std::shared_ptr<ISecondaryWindow> handle;
};

TEST_F(RecycleWindowTest, PagesOfTheBinWithTheirButtons) {
  // At 50 rows a page, 120 files make three pages of 50, 50 and 20 rows.
  FillBin(120);
  TfRecycle* form = Open();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->windowTitle(), QT("RecycleForm", "Caption"));
  EXPECT_EQ(form->List()->topLevelItemCount(), 50);
  EXPECT_EQ(form->PageLabel()->text(), "1/3");
  // On the first page there is nothing to the left; the button's highlight follows the state of
  // its action.
  EXPECT_FALSE(Action(form, "tbLeft")->isEnabled());
  EXPECT_FALSE(Button(form, "tbLeft")->property("highlighted").toBool());
  EXPECT_TRUE(Action(form, "tbRight")->isEnabled());
  EXPECT_TRUE(Button(form, "tbRight")->property("highlighted").toBool());
  EXPECT_TRUE(Action(form, "miRight")->isEnabled());
  EXPECT_TRUE(Action(form, "tbDeleteAll")->isEnabled());
  EXPECT_FALSE(Action(form, "tbDelete")->isEnabled()) << "nothing selected yet";
  const QTreeWidgetItem* first = form->List()->topLevelItem(0);
  EXPECT_EQ(first->text(0), "f000.txt");
  EXPECT_EQ(first->text(1), "3 bytes");
  EXPECT_FALSE(first->icon(TfRecycle::kDeleteColumn).isNull());
  EXPECT_EQ(Events(), std::vector<std::string>{"Recycle"});
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", GrabState("first-page")));

  // One selected row enables the commands on it in the toolbar and in the menu alike.
  form->List()->setCurrentItem(form->List()->topLevelItem(3));
  EXPECT_TRUE(Action(form, "tbDelete")->isEnabled());
  EXPECT_TRUE(Action(form, "miRestore")->isEnabled());

  // No events are pumped between the clicks or before the checks: a page has turned by the time
  // the click returns.
  Click(Button(form, "tbRight"), {5, 5});
  Click(Button(form, "tbRight"), {5, 5});
  EXPECT_EQ(form->PageLabel()->text(), "3/3");
  EXPECT_EQ(form->List()->topLevelItemCount(), 20);
  EXPECT_FALSE(Action(form, "tbRight")->isEnabled());
  EXPECT_FALSE(Action(form, "miRight")->isEnabled());
  EXPECT_TRUE(Action(form, "tbLeft")->isEnabled());
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", GrabState("last-page")));
}

TEST_F(RecycleWindowTest, AnEmptyBinAndAFailedFetch) {
  TfRecycle* form = Open();
  ASSERT_TRUE(form);
  // An empty bin still counts as one page, so the label never reads 1/0.
  EXPECT_EQ(form->PageLabel()->text(), "1/1");
  EXPECT_FALSE(Action(form, "tbDeleteAll")->isEnabled());
  EXPECT_FALSE(form->ErrorLabel()->isVisible());
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", GrabState("empty")));

  // Scripted only after the first fetch went well, so that the error has to appear in a window
  // that is already open, through its refresh.
  Service().ScriptFault("getRecycleBinItems", "http500", 5);
  Action(form, "tbRefresh")->trigger();
  ASSERT_TRUE(PumpUntil([form] { return !form->IsProcessingVisible(); }));
  EXPECT_TRUE(form->ErrorLabel()->isVisible());
  EXPECT_EQ(form->ErrorLabel()->text(), QT("RecycleForm", "Error"));
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", GrabState("error")));
}

TEST_F(RecycleWindowTest, WhileBusyTheWindowRefusesToCloseAndEscapeClosesItAfterwards) {
  FillBin(3);
  // The delay keeps the fetch running while the checks of the busy state are made. Open() is not
  // used here because it waits until that state is over.
  Service().ScriptFault("getRecycleBinItems", "delay", 1, "", 1500);
  handle = InterfaceController()->CreateFormInstance<ISecondaryWindow>(kRecycleForm);
  ASSERT_TRUE(handle);
  auto* form = dynamic_cast<TfRecycle*>(handle.get());
  handle->Show();
  Pump();
  ASSERT_TRUE(form->IsProcessingVisible());
  EXPECT_FALSE(form->ToolBar()->isEnabled());
  EXPECT_FALSE(form->Menu()->isEnabled());
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", GrabState("busy")));
  // Both ways out are tried, the key and the window's own close, and neither may close or hide the
  // window during the fetch.
  PressKey(form, Qt::Key_Escape);
  form->close();
  Pump();
  EXPECT_TRUE(form->isVisible()) << "a busy window stays";

  ASSERT_TRUE(PumpUntil([form] { return !form->IsProcessingVisible(); }));
  EXPECT_EQ(form->List()->topLevelItemCount(), 3);
  EXPECT_TRUE(form->ToolBar()->isEnabled());
  // A weak pointer watches the window without keeping it alive. The fixture's own handle has to go
  // first, or the window would outlive its close and the wait below would fail. The plain pointer
  // can still be used for the key press, since the open window is held elsewhere until it closes.
  const std::weak_ptr<ISecondaryWindow> kept = handle;
  handle.reset();
  PressKey(form, Qt::Key_Escape);
  EXPECT_TRUE(PumpUntil([&] { return kept.expired(); })) << "the closed window goes";
}

TEST_F(RecycleWindowTest, TheIconZonesOfARowDeleteAndRestoreIt) {
  // The id is kept to prove at the end that the same file came back, not just one of that name.
  const std::int64_t kept = NewFile("kept.txt");
  Trash(kept, true);
  Trash(NewFile("gone.txt"), true);
  TfRecycle* form = Open();
  ASSERT_TRUE(form);
  TListView* list = form->List();
  QWidget* viewport = list->viewport();
  // Rows by name: gone.txt, kept.txt.
  SendMouse(viewport, QEvent::MouseMove, CellPoint(list, 0, TfRecycle::kDeleteColumn, 8));
  EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
  // Only the icon at the left of the column reacts: 8 pixels in is on it, 30 is past it though
  // still in the same cell.
  SendMouse(viewport, QEvent::MouseMove, CellPoint(list, 0, TfRecycle::kDeleteColumn, 30));
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor) << "beyond the 16 pixels";
  SendMouse(viewport, QEvent::MouseMove, CellPoint(list, 1, TfRecycle::kRestoreColumn, 2));
  EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
  // The name column has no icon zone, so the cursor turns back to the arrow.
  SendMouse(viewport, QEvent::MouseMove, CellPoint(list, 1, 0, 10));
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);

  // The answer is laid down before the click, because the click itself brings up the question.
  dialogs.Answer(mrYes);
  Click(viewport, CellPoint(list, 0, TfRecycle::kDeleteColumn, 8));
  ASSERT_TRUE(PumpUntil([form] { return !form->IsProcessingVisible(); }));
  EXPECT_EQ(dialogs.Last().caption, TranslatedText("RecycleForm", "deleteDesc"));
  // With gone.txt deleted, kept.txt moves up to row 0, which is why the restoring click below goes
  // to row 0 as well.
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "kept.txt");

  dialogs.Answer(mrYes);
  Click(viewport, CellPoint(list, 0, TfRecycle::kRestoreColumn, 8));
  ASSERT_TRUE(PumpUntil([form] { return !form->IsProcessingVisible(); }));
  EXPECT_EQ(dialogs.Last().caption, TranslatedText("RecycleForm", "restoreDesc"));
  EXPECT_EQ(list->topLevelItemCount(), 0);
  int error = 0;
  // Asks the service and not the window: the root holds exactly one item, so the restored file is
  // back and the deleted one is not.
  const auto root = AcquireMyWeb()->getItems(AcquireMyWeb()->getRoot()->id, error);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ(root->GetItems(0)->id, kept) << "back in the account";
}

TEST_F(RecycleWindowTest, TheWindowIsNeverSmallerThanItsColumnsNeed) {
  TfRecycle* form = Open();
  ASSERT_TRUE(form);
  const int firstColumn = form->List()->columnWidth(0);
  // Starts from 180, the least width of the name column; the loop adds the present widths of all
  // the others.
  int columns = 180;
  for (int i = 1; i < form->List()->columnCount(); ++i) columns += form->List()->columnWidth(i);
  // Far below the minimum in both directions, so the size read back is the minimum itself.
  form->resize(200, 100);
  Pump();
  // The list's left margin counts on both sides, and 32 more are kept beside the columns. The
  // height works likewise: 196 below the list's top edge.
  EXPECT_EQ(form->width(), columns + 2 * form->List()->x() + 32);
  EXPECT_EQ(form->height(), 196 + form->List()->y());
  form->resize(form->width() + 100, form->height());
  Pump();
  // Of the 100 pixels added, all go to the name column and none to the others: 180 + 100 = 280.
  EXPECT_EQ(form->List()->columnWidth(0), 180 + 100) << "a wider window widens the name";
  EXPECT_GE(firstColumn, 180);
}

// Runs the same fixture on a desktop with a larger font, so Open, FillBin and the button helpers
// serve here too.
class RecycleLargerFontTest : public TLargerFontTest<RecycleWindowTest> {};

// Each grabbed state, on a desktop whose font is one point larger, shows
// every text whole: the toolbar's commands, the page and error labels, the
// column headers and every cell after the names (the times above all, which
// the window's columns are sized to in their font).
TEST_F(RecycleLargerFontTest, EachStateShowsEveryTextWhole) {
  TfRecycle* form = Open();
  ASSERT_TRUE(form);
  // Makes sure that the larger font has reached the label and the header; without it the pictures
  // below would prove nothing about that font.
  ASSERT_TRUE(InLargerFont(*form->PageLabel()));
  ASSERT_TRUE(InLargerFont(*form->List()->header()));
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", LargerState("empty")));
  Service().ScriptFault("getRecycleBinItems", "http500", 5);
  Action(form, "tbRefresh")->trigger();
  ASSERT_TRUE(PumpUntil([form] { return !form->IsProcessingVisible(); }));
  ASSERT_TRUE(form->ErrorLabel()->isVisible());
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", LargerState("error")));
  // The empty and error states need an empty bin, so they come first. This window is closed before
  // the bin is filled, and the handle then takes a second one.
  form->close();

  FillBin(120);
  Service().ScriptFault("getRecycleBinItems", "delay", 1, "", 1500);
  handle = InterfaceController()->CreateFormInstance<ISecondaryWindow>(kRecycleForm);
  ASSERT_TRUE(handle);
  form = dynamic_cast<TfRecycle*>(handle.get());
  handle->Show();
  Pump();
  ASSERT_TRUE(form->IsProcessingVisible());
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", LargerState("busy")));
  // The same window goes on from busy to its first page once the delayed fetch ends, so one fetch
  // serves the last three states.
  ASSERT_TRUE(PumpUntil([form] { return !form->IsProcessingVisible(); }));
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", LargerState("first-page")));
  Click(Button(form, "tbRight"), {5, 5});
  Click(Button(form, "tbRight"), {5, 5});
  ASSERT_EQ(form->PageLabel()->text(), "3/3");
  EXPECT_TRUE(SaveScreen(*form, "TfRecycle", LargerState("last-page")));
}

}  // namespace
}  // namespace vexil::test
