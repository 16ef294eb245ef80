// The preferences on a desktop whose font, and the program's window fonts,
// are one point larger: each grabbed state shows every text whole (or cut
// with "..." where the window cuts it: a login or computer name longer than
// its room), inside the window's fixed size and apart from its neighbours.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>

#include "app/controls/BalloonHint.h"
#include "app/tests/MainFormTestSupport.h"
#include "tests/support/ScreenGrab.h"

namespace vexil::test {
namespace {

// A grabbed state: what the test does once the window is made.
struct TMainState {
  const char* name;
  std::function<void(class MainFormLargerFontTest&)> reach;
};

class MainFormLargerFontTest : public MainFormTest,
                               public ::testing::WithParamInterface<TMainState> {
 public:
  MainFormLargerFontTest() : MainFormTest(1) {}

  // Linked and shown on one of its pages.
  void OnPage(int Page) {
    Link();
    Show();
    window->SetActivePage(Page);
  }
  void Show() {
    window->ChangeInTrayState(false);
    QApplication::processEvents();
  }
};

TEST_P(MainFormLargerFontTest, ShowsEveryTextWhole) {
  const TMainState& state = GetParam();
  state.reach(*this);
  QApplication::processEvents();
  ASSERT_GT(Find("lLinked")->font().pixelSize(), TMyFonts(ScreenDpi()).textFont().Height() * -1);
  EXPECT_EQ(window->size(), QSize(TfMain::kWidth, TfMain::kHeight));
  EXPECT_TRUE(SaveScreen(*window, "TfMain", GrabState(std::string(state.name) + "-larger-font")));
}

INSTANTIATE_TEST_SUITE_P(
    States, MainFormLargerFontTest,
    ::testing::Values(
        TMainState{"account", [](MainFormLargerFontTest& t) { t.OnPage(0); }},
        TMainState{"general", [](MainFormLargerFontTest& t) { t.OnPage(1); }},
        TMainState{"bandwidth", [](MainFormLargerFontTest& t) { t.OnPage(2); }},
        TMainState{"proxy", [](MainFormLargerFontTest& t) { t.OnPage(3); }},
        TMainState{"about", [](MainFormLargerFontTest& t) { t.OnPage(4); }},
        TMainState{"mobile", [](MainFormLargerFontTest& t) { t.OnPage(5); }},
        TMainState{"account-not-joined",
                   [](MainFormLargerFontTest& t) {
                     t.Link();
                     t.window->ShowAccountStatus(false);
                     t.Show();
                   }},
        TMainState{"account-long-login",
                   [](MainFormLargerFontTest& t) {
                     t.Link();
                     Account().SetLogin(
                         "ann.lee.of.the.accounts.department@branch-office.example.com");
                     t.window->ShowAccountStatus(true);
                     t.Show();
                   }},
        // A free account signed in after the About page was placed.
        TMainState{"about-signed-in-later",
                   [](MainFormLargerFontTest& t) {
                     Account().SetLogin("ann@example.com");
                     Account().premium = false;
                     Desktop().SetLoggedIn(true);
                     t.Show();
                     t.window->SetActivePage(4);
                   }},
        // A speed below the least the number check takes, applied.
        TMainState{"bandwidth-error",
                   [](MainFormLargerFontTest& t) {
                     t.OnPage(2);
                     t.Find<QCheckBox>("cbUToLimitSpeed")->click();
                     t.Find<QLineEdit>("eUMaxSpeed")->setText("4");
                     t.Find<QPushButton>("bApply")->click();
                     QApplication::processEvents();
                     ASSERT_TRUE(t.window->findChild<TBalloonHint*>("bhErrorHint")->isVisible());
                   }}),
    [](const ::testing::TestParamInfo<TMainState>& info) {
      std::string name = info.param.name;
      std::erase(name, '-');
      return name;
    });

}  // namespace
}  // namespace vexil::test
