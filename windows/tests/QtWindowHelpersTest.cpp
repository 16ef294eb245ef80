/*
 * Drives the window helpers over real widgets: slides, placement on the screen, cut captions, the
 * account tree, hints in edit fields, copied list items, window order and size limits. Shared
 * logic such as TMyProc and TLocalProc reaches a widget through a small adapter made around it,
 * and the test then reads the widget itself to see what arrived. The fake clock, the clipboard and
 * the screen geometry source are state beyond the widgets, so a test sets them up before the call
 * that uses them.
 */
#include "windows/QtWindowHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>

#include "app/forms/FormBorder.h"
#include "foundation/InterfaceController.h"
#include "tests/support/FakeClock.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil {
namespace {

class QtWindowHelpersTest : public test::QtTest {
 protected:
  // A look at the widget for a person: a picture in the test's working
  // folder (build/windows under CTest).
  static void Save(QWidget& widget, const char* name) {
    widget.grab().save(QString(name) + ".png");
  }
};

TEST_F(QtWindowHelpersTest, NotificationSlideMovesARealWindow) {
  test::FakeClock clock;
  QPointer<QWidget> form = new QWidget;
  form->setGeometry(500, 300, 200, 100);
  form->show();  // the window frame settles once it is shown
  QCoreApplication::processEvents();
  // Read only after the frame has settled, since showing may move the window; the expectations
  // below are offsets from this position, not from the 500, 300 asked for.
  const QPoint shown = form->pos();
  TQtSlideForm slide(form);
  TMyProc::AnimateFormHSlide2(&slide, 600, 100, false, true, false);
  EXPECT_EQ(form->x(), shown.x() - 100);
  // The fake clock records the slide's sleeps, so the number of steps can be checked exactly.
  EXPECT_EQ(clock.Sleeps().size(), 6u);
  TMyProc::AnimateFormVSlide(&slide, 60, true);  // shrinks to nothing and is released
  EXPECT_EQ(form->height(), 0);
  // The height of 100 is taken away from the top: the upper edge moves down by 100 while the
  // bottom edge stays where it was.
  EXPECT_EQ(form->y(), shown.y() + 100);
  // The slide releases the form by a deferred delete. No event loop runs in the test to carry it
  // out, so it is delivered by hand before the QPointer is asked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());

  QWidget page, next;
  page.setGeometry(10, 0, 100, 50);
  next.setGeometry(0, 0, 100, 50);
  TQtSlideControl one(&page), two(&next);
  // The next page ends where the first one stood, at x = 10, and the first goes one page width to
  // the left: 10 - 100 = -90.
  TMyProc::AnimateConrolsHSlide(&one, &two, 80, false, nullptr, nullptr);
  EXPECT_EQ(page.x(), -90);
  EXPECT_EQ(next.x(), 10);
}

TEST_F(QtWindowHelpersTest, WindowsArePlacedOnTheScreensWorkArea) {
  InstallQtScreenGeometry();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget form;
  form.resize(300, 200);
  TQtPlacedForm placed(&form);
  EXPECT_EQ(TLocalProc::AdjustPos(&placed, wrpBottomRight, false), wrpBottomRight);
  // QRect's right and bottom name the last pixel inside the area, hence the + 1 before the form's
  // size is taken off.
  EXPECT_EQ(form.pos(), QPoint(area.right() + 1 - 300, area.bottom() + 1 - 200));
  // With the last argument true the corner is only worked out and returned; the form stays at the
  // bottom right.
  EXPECT_EQ(TLocalProc::AdjustPos(&placed, wrpTopLeft, true), wrpTopLeft);
  EXPECT_EQ(form.pos(), QPoint(area.right() + 1 - 300, area.bottom() + 1 - 200));
  // The offscreen screen has no panel: no tray side to go to.
  EXPECT_EQ(TLocalProc::GetTaskbarPos(), alNone);
  // With no panel to go by, the answer is the default place and not a corner.
  EXPECT_EQ(TLocalProc::AdjustToTray(&placed, false), wrpDef);
  // The source was installed for the whole program, not for this test, so it is taken out again
  // for the tests that follow.
  SetScreenGeometrySource(nullptr);
}

TEST_F(QtWindowHelpersTest, CaptionsAreCutToTheirRoomWithTheFullTextAsToolTip) {
  QWidget window;
  window.resize(400, 100);
  QLabel label(&window);
  label.move(20, 10);
  const std::string text = "Shared folders of the whole team, with their long names";
  // The 200 is a right-hand limit in the parent's coordinates, not a width: the label starts at x
  // = 20 and has to end before 200.
  SetLongCaption(text, &label, 200);
  EXPECT_TRUE(label.text().endsWith("..."));
  EXPECT_LT(label.x() + label.width(), 200);
  EXPECT_EQ(label.toolTip().toStdString(), text);
  // A caption that fits must also clear the tool tip left by the longer one before it.
  SetLongCaption("Docs", &label, 200);
  EXPECT_EQ(label.text(), "Docs");
  EXPECT_TRUE(label.toolTip().isEmpty());

  QPushButton button(&window);
  button.move(100, 50);
  SetLongCaption(text, &button, 250);
  // From x = 100 to the limit of 250 there are 150 pixels. The cut keeps at least about two
  // letters and the dots, so in a wide font that least width may exceed the room.
  const int room = 150, atLeast = QFontMetrics(button.font()).horizontalAdvance("QQ...");
  EXPECT_LE(QFontMetrics(button.font()).horizontalAdvance(button.text()), std::max(room, atLeast));
  EXPECT_EQ(button.toolTip().toStdString(), text);
  window.show();
  Save(window, "captions");
}

TEST_F(QtWindowHelpersTest, AccountTreeFillsAQtTreeSortedWithTheFirstNodeOpen) {
  QTreeWidget widget;
  TQtAccountTree tree(&widget);
  TInterfaceController controller;
  // Each entry starts with the node's id, its parent's id and its name. Work comes before Photos
  // here so that their order in the tree shows the sorting, and Reports hangs one level deeper,
  // under Work.
  controller.FillAccountTree(tree,
                             {{1, 0, "Ann", false},
                              {3, 1, "Work", false},
                              {2, 1, "Photos", false},
                              {-2, 1, "Recycle Bin", false},
                              {4, 3, "Reports", false}},
                             false);
  ASSERT_EQ(widget.topLevelItemCount(), 1);
  QTreeWidgetItem* root = widget.topLevelItem(0);
  EXPECT_EQ(root->text(0), "Ann");
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 3);
  EXPECT_EQ(root->child(0)->text(0), "Photos");
  EXPECT_EQ(root->child(1)->text(0), "Recycle Bin");
  EXPECT_EQ(root->child(1)->data(0, TQtAccountTree::kImageRole).toInt(), 50);
  EXPECT_EQ(root->child(2)->child(0)->text(0), "Reports");
  EXPECT_EQ(root->child(2)->data(0, TQtAccountTree::kSelectedImageRole).toInt(), 2);
  // The index counts the nodes from the top, children after their parent: Ann 0, Photos 1, Recycle
  // Bin 2, Work 3, Reports 4.
  EXPECT_EQ(controller.GetMyNodeIndexByID(4, tree), 4);
  widget.show();
  Save(widget, "account-tree");
}

TEST_F(QtWindowHelpersTest, PlaceholdersAndCopiedListItems) {
  QLineEdit edit;
  // The hint is put into the field as its real text, in italics, which is why entering the field
  // has to take it out again.
  TextFieldLeave(&edit, "Search");
  EXPECT_EQ(edit.text(), "Search");
  EXPECT_TRUE(edit.font().italic());
  TextFieldEnter(&edit, "Search");
  EXPECT_EQ(edit.text(), "");
  EXPECT_FALSE(edit.font().italic());
  // Blanks alone count as an empty field, so the hint replaces them.
  edit.setText("   ");
  TextFieldLeave(&edit, "Search");
  EXPECT_EQ(edit.text(), "Search");
  edit.setText("mine");
  // Text other than the hint is the user's own and survives entering the field.
  TextFieldEnter(&edit, "Search");
  EXPECT_EQ(edit.text(), "mine");

  QListWidget list;
  list.addItems({"a.txt", "b.txt", "c.txt"});
  list.setSelectionMode(QAbstractItemView::MultiSelection);
  QGuiApplication::clipboard()->setText("before");
  CopyListItems(&list, false);  // nothing selected: nothing copied
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  // Selected from the bottom up on purpose: the copy follows the order of the list, not of the
  // selection, and ends every item with a line break.
  list.item(2)->setSelected(true);
  list.item(0)->setSelected(true);
  CopyListItems(&list, false);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "a.txt\r\nc.txt\r\n");
  // With true the selection no longer matters and all items are copied.
  CopyListItems(&list, true);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "a.txt\r\nb.txt\r\nc.txt\r\n");
}

TEST_F(QtWindowHelpersTest, MessageWindowsAreRaisedAboveTheMainWindow) {
  QWidget main, message;
  main.show();
  message.show();
  TQtZOrderWindow mainWindow(&main, IZOrderWindow::zkMain);
  TQtZOrderWindow messageWindow(&message, IZOrderWindow::zkMessage);
  EXPECT_TRUE(messageWindow.CanFocus());
  message.setEnabled(false);
  EXPECT_FALSE(messageWindow.CanFocus());
  message.setEnabled(true);
  TMyProc::RearrangeZOrder({&mainWindow, &messageWindow});
  // The activation arrives as an event, so it has to be processed before the active window is
  // read.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &message);
}

TEST_F(QtWindowHelpersTest, PictureButtonsAndListGuardsUseTheirRules) {
  QToolButton button;
  button.resize(120, 30);
  SetLongCaption("OK", &button, 20);
  EXPECT_EQ(button.text(), "OK");
  // A caption that fits leaves the button without indent or style sheet; one that is too wide gets
  // the 20 pixels as both.
  EXPECT_EQ(button.property("captionIndent").toInt(), 0);
  EXPECT_TRUE(button.styleSheet().isEmpty());
  SetLongCaption("A caption far wider than the button", &button, 20);
  EXPECT_EQ(button.property("captionIndent").toInt(), 20);
  EXPECT_TRUE(button.styleSheet().contains("padding-left: 20px"));

  QWidget window;
  QTreeWidget list(&window);
  list.move(8, 40);
  list.setColumnCount(3);
  list.setColumnWidth(1, 80);
  list.setColumnWidth(2, 60);
  // The least width: the first column at its smallest, the other two columns, the list's left
  // margin of 8 on both sides, and 32 more. The least height is the 100 passed in plus the list's
  // top at 40, so 140 is accepted and 139 is not.
  const int minimum = list.header()->minimumSectionSize() + 80 + 60 + 2 * 8 + 32;
  EXPECT_TRUE(CanResizeFormByListView(&list, minimum, 140, 100));
  EXPECT_FALSE(CanResizeFormByListView(&list, minimum - 1, 140, 100));
  EXPECT_FALSE(CanResizeFormByListView(&list, minimum, 139, 100));
  EXPECT_FALSE(CanResizeFormByListView(nullptr, minimum, 140, 100));
}

// A hold takes the maximize button away while it lasts, and its end gives
// back only a button the window's border offers.
TEST_F(QtWindowHelpersTest, AHeldWindowOffersNoMaximizeAndGetsBackOnlyItsOwn) {
  struct Case {
    const char* name;
    TFormBorder border;
    Qt::WindowFlags type;
    bool maximizeAfter;
  };
  // The default border offers a maximize button; the other two do not, so ending the hold must not
  // give them one.
  const Case cases[] = {
      {"sizable", {}, Qt::Window, true},
      {"small tool window", {TFormBorderStyle::bsSizeToolWin, biSystemMenu}, Qt::Tool, false},
      {"single", {TFormBorderStyle::bsSingle}, Qt::Window, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    SetFormBorder(&window, c.border, c.type);
    window.resize(300, 200);
    const Qt::WindowFlags before = window.windowFlags();
    HoldWindowSize(&window, false, QSize(100, 80));
    EXPECT_EQ(window.windowFlags(), before) << "letting go of a window not held changes nothing";
    HoldWindowSize(&window, true);
    // Holds do not add up: after two of them a single release below restores the window.
    HoldWindowSize(&window, true);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The size is held by making the smallest and the largest size equal.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    HoldWindowSize(&window, false, QSize(100, 80));
    EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint), c.maximizeAfter);
    EXPECT_EQ(window.windowFlags(), before);
    // The size given with the release becomes the window's minimum again.
    EXPECT_EQ(window.minimumSize(), QSize(100, 80));
  }
}

}  // namespace
}  // namespace vexil
