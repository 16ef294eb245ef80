// The page control whose tabs hide all at once, as a real widget.
#include <QLabel>
#include <QTabBar>

#include <gtest/gtest.h>

#include "app/controls/PageControlEx.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

class PageControlExTest : public QtTest {};

TEST_F(PageControlExTest, HidingTheTabsKeepsTheActivePage) {
  TsPageControlEx pages;
  pages.resize(240, 140);
  for (const char* name : {"General", "Account", "Sync", "Advanced"}) {
    pages.addTab(new QLabel(QString(name) + " page"), name);
  }
  EXPECT_TRUE(pages.ShowTabs());
  pages.setCurrentIndex(2);
  pages.show();
  ASSERT_TRUE(SaveScreen(pages, "TsPageControlEx", "tabs"));

  pages.SetShowTabs(false);
  EXPECT_FALSE(pages.ShowTabs());
  EXPECT_FALSE(pages.tabBar()->isVisible());
  for (int i = 0; i < pages.count(); ++i) EXPECT_FALSE(pages.isTabVisible(i)) << i;
  EXPECT_EQ(pages.currentIndex(), 2);
  EXPECT_TRUE(pages.widget(2)->isVisible()) << "the third page is still shown";
  ASSERT_TRUE(SaveScreen(pages, "TsPageControlEx", "notabs"));

  pages.SetShowTabs(true);
  EXPECT_TRUE(pages.tabBar()->isVisible());
  for (int i = 0; i < pages.count(); ++i) EXPECT_TRUE(pages.isTabVisible(i)) << i;
  EXPECT_EQ(pages.currentIndex(), 2);
}

// A window lays out its pages before it is shown: its first page is the
// one in view once it shows.
TEST_F(PageControlExTest, TabsHiddenBeforeTheControlShowsKeepTheFirstPageInView) {
  TsPageControlEx pages;
  pages.resize(240, 140);
  for (const char* name : {"General", "Account"}) pages.addTab(new QLabel(name), name);
  pages.SetShowTabs(false);
  pages.setCurrentIndex(0);
  pages.show();
  EXPECT_TRUE(pages.widget(0)->isVisible());
  pages.setCurrentIndex(1);
  EXPECT_TRUE(pages.widget(1)->isVisible());
  EXPECT_FALSE(pages.widget(0)->isVisible());
  pages.setCurrentIndex(0);
  EXPECT_TRUE(pages.widget(0)->isVisible());
}

}  // namespace
}  // namespace vexil::test
