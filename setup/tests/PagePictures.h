#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/ScreenGrab.h"

namespace vexil::setup::test {

// Whether the page's picture control shows a picture of its own size, not
// of one colour, and the page's grab shows that picture where the control is.
inline ::testing::AssertionResult ShowsPicture(QWidget& page, const QLabel& image) {
  const QPixmap picture = image.pixmap();
  if (picture.isNull()) return ::testing::AssertionFailure() << "no picture";
  if (picture.size() != image.size()) {
    return ::testing::AssertionFailure()
           << "a picture of " << picture.width() << "x" << picture.height() << " in a control of "
           << image.width() << "x" << image.height();
  }
  const QImage drawn = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  if (vexil::test::IsBlank(drawn)) return ::testing::AssertionFailure() << "a blank picture";
  const QImage shown = page.grab(image.geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
  if (shown != drawn) return ::testing::AssertionFailure() << "the page does not show it";
  return ::testing::AssertionSuccess();
}

}  // namespace vexil::setup::test
