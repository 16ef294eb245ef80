// The gauge with texts over its bar as a real widget: where the texts go,
// their outline, and when nothing is written.
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/controls/GaugeEx.h"
#include "app/tests/ControlTestSupport.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

const QColor kWhite(255, 255, 255);
// White is the text colour the tests search for and black is its inverse, so the two can be told
// apart pixel by pixel.
const QColor kBlack(0, 0, 0);

// Puts three equal gauges, 220 by 24 pixels with the value 35, in one shown window, so that a test
// can give them different texts and compare their pictures.
class GaugeExTest : public QtTest {
 protected:
  GaugeExTest() {
    window.resize(240, 100);
    auto* layout = new QVBoxLayout(&window);
    for (TsGaugeEx*& gauge : gauges) {
      gauge = new TsGaugeEx(&window);
      gauge->setFixedSize(220, 24);
      gauge->setValue(35);
      QPalette palette = gauge->palette();
      // The text is found by its colour alone, so it gets pure white, and the bar and the
      // background are set apart from it below.
      palette.setColor(QPalette::WindowText, kWhite);
      palette.setColor(QPalette::Highlight, kHot);
      palette.setColor(QPalette::Base, kDisabled);
      palette.setColor(QPalette::Window, kDisabled);
      gauge->setPalette(palette);
      QFont font = gauge->font();
      font.setStyleStrategy(QFont::NoAntialias);  // crisp pixels to check
      font.setPixelSize(13);
      gauge->setFont(font);
      layout->addWidget(gauge);
    }
    window.show();
  }
  static QImage Grab(TsGaugeEx& Gauge) { return Gauge.grab().toImage(); }
  // The columns that hold pure text pixels.
  static QRect Ink(TsGaugeEx& Gauge) { return InkBox(Grab(Gauge), kWhite); }

  QWidget window;
  // The window is their Qt parent and deletes them, so the fixture keeps plain pointers.
  TsGaugeEx* gauges[3] = {};
};

TEST_F(GaugeExTest, TextsAreCentredOverTheBarOrInTheirHalvesWithAnInverseOutline) {
  TsGaugeEx& one = *gauges[0];
  TsGaugeEx& two = *gauges[1];
  TsGaugeEx& plain = *gauges[2];
  EXPECT_FALSE(one.isTextVisible()) << "the gauge's own percentage text is off";
  EXPECT_FALSE(one.Animated());
  EXPECT_TRUE(one.ShowTextAdv());
  EXPECT_TRUE(one.ShowTextAdvShadow());
  EXPECT_EQ(TsGaugeEx::OutlineColor(kWhite), kBlack);
  // The outline inverts the channels one by one: 255-10 is 245, 255-100 is 155 and 255-250 is 5.
  EXPECT_EQ(TsGaugeEx::OutlineColor(QColor(10, 100, 250)), QColor(245, 155, 5));

  one.SetTextAdvLeft("34.9% of 15Gb");
  two.SetTextAdvLeft("5.2 GB");
  two.SetTextAdvRight("15 GB");
  plain.SetTextAdvLeft("34.9% of 15Gb");
  plain.SetShowTextAdvShadow(false);
  ASSERT_TRUE(SaveScreen(window, "TsGaugeEx", "texts"));

  const QRect whole = Ink(one);
  ASSERT_FALSE(whole.isEmpty());
  // The middle of a 220 by 24 gauge is at 110, 12. The 3 pixels of play allow for the shapes of
  // the letters.
  EXPECT_NEAR(whole.center().x(), 110, 3) << "one text centred over the whole bar";
  EXPECT_NEAR(whole.center().y(), 12, 3);

  const QImage halves = Grab(two);
  // Each copy starts its own coordinates at 0, so both texts are expected near 55, the middle of a
  // 110 pixel half. For the right one that is 165 in the whole gauge.
  const QRect left = InkBox(halves.copy(0, 0, 110, 24), kWhite);
  const QRect right = InkBox(halves.copy(110, 0, 110, 24), kWhite);
  EXPECT_NEAR(left.center().x(), 55, 3) << "two texts each centred in its half";
  EXPECT_NEAR(right.center().x(), 55, 3);

  // The outline lies at the diagonal offsets: the first text pixel's upper
  // left neighbour is the outline's copy of it.
  const auto firstInk = [](const QImage& image) {
    // Goes row by row from the top, so the row above the pixel found holds no text. Its upper left
    // neighbour can therefore show the outline or the background, but not the text itself.
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (Near(image.pixel(x, y), kWhite, 0)) return QPoint(x, y);
      }
    }
    return QPoint(-1, -1);
  };
  const QImage shadowed = Grab(one);
  const QPoint p = firstInk(shadowed);
  EXPECT_TRUE(Near(shadowed.pixel(p - QPoint(1, 1)), kBlack, 0)) << "black outline of a white font";
  const QImage unshadowed = Grab(plain);
  const QPoint q = firstInk(unshadowed);
  EXPECT_EQ(q, p) << "the same text at the same place";
  // The wide tolerance of 60 also rules out a neighbour that is merely close to black.
  EXPECT_FALSE(Near(unshadowed.pixel(q - QPoint(1, 1)), kBlack, 60)) << "no outline";
}

TEST_F(GaugeExTest, NothingIsWrittenWithShowTextAdvOffOrWhileAnimated) {
  TsGaugeEx& gauge = *gauges[0];
  // Taken before there is a text, as the picture to which the gauge must return exactly once its
  // text is switched off.
  const QImage bare = Grab(gauge);
  gauge.SetTextAdvLeft("34.9% of 15Gb");
  EXPECT_NE(Grab(gauge), bare);
  gauge.SetShowTextAdv(false);
  EXPECT_EQ(Grab(gauge), bare);
  gauge.SetShowTextAdv(true);
  gauge.SetAnimated(true);
  // Switching the animation on has itself cleared ShowTextAdv, which was set just before.
  EXPECT_FALSE(gauge.ShowTextAdv());
  gauge.SetShowTextAdv(true);
  EXPECT_FALSE(gauge.ShowTextAdv()) << "stays off while animated";
  EXPECT_TRUE(Ink(gauge).isEmpty());
  gauge.SetAnimated(false);
  // The text is allowed again here, so that the missing size is the one reason left for drawing
  // nothing.
  gauge.SetShowTextAdv(true);
  gauge.setFixedSize(0, 0);
  EXPECT_TRUE(Grab(gauge).isNull() || Grab(gauge).size().isEmpty())
      << "a gauge of no size draws nothing";
}

}  // namespace
}  // namespace vexil::test
