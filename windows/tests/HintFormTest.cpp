// The single pop-up notice as the controllers ask for it, over real Qt
// windows on the offscreen platform.
#include "windows/HintForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <string>
#include <vector>

#include "foundation/InterfaceController.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil {
namespace {

class HintFormTest : public test::QtTest {
 protected:
  HintFormTest() {
    CreateInterfaceController();
    RegisterHintForm();
  }
  ~HintFormTest() override {
    for (TfHint* notice : OnScreen()) notice->CloseNotice();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FreeInterfaceController();
  }

  // A new notice, shown as the controllers show one and then let go.
  static void Show(const std::string& header, const std::string& second, const std::string& id,
                   std::function<void()> click = nullptr) {
    const auto notice = gInterfaceController.Get()->CreateFormInstance<IHintForm>(kHintForm);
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
  first->grab().save("HintForm.png");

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

}  // namespace
}  // namespace vexil
