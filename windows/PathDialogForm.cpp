/*
 * Wraps Qt's own file dialog as a folder picker that the rest of the program reaches through
 * IPathDialogForm. The constructor fixes its mode, border and starting folder; a caller then sets
 * caption, button texts and path, runs ShowModal, and asks GetPath when that answers true. The
 * dialog object lives as long as the picker, so its choice can still be read after it has closed.
 */
#include "windows/PathDialogForm.h"

#include <QDir>
#include <QFileDialog>
#include <QString>

#include "app/forms/FormBorder.h"
#include "app/forms/QtText.h"
#include "foundation/InterfaceController.h"

namespace vexil {
namespace {}  // namespace

TPathDialogForm::TPathDialogForm() : dialog_(std::make_unique<QFileDialog>()) {
  // The border and least size below act on Qt's widget dialog, not on a native one.
  dialog_->setOption(QFileDialog::DontUseNativeDialog);
  dialog_->setOption(QFileDialog::ShowDirsOnly);
  dialog_->setFileMode(QFileDialog::Directory);
  dialog_->setAcceptMode(QFileDialog::AcceptOpen);
  // The picker's own form without its minimize button.
  SetFormBorder(dialog_.get(), {TFormBorderStyle::bsSizeable, biSystemMenu | biMaximize},
                Qt::Dialog);
  dialog_->setMinimumSize(330, 362);
  dialog_->setDirectory(QDir::rootPath());
}

TPathDialogForm::~TPathDialogForm() = default;

void TPathDialogForm::SetCaption(const std::string& Caption) {
  dialog_->setWindowTitle(Q(Caption));
}

void TPathDialogForm::SetButtonTexts(const std::string& OK, const std::string& Cancel,
                                     const std::string& Create) {
  dialog_->setLabelText(QFileDialog::Accept, Q(OK));
  dialog_->setLabelText(QFileDialog::Reject, Q(Cancel));
  // The new-folder button is the dialog's own; its tool tip names it.
  dialog_->setToolTip(Q(Create));
}

void TPathDialogForm::SetPath(const std::string& Path) {
  dialog_->setDirectory(Path.empty() ? QDir::rootPath() : Q(Path));
}

bool TPathDialogForm::ShowModal() {
  return dialog_->exec() == QDialog::Accepted;
}

std::string TPathDialogForm::GetPath() const {
  const QStringList chosen = dialog_->selectedFiles();
  // Cleaned, "/home/a/../b" becomes "/home/b"; no choice gives an empty string. Whether the user
  // accepted isn't checked here.
  return chosen.isEmpty() ? std::string() : QDir::cleanPath(chosen.front()).toStdString();
}

void RegisterPathDialogForm() {
  if (const auto controller = gInterfaceController.Get()) {
    controller->Forms.Bind<IPathDialogForm>(kPathDialogForm,
                                            [] { return std::make_shared<TPathDialogForm>(); });
  }
}

}  // namespace vexil
