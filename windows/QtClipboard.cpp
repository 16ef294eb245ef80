/*
 * Passes text between the program's UTF-8 strings and Qt's clipboard and registers a factory for
 * that service.
 */
#include "windows/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "foundation/InterfaceController.h"

namespace vexil {

void TQtClipboard::SetText(const std::string& AText) {
  // Qt's clipboard can be reached only with an application object, so without one the text is
  // dropped.
  if (QGuiApplication::instance() != nullptr)
    QGuiApplication::clipboard()->setText(QString::fromStdString(AText));
}

std::string TQtClipboard::Text() {
  if (QGuiApplication::instance() == nullptr) return "";
  return QGuiApplication::clipboard()->text().toStdString();
}

void RegisterClipboard() {
  if (const auto controller = gInterfaceController.Get()) {
    controller->Forms.Bind<IClipboard>(kClipboardForm,
                                       [] { return std::make_shared<TQtClipboard>(); });
  }
}

}  // namespace vexil
