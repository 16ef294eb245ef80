// The two-column hint menu on a real menu dropped from a real tool button.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

#include "app/controls/HintMenu.h"
#include "app/forms/QtFonts.h"
#include "app/tests/ControlTestSupport.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

// Runs TsHintMenu over the actions of a real menu and checks texts, drawing, button state and
// picks. The fixture builds the window, button and three actions, Make attaches them, and Open
// shows the menu so that its geometry and pixels can be read. While attached, the hint menu takes
// over the texts of the actions, the look of the button and the reaction to a pick; ReleaseItems
// gives all of it back. The bar in an item's text separates caption from hint.
const char* const kPublic = "Public Access|Anyone with the link can access this folder";
const char* const kPrivate = "Private|Only you and the people you invite can access this folder";

class HintMenuTest : public QtTest {
 protected:
  HintMenuTest() {
    window.resize(460, 80);
    button = new QToolButton(&window);
    button->setGeometry(10, 10, 180, 30);
    button->setText("Sharing");
    menu = new QMenu(&window);
    const QColor colours[] = {kUp, kHot};
    for (const char* text : {kPublic, kPrivate, "Read only"}) {
      QAction* action = menu->addAction(text);
      // The index below comes from the number of actions, so it fits only when the new action is
      // the last one.
      if (action != menu->actions().last()) continue;
      const int i = static_cast<int>(menu->actions().size()) - 1;
      // The third item stays without a picture on purpose: a later check needs one whose choice
      // clears the button's icon.
      if (i < 2) action->setIcon(QIcon(QPixmap::fromImage(Solid(colours[i], 16, 16))));
      QObject::connect(action, &QAction::triggered, [this] { ++ownClicks; });
    }
    window.show();
  }
  // The closing -1 means that no item is chosen at first. OnChange is set only after creation, so
  // nothing that happens while attaching is counted.
  std::unique_ptr<TsHintMenu> Make(int CaptionWidth = 156, int HintWidth = 260,
                                   int CaptionSize = 10) {
    auto made =
        CreateHintMenu(menu, CaptionWidth, HintWidth, CaptionSize, TFontStyles{fsBold},
                       TFontColor{0, 0, 0}, 8, TFontStyles{}, TFontColor{0, 0, 0}, button, -1);
    if (made) made->OnChange = [this] { ++changes; };
    return made;
  }
  void Open() {
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  }
  // Whether dark (text) pixels lie in the columns [x0, x1) of the item.
  static bool InkIn(const QImage& Grab, const QRect& Item, int X0, int X1) {
    for (int y = Item.top(); y <= Item.bottom(); ++y) {
      // The columns are clamped to the picture, because reading a pixel outside it is invalid.
      for (int x = std::max(X0, 0); x < std::min(X1, Grab.width()); ++x) {
        if (Near(Grab.pixel(x, y), QColor(0, 0, 0), 90)) return true;
      }
    }
    return false;
  }

  QWidget window;
  QToolButton* button = nullptr;
  QMenu* menu = nullptr;
  int ownClicks = 0, changes = 0;
};

TEST_F(HintMenuTest, ItemsAreSplitIntoTwoColumnsAndAPickGoesOnTheButton) {
  auto hints = Make();
  ASSERT_TRUE(hints);
  ASSERT_EQ(hints->MenuData().size(), 3u);
  EXPECT_EQ(hints->MenuData()[0].Caption, "Public Access");
  EXPECT_EQ(hints->MenuData()[0].Hint, "Anyone with the link can access this folder");
  EXPECT_EQ(hints->MenuData()[2].Caption, "Read only");
  EXPECT_EQ(hints->MenuData()[2].Hint, "");
  EXPECT_EQ(menu->actions()[0]->text(), "");
  EXPECT_EQ(hints->ItemIndex(), -1);
  EXPECT_EQ(button->text(), "") << "no item chosen";
  EXPECT_TRUE(button->font().bold());
  TFont caption;
  caption.SetSize(10);
  // The expected size goes through the same font conversion, so no pixel number is tied to one
  // screen.
  EXPECT_EQ(button->font().pixelSize(), ToQFont(caption).pixelSize());

  Open();
  const QRect first = menu->actionGeometry(menu->actions()[0]);
  // A row is the text block with one indent above and one below.
  EXPECT_EQ(first.height(), 2 * hints->ItemIndent() + hints->ItemHeight());
  EXPECT_GE(first.width(), 156 + 260);
  EXPECT_GT(hints->ItemHeight(), QFontMetrics(button->font()).height())
      << "the long hint wraps in its column";
  QImage grab;
  ASSERT_TRUE(SaveScreen(*menu, "TsHintMenu", "open", &grab));
  // The caption search starts 20 pixels in, more than the 16-pixel picture is wide; the hint
  // column is measured back from the right edge.
  EXPECT_TRUE(InkIn(grab, first, first.left() + 20, 156 - 2)) << "the caption column";
  EXPECT_TRUE(InkIn(grab, first, first.right() - 260, first.right() - 4)) << "the hint column";

  const QRect second = menu->actionGeometry(menu->actions()[1]);
  QTest::mouseClick(menu, Qt::LeftButton, {}, second.center());
  EXPECT_EQ(hints->ItemIndex(), 1);
  EXPECT_EQ(button->text(), "Private");
  // Equal cache keys mean that the button shares the action's own icon, not merely a similar one.
  EXPECT_EQ(button->icon().cacheKey(), menu->actions()[1]->icon().cacheKey());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ownClicks, 0) << "the item's own handler is not called while attached";

  hints->SetItemIndex(2);
  EXPECT_EQ(button->text(), "Read only");
  EXPECT_TRUE(button->icon().isNull()) << "an item without a picture shows none";
  hints->SetItemIndex(-1);
  EXPECT_EQ(button->text(), "");
  EXPECT_TRUE(button->icon().isNull());
  EXPECT_EQ(changes, 1) << "only a pick fires OnChange";

  bool opened = false;
  // Set up before the click, because the opened menu can run its own event loop. The timer fires
  // inside that loop, notes the popup and closes it so that the click returns.
  QTimer::singleShot(0, [&] {
    opened = QApplication::activePopupWidget() == menu;
    menu->close();
  });
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(opened) << "a press anywhere on the button opens the menu";

  // Choose an item first, so that the release has a changed text, font and icon to undo.
  hints->SetItemIndex(0);
  hints->ReleaseItems();
  EXPECT_EQ(menu->actions()[0]->text(), kPublic);
  EXPECT_EQ(menu->actions()[2]->text(), "Read only");
  EXPECT_EQ(button->text(), "Sharing");
  EXPECT_FALSE(button->font().bold());
  EXPECT_TRUE(button->icon().isNull());
  EXPECT_EQ(button->menu(), nullptr);
  menu->actions()[1]->trigger();
  EXPECT_EQ(ownClicks, 1) << "the item's own handler again";
}

TEST_F(HintMenuTest, ASecondSplitLeavesBothPartsEmpty) {
  auto hints = Make();
  // Make has already split the texts and cleared them on the actions, so another split reads
  // nothing and overwrites the parts held. One call per attachment is the rule.
  hints->ProcCaptions();
  EXPECT_EQ(hints->MenuData()[0].Caption, "");
  EXPECT_EQ(hints->MenuData()[0].Hint, "");
  hints.reset();
  EXPECT_EQ(menu->actions()[0]->text(), "") << "destruction gives back what it holds";
}

TEST_F(HintMenuTest, FontsApplyOnlyWithASizeAndBadInputDrawsNothing) {
  const QFont before = button->font();
  // The caption style asks for bold, but with size 0 no part of the caption font is applied.
  auto unsized = Make(156, 260, 0);
  EXPECT_FALSE(button->font().bold()) << "size 0 keeps the default font";
  // Each hint menu is dropped before the next one takes the same menu and button.
  unsized.reset();
  EXPECT_EQ(button->font(), before);

  auto narrow = Make(0, -5);
  ASSERT_TRUE(narrow);
  EXPECT_FALSE(menu->grab().isNull()) << "no text drawn, no crash";
  narrow.reset();

  // Without a menu an object still comes back, so callers have to ask MenuAssigned instead of
  // testing for null.
  auto noMenu = CreateHintMenu(nullptr, 100, 100, 10, {}, {}, 8, {}, {}, button, 0);
  ASSERT_TRUE(noMenu);
  EXPECT_FALSE(noMenu->MenuAssigned());
  EXPECT_EQ(button->text(), "Sharing") << "nothing attached without a menu";
  noMenu.reset();

  // Declared before its hint menu and so destroyed after it.
  QMenu empty;
  auto noItems = CreateHintMenu(&empty, 100, 100, 10, {}, {}, 8, {}, {}, nullptr, 0);
  ASSERT_TRUE(noItems);
  EXPECT_TRUE(noItems->MenuData().empty());
  // Neither item 3 nor a button exists here; both calls must simply do nothing.
  noItems->SetItemIndex(3);
  noItems->UpdateButton();
}

}  // namespace
}  // namespace vexil::test
