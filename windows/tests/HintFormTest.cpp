// The single pop-up notice as the controllers ask for it, over real Qt
// windows on the offscreen platform.
#include "windows/HintForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <string>
#include <vector>

#include "foundation/InterfaceController.h"
#include "platform/MessageBus.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/LargerProgramFonts.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil {
namespace {

class HintFormTest : public test::QtTest {
 protected:
  HintFormTest() {
    CreateInterfaceController();
    RegisterHintForm();
    MainLoop().ProcessPending();  // this thread drives the main loop
  }
  ~HintFormTest() override {
    for (TfHint* notice : OnScreen()) notice->CloseNotice();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FreeInterfaceController();
  }

  // A new notice, shown as the controllers show one and then let go.
  static void Show(const std::string& header, const std::string& second, const std::string& id,
                   std::function<void()> click = nullptr) {
    const auto notice = gInterfaceController.Get()->CreateFormInstance<IHintNoticeForm>(kHintForm);
    ASSERT_TRUE(notice);
    notice->ShowAnimate(header, second, "https://example.com/pay", "Get more space",
                        std::move(click), id);
  }
  static std::vector<TfHint*> OnScreen() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<TfHint*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* notice = dynamic_cast<TfHint*>(widget);
      if (notice && notice->isVisible()) found.push_back(notice);
    }
    return found;
  }
  static int Existing() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      count += dynamic_cast<TfHint*>(widget) != nullptr;
    return count;
  }
  // The notice of a full account with its two lines and link; null unless
  // it is the one on screen.
  static TfHint* ShowFull() {
    Show("Your account is full", "Get more space to go on syncing", "");
    const auto shown = OnScreen();
    return shown.size() == 1 ? shown.front() : nullptr;
  }
  // The rise and the sink step on the test's clock.
  test::FakeClock clock;
};

TEST_F(HintFormTest, ANoticeWithTheIdOnScreenIsBroughtForwardInsteadOfASecond) {
  Show("No free space", "Upgrade", "NO_SPACE_FREE_ACC");
  auto shown = OnScreen();
  ASSERT_EQ(shown.size(), 1u);
  TfHint* first = shown.front();
  first->showMinimized();
  Show("No free space again", "", "NO_SPACE_FREE_ACC");
  shown = OnScreen();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front(), first);
  EXPECT_FALSE(first->isMinimized());
  EXPECT_EQ(first->Header()->text().toStdString(), "No free space");
  EXPECT_EQ(Existing(), 1) << "the unshown notice is freed";

  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(first->geometry().bottomRight(), area.bottomRight());
  EXPECT_EQ(first->size(), QSize(380, 123));
}

TEST_F(HintFormTest, AnyOtherNoticeClosesFirstSoThatOneRemains) {
  Show("first", "second line", "A");
  Show("other", "", "");
  auto shown = OnScreen();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front()->Header()->text().toStdString(), "other");
  EXPECT_TRUE(shown.front()->Header2()->isHidden()) << "an empty second line is hidden";
  EXPECT_EQ(Existing(), 1) << "a closed notice frees itself";

  Show("again", "", "");
  shown = OnScreen();
  ASSERT_EQ(shown.size(), 1u) << "an empty id never matches";
  EXPECT_EQ(shown.front()->Header()->text().toStdString(), "again");
}

TEST_F(HintFormTest, TheCallersLinkActionReplacesOpeningTheAddress) {
  int clicks = 0;
  Show("header", "", "", [&] { ++clicks; });
  const auto shown = OnScreen();
  ASSERT_EQ(shown.size(), 1u);
  QLabel* link = shown.front()->Link();
  EXPECT_FALSE(link->isHidden());
  EXPECT_EQ(link->text().toStdString(), "Get more space");
  const QPoint centre = link->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, centre, link->mapToGlobal(centre), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, link->mapToGlobal(centre), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(link, &press);
  QApplication::sendEvent(link, &release);
  EXPECT_EQ(clicks, 1);
}

// The notice rises out of the bottom of its place in 26 steps of 4 px,
// 15 ms each, and the lines stand where the notice's layout puts them.
TEST_F(HintFormTest, ANoticeRisesIntoTheCornerWithItsLinesLaidOut) {
  clock.ClearSleeps();
  TfHint* notice = ShowFull();
  ASSERT_NE(notice, nullptr);
  int steps = 0;
  for (const auto& sleep : clock.Sleeps()) steps += sleep == std::chrono::milliseconds(15);
  EXPECT_EQ(steps, 26);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(notice->geometry(), QRect(area.right() + 1 - 380, area.bottom() + 1 - 123, 380, 123));
  EXPECT_TRUE(notice->mask().isEmpty()) << "all of it shows once it stands";
  EXPECT_EQ(notice->Header()->pos(), QPoint(40, 62));
  EXPECT_EQ(notice->Header2()->pos(), QPoint(40, notice->Header()->geometry().bottom() + 1 + 4));
  EXPECT_EQ(notice->Link()->pos(), QPoint(40, notice->Header2()->geometry().bottom() + 1 + 4));
  EXPECT_TRUE(notice->Link()->font().underline());
  EXPECT_TRUE(notice->Link()->font().bold());
  EXPECT_EQ(notice->CloseButton()->geometry(), QRect(380 - 40, 15, 22, 22));
  EXPECT_TRUE(test::SaveScreen(*notice, "TfHint", test::GrabState("two-lines-link")));
}

// The notice on a desktop whose font, and the program's font set in which
// it draws its lines, are one point larger.
class HintFormLargerFontTest : public test::TLargerFontTest<HintFormTest> {
 protected:
  HintFormLargerFontTest() { test::BindLargerFontSets(); }
};

// Its header, second line and link show whole, inside the notice and apart.
TEST_F(HintFormLargerFontTest, ShowsEveryLineWhole) {
  TfHint* notice = ShowFull();
  ASSERT_NE(notice, nullptr);
  EXPECT_GT(notice->Header()->font().pixelSize(),
            test::DefaultProgramFont(&IFonts::headerFont, 4).pixelSize());
  EXPECT_TRUE(test::SaveScreen(*notice, "TfHint", LargerState("two-lines-link")));
}

TEST_F(HintFormTest, WithoutASecondLineTheLinkTakesItsPlace) {
  Show("Your account is full", "", "");
  const auto shown = OnScreen();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front()->Link()->y(), shown.front()->Header2()->y());
}

// The message of the next notice closes one as its close button does: it
// sinks and goes.
TEST_F(HintFormTest, TheCloseMessageLetsTheNoticeSinkAndGo) {
  Show("header", "", "");
  auto shown = OnScreen();
  ASSERT_EQ(shown.size(), 1u);
  clock.ClearSleeps();
  Bus().SendMessage(shown.front()->Handle(), WM_CLOSE_NOTICE, 0, 0);
  int steps = 0;
  for (const auto& sleep : clock.Sleeps()) steps += sleep == std::chrono::milliseconds(15);
  EXPECT_EQ(steps, 26);
  EXPECT_TRUE(OnScreen().empty());
  EXPECT_EQ(Existing(), 0);
}

}  // namespace
}  // namespace vexil
