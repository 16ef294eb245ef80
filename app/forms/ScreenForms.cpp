/*
 * Keeps the windows in order of activation and applies the window-order rule to them. Qt's focus
 * signal drives it: an accepted change moves the focused window to the front of activated_ and
 * then calls the callback with its handle. Order merges that list with Qt's top-level widgets, and
 * both Forms and RearrangeZOrder build on it afresh at each call.
 */
#include "app/forms/ScreenForms.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>

#include <algorithm>

#include "app/forms/SyncFormController.h"

namespace vexil {
namespace {

bool IsForm(const QWidget* widget) {
  const Qt::WindowType type = widget->windowType();
  return widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip;
}

WindowHandle HandleOf(QWidget* widget) {
  // A cross-cast: a top-level widget that does not implement ISyncForm gives 0.
  auto* form = dynamic_cast<ISyncForm*>(widget);
  return form ? form->GetHandle() : 0;
}

QWidget* FormOf(const QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == window) return widget;
  }
  return nullptr;
}

// The message dialogs, the message windows with pictures and the main
// window are told apart for the window-order rule.
IZOrderWindow::TKind KindOf(QWidget* widget) {
  // Tested first, so a QDialog counts as a dialog whatever its object name.
  if (qobject_cast<QDialog*>(widget) != nullptr) return IZOrderWindow::zkDialog;
  const QString name = widget->objectName();
  if (name == "TfPNGMessage" || name == "TPNGMessWithDir") return IZOrderWindow::zkMessage;
  if (name == "TfMain") return IZOrderWindow::zkMain;
  return IZOrderWindow::zkOther;
}

}  // namespace

TScreenForms::TScreenForms(std::function<void(std::optional<WindowHandle>)> onActiveFormChange)
    : onActiveFormChange_(std::move(onActiveFormChange)) {
  connect(qApp, &QGuiApplication::focusWindowChanged, this,
          [this](QWindow* window) { OnFocusWindowChanged(window); });
}

void TScreenForms::OnFocusWindowChanged(QWindow* window) {
  QWidget* form = window ? FormOf(window) : nullptr;
  // Focus on a pop-up or on a window without a top-level widget changes nothing; a null window
  // goes on and is reported as no active form.
  if (window != nullptr && (form == nullptr || !IsForm(form))) return;
  if (form != nullptr) {
    // Drops the form's old place and the entries whose widget is gone: A, B, C with C focused
    // becomes C, A, B.
    std::erase_if(activated_, [form](const QPointer<QWidget>& w) { return w == form || !w; });
    activated_.insert(activated_.begin(), form);
  }
  if (onActiveFormChange_) {
    onActiveFormChange_(form ? std::optional<WindowHandle>(HandleOf(form)) : std::nullopt);
  }
}

std::vector<QWidget*> TScreenForms::Order() const {
  std::vector<QWidget*> order;
  for (const QPointer<QWidget>& widget : activated_) {
    if (widget) order.push_back(widget.data());
  }
  // Windows not activated so far follow in Qt's order; the search keeps out duplicates.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (IsForm(widget) && std::find(order.begin(), order.end(), widget) == order.end()) {
      order.push_back(widget);
    }
  }
  return order;
}

std::vector<TScreenForm> TScreenForms::Forms() const {
  std::vector<TScreenForm> forms;
  for (QWidget* widget : Order()) forms.push_back({HandleOf(widget), widget->isVisible()});
  return forms;
}

void TScreenForms::RearrangeZOrder() const {
  std::vector<TQtZOrderWindow> windows;
  for (QWidget* widget : Order()) {
    if (widget->isVisible()) windows.emplace_back(widget, KindOf(widget));
  }
  std::vector<IZOrderWindow*> visible;
  // Pointers are taken once `windows` is complete, since growing it could move its elements.
  for (TQtZOrderWindow& window : windows) visible.push_back(&window);
  TMyProc::RearrangeZOrder(visible);
}

void TQtZOrderWindow::Raise() {
  form_->raise();
}

bool TQtZOrderWindow::CanFocus() const {
  return form_->isVisible() && form_->isEnabled();
}

void TQtZOrderWindow::Focus() {
  form_->activateWindow();
  form_->setFocus();
}

}  // namespace vexil
