/*
 * Asks for the installer's language in a small modal dialog. SelectLanguage fills the list in the
 * order of TLang, runs the dialog and turns the chosen row back into a TLang. A hook shared by the
 * process lets a test answer in place of a user.
 */
#include "setup/windows/FormLang.h"

#include "app/forms/FormBorder.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace vexil::setup {
namespace {

// A static inside the function is made on first use, so it does not depend on the order in which
// files are initialised.
std::function<void(TFormLang&)>& Hook() {
  static std::function<void(TFormLang&)> hook;
  return hook;
}

}  // namespace

TFormLang::TFormLang() {
  setObjectName("TFormLang");
  SetFormBorder(this, {TFormBorderStyle::bsDialog, biSystemMenu},
                Qt::Dialog | Qt::WindowStaysOnTopHint);
  setFixedSize(260, 110);
  LabelText = new QLabel(this);
  LabelText->setGeometry(12, 10, 236, 18);
  CB_Lang = new QComboBox(this);
  CB_Lang->setEditable(false);
  CB_Lang->setGeometry(12, 32, 236, 24);
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setGeometry(92, 72, 75, 25);
  ButtonCancel = new QPushButton("Cancel", this);
  ButtonCancel->setGeometry(173, 72, 75, 25);
  QObject::connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormLang::keyPressEvent(QKeyEvent* event) {
  // Enter without Shift, Ctrl or Alt presses OK while the list is closed.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
    if (ButtonOK->isEnabled()) ButtonOK->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// An empty function switches the hook off, since SelectLanguage tests it before use.
void SetLanguageDialogHook(std::function<void(TFormLang&)> hook) {
  Hook() = std::move(hook);
}

bool SelectLanguage(const std::string& caption, const std::string& text, TLang& lang) {
  try {
    TFormLang form;
    form.setWindowTitle(QString::fromStdString(caption));
    form.LabelText->setText(QString::fromStdString(text));
    for (const std::string& name : LangDisplayNames)
      form.CB_Lang->addItem(QString::fromStdString(name));
    const QString wanted = QString::fromStdString(LangDisplayNames[static_cast<std::size_t>(lang)]);
    // If no name matches, the list stays on its first row, which Qt selects when the first item is
    // added.
    for (int i = 0; i < form.CB_Lang->count(); ++i) {
      if (form.CB_Lang->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
        form.CB_Lang->setCurrentIndex(i);
        break;
      }
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      form.move(screen->availableGeometry().center() - form.rect().center());
    }
    // The zero timer fires inside exec's event loop, so the hook finds the dialog open and can
    // click its buttons.
    if (Hook()) QTimer::singleShot(0, &form, [&form] { Hook()(form); });
    const bool ok = form.exec() == QDialog::Accepted;
    const int position = form.CB_Lang->currentIndex();
    // The row number is the TLang value, so the names must keep the enum's order. On Cancel, or
    // with no row selected, `lang` is left alone.
    if (ok && position >= 0 && position < static_cast<int>(kLangCount))
      lang = static_cast<TLang>(position);
    return ok;
  } catch (...) {
    // To the caller an exception looks the same as Cancel.
    return false;
  }
}

}  // namespace vexil::setup
