/*
 * Checks the form helpers on real widgets: the busy overlay over a form, restoring, raising and
 * resizing forms, and measuring text. Each test makes its own widgets, calls a helper and reads
 * the result back from the widget at once, so nothing passes from test to test but the shared
 * application object.
 */
#include "windows/QtFormHelpers.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include "windows/tests/QtTestSupport.h"

namespace vexil {
namespace {

using QtFormHelpersTest = test::QtTest;

TEST_F(QtFormHelpersTest, BusyOverlayCoversTheFormAndShrinksAway) {
  QWidget form;
  form.resize(400, 300);
  auto* panel = new QWidget(&form);
  auto* background = new QLabel(panel);
  auto* animation = new QLabel(panel);
  animation->resize(32, 32);
  form.show();
  panel->hide();
  EXPECT_FALSE(ShownAnimation(&form, panel));

  ShowAnimation(true, &form, panel, animation, background, false);
  EXPECT_TRUE(ShownAnimation(&form, panel));
  EXPECT_EQ(panel->geometry(), form.rect());
  // Centred in the 400 by 300 form: (400 - 32) / 2 = 184 and (300 - 32) / 2 = 134.
  EXPECT_EQ(animation->pos(), QPoint(184, 134));
  EXPECT_FALSE(background->pixmap().isNull());  // the form's look behind the animation

  ShowAnimation(false, &form, panel, animation, background, false);
  EXPECT_FALSE(ShownAnimation(&form, panel));
  EXPECT_EQ(animation->pos(), QPoint(2, 2));
  // The panel shrinks to the animation with 2 pixels on each side: 32 + 2 * 2 = 36.
  EXPECT_EQ(panel->size(), QSize(36, 36));
  EXPECT_FALSE(ShownAnimation(nullptr, panel));
}

TEST_F(QtFormHelpersTest, FormsComeBackRaiseAndChangeHeight) {
  QWidget main, tray, other;
  for (QWidget* w : {&main, &tray, &other}) w->show();
  EXPECT_GE(VisibleFormsCount(), 3);
  main.showMinimized();
  tray.showMinimized();
  // The form passed in is the one left out of the restoring.
  RestoreForms(&tray);
  EXPECT_FALSE(main.isMinimized());
  EXPECT_TRUE(tray.isMinimized());

  BringToFront(&other, true);
  EXPECT_TRUE(other.isVisible());
  EXPECT_FALSE(other.windowFlags() & Qt::WindowStaysOnTopHint);
  QWidget hidden;
  // Raising must not show a form that was hidden.
  BringToFront(&hidden, true);
  EXPECT_FALSE(hidden.isVisible());

  other.resize(200, 100);
  ChangeFormHeight(&other, 203);
  EXPECT_EQ(other.height(), 203);
  ChangeControlHeight(nullptr, 10);
}

TEST_F(QtFormHelpersTest, CaptionWidthsComeFromTheFont) {
  QLabel label;
  const QFont font = label.font();
  EXPECT_EQ(GetCaptionWidth(&font, "Docs", 7), QFontMetrics(font).horizontalAdvance("Docs"));
  // Without a font the caller's default, 7, comes back.
  EXPECT_EQ(GetCaptionWidth(nullptr, "Docs", 7), 7);
  EXPECT_EQ(GetSpaceLength(nullptr), 2);
  SetLabelTextWithAutoSize(&label, "A longer caption");
  EXPECT_EQ(label.text(), "A longer caption");
  EXPECT_GE(label.width(), QFontMetrics(font).horizontalAdvance("A longer caption"));
}

}  // namespace
}  // namespace vexil
