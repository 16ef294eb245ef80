#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "setup/PTranslation.h"

// The language question asked when the installer's wizard is made.
namespace vexil::setup {

class TFormLang : public QDialog {
 public:
  TFormLang();
  QLabel* LabelText;
  QComboBox* CB_Lang;
  QPushButton* ButtonOK;
  QPushButton* ButtonCancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Shows the question with the 16 languages; true on OK, `lang` then the choice.
bool SelectLanguage(const std::string& caption, const std::string& text, TLang& lang);
// Where a test answers the dialog (it gets the dialog before it is shown).
void SetLanguageDialogHook(std::function<void(TFormLang&)> hook);

}  // namespace vexil::setup
