#include "app/forms/ScreenForms.h"

#include <QApplication>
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
  auto* form = dynamic_cast<ISyncForm*>(widget);
  return form ? form->GetHandle() : 0;
}

QWidget* FormOf(const QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == window) return widget;
  }
  return nullptr;
}

}  // namespace

TScreenForms::TScreenForms(std::function<void(std::optional<WindowHandle>)> onActiveFormChange)
    : onActiveFormChange_(std::move(onActiveFormChange)) {
  connect(qApp, &QGuiApplication::focusWindowChanged, this,
          [this](QWindow* window) { OnFocusWindowChanged(window); });
}

void TScreenForms::OnFocusWindowChanged(QWindow* window) {
  QWidget* form = window ? FormOf(window) : nullptr;
  if (window != nullptr && (form == nullptr || !IsForm(form))) return;
  if (form != nullptr) {
    std::erase_if(activated_, [form](const QPointer<QWidget>& w) { return w == form || !w; });
    activated_.insert(activated_.begin(), form);
  }
  if (onActiveFormChange_) {
    onActiveFormChange_(form ? std::optional<WindowHandle>(HandleOf(form)) : std::nullopt);
  }
}

std::vector<TScreenForm> TScreenForms::Forms() const {
  std::vector<QWidget*> order;
  for (const QPointer<QWidget>& widget : activated_) {
    if (widget) order.push_back(widget.data());
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (IsForm(widget) && std::find(order.begin(), order.end(), widget) == order.end()) {
      order.push_back(widget);
    }
  }
  std::vector<TScreenForm> forms;
  for (QWidget* widget : order) forms.push_back({HandleOf(widget), widget->isVisible()});
  return forms;
}

}  // namespace vexil
