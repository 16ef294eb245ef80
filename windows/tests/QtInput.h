#pragma once

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"

namespace vexil::test {

// Input as the user gives it, delivered to the widget's event handlers.
inline void SendMouse(QWidget* target, QEvent::Type type, QPoint at,
                      Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons held = type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}
inline void Click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(target, QEvent::MouseButtonPress, at, button);
  SendMouse(target, QEvent::MouseButtonRelease, at, button);
}
inline void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
}
// Makes the window the active one, as the user's click on it does: on a
// real X server the controls of a window that is not active take no
// keyboard focus, so typed keys would go to a control that shows its hint.
inline ::testing::AssertionResult Activate(QWidget& Window) {
  Window.activateWindow();
  return Eventually([&] {
    QApplication::processEvents();
    return Window.isActiveWindow();
  });
}
// A point in a list's viewport: the row's middle height, `x` pixels from the
// left edge of the column.
inline QPoint CellPoint(const QTreeWidget* list, int row, int column, int x) {
  const QRect rect = list->visualItemRect(list->topLevelItem(row));
  return {list->header()->sectionViewportPosition(column) + x, rect.center().y()};
}

}  // namespace vexil::test
