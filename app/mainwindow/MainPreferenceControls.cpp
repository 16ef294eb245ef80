// The preference controls as the controller reads and sets them, the
// language list and the error balloon.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <charconv>

#include "app/controls/BalloonHint.h"
#include "app/controls/CollapseMan.h"
#include "app/controls/CollapseWidget.h"
#include "app/controls/UpDown.h"
#include "app/mainwindow/Main.h"
#include "app/mainwindow/MainDesign.h"
#include "app/mainwindow/MainFormHelpers.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LanguageOptions.h"
#include "foundation/UserOptions.h"

namespace vexil {
namespace {

using namespace main_form;

// Takes the controls through their common QWidget base, so a field, its up-down and its labels can
// change state in one call.
void Enable(std::initializer_list<QWidget*> controls, bool Value) {
  for (QWidget* control : controls) control->setEnabled(Value);
}

// The edit's text as an integer; EConvertError for any other text.
int ToInteger(const std::string& Value) {
  // The whole text has to be the number: std::from_chars skips no blanks and takes no plus sign.
  // "120" gives 120 and "-5" gives -5, while "12x" stops before its end, " 5" fails at once and
  // "99999999999" is out of range for an int.
  int number = 0;
  const char* end = Value.data() + Value.size();
  const auto [stop, error] = std::from_chars(Value.data(), end, number);
  if (Value.empty() || error != std::errc() || stop != end) {
    throw EConvertError("'" + Value + "' is not a valid integer value");
  }
  return number;
}

}  // namespace

bool TfMain::GetAuthenticateChecked() {
  return cbAuthenticate->isChecked();
}

std::string TfMain::GetProxyServerValue() {
  return S(eProxyServer->text());
}

// The port leaves as the text in the edit; whether it is a number in range is for the caller to
// check.
std::string TfMain::GetProxyPortValue() {
  return S(eProxyPort->text());
}

std::string TfMain::GetProxyUserValue() {
  return S(eProxyUser->text());
}

std::string TfMain::GetProxyPasswordValue() {
  return S(eProxyPassword->text());
}

bool TfMain::GetShowBalloonHintState() {
  return cbShowBalloonHint->isChecked();
}

bool TfMain::GetRunOnWinStartupState() {
  return cbRunOnWinStartup->isChecked();
}

bool TfMain::GetUseSSLChecked() {
  return cbUseSSL->isChecked();
}

bool TfMain::GetHandleScreenshotsState() {
  return cbHandleScreenshots->isChecked();
}

bool TfMain::GetOpenFolderOnStartupState() {
  return cbOpenFolderOnStartup->isChecked();
}

bool TfMain::GetUseProxyChecked() {
  return cbUseProxy->isChecked();
}

bool TfMain::GetUToLimitSpeedChecked() {
  return cbUToLimitSpeed->isChecked();
}

// Reads the edit itself, so the text may be empty or no number. SetUploadLimitValue is stricter
// and throws on such a text.
std::string TfMain::GetUploadLimitValue() {
  return S(eUMaxSpeed->text());
}

std::string TfMain::GetDownloadLimitValue() {
  return S(eDMaxSpeed->text());
}

bool TfMain::GetDToLimitSpeedChecked() {
  return cbDToLimitSpeed->isChecked();
}

// The index follows the order in which SetTranslation fills the box: 0 ask, 1 deleteThemOnLocal, 2
// restoreThemOnServer. It is -1 while the box is empty.
int TfMain::GetDeleteActionIndex() {
  return cbSync->currentIndex();
}

// The check box setters here do not block signals: a call that changes the state emits toggled,
// just as a click of the user does.
void TfMain::SetShowBalloonHintState(bool Value) {
  cbShowBalloonHint->setChecked(Value);
}

void TfMain::SetRunOnWinStartupState(bool Value) {
  cbRunOnWinStartup->setChecked(Value);
}

void TfMain::SetUseSSLState(bool Value) {
  cbUseSSL->setChecked(Value);
  // Runs after the box has its new state, and on each call, even when the state did not change.
  AttachGeneralManager();
}

// Visibility and check state are independent: a hidden box keeps its state, and
// GetHandleScreenshotsState still reports it.
void TfMain::SetHandleScreenshotsVisible(bool Value) {
  cbHandleScreenshots->setVisible(Value);
}

void TfMain::SetHandleScreenshotsState(bool Value) {
  cbHandleScreenshots->setChecked(Value);
}

void TfMain::SetOpenFolderOnStartupVisible(bool Value) {
  cbOpenFolderOnStartup->setVisible(Value);
}

void TfMain::SetOpenFolderOnStartupChecked(bool Value) {
  cbOpenFolderOnStartup->setChecked(Value);
}

void TfMain::SetUseProxyChecked(bool Value) {
  cbUseProxy->setChecked(Value);
}

void TfMain::SetProxyServerValue(const std::string& Value) {
  eProxyServer->setText(Q(Value));
}

void TfMain::SetProxyPortValue(const std::string& Value) {
  eProxyPort->setText(Q(Value));
}

// Covers the authentication box but not the user and password fields. Those follow
// EnableProxyCredentials, so greying out the whole proxy part takes both calls.
void TfMain::EnableProxyServerPort(bool Value) {
  Enable({lProxyServer, eProxyServer, lProxyPort, eProxyPort, cbAuthenticate}, Value);
}

void TfMain::EnableProxyCredentials(bool Value) {
  Enable({lProxyUser, eProxyUser, lProxyPassword, eProxyPassword}, Value);
}

void TfMain::SetAuthenticateChecked(bool Value) {
  cbAuthenticate->setChecked(Value);
}

void TfMain::SetProxyUserValue(const std::string& Value) {
  eProxyUser->setText(Q(Value));
}

void TfMain::SetProxyPasswordValue(const std::string& Value) {
  eProxyPassword->setText(Q(Value));
}

void TfMain::SetUploadLimitState(bool Value) {
  cbUToLimitSpeed->setChecked(Value);
}

// The text is converted before the up-down is touched: on a text that is no integer the position
// stays as it was and EConvertError reaches the caller.
void TfMain::SetUploadLimitValue(const std::string& Value) {
  udUMaxSpeed->SetPosition(ToInteger(Value));
}

void TfMain::EnableUploadLimit(bool Value) {
  Enable({eUMaxSpeed, udUMaxSpeed, lUMaxSpeed}, Value);
}

// Same rule as for the upload limit: an integer text or EConvertError, with the old position kept.
void TfMain::SetDownloadLimitValue(const std::string& Value) {
  udDMaxSpeed->SetPosition(ToInteger(Value));
}

void TfMain::EnableDownloadLimit(bool Value) {
  Enable({eDMaxSpeed, udDMaxSpeed, lDMaxSpeed}, Value);
}

void TfMain::SetDToLimitSpeedChecked(bool Value) {
  cbDToLimitSpeed->setChecked(Value);
}

// SetTranslation refills this box and selects entry 0, so the index has to be set again after it.
// An index of -1 leaves no entry selected.
void TfMain::SetDeleteActionIndex(int Index) {
  cbSync->setCurrentIndex(Index);
}

// Rebuilds the language box from the options' list. It stays empty, and its group hidden, when the
// registry allows no choice of language or the options are not there yet. The current language is
// not selected here; SetCurrLangInCB does that afterwards.
void TfMain::FindLangs() {
  // Clearing and filling the box change its current index; without the blocker that would look
  // like the user picking a language.
  const QSignalBlocker quiet(cbLanguage);
  cbLanguage->setUpdatesEnabled(false);
  try {
    cbLanguage->clear();
    const TDesktop* desktop = gDesktop.Get();
    TUserOptions* options = gUserOptions.Get();
    if (desktop && desktop->Registry && desktop->Registry->GetMultiLanguage() && options &&
        options->Language) {
      TMyList<TLanguage>& list = options->Language->List;
      for (int i = 0; i < list.Count(); ++i) {
        TLanguage* language = list.GetItems(i);
        // The entry keeps the bare address of the language, stored as void*, so a reader has to
        // take it out as void* too. It holds only as long as the options keep that object.
        cbLanguage->addItem(Q(language->name), QVariant::fromValue(static_cast<void*>(language)));
      }
      // Sorting moves each row together with its data, so a row number is no index into the
      // options' list: German, English in the list become rows 1 and 0.
      cbLanguage->model()->sort(0);
    }
  } catch (...) {
    LogCaught("TfMain.FindLangs");
  }
  // Placed after the catch, so that the box paints again even when filling it failed.
  cbLanguage->setUpdatesEnabled(true);
  gbLanguage.frame->setVisible(cbLanguage->count() > 0);
}

// Selects the current language by its name. With no current language, or a name the box does not
// hold, the index becomes -1 and nothing is selected.
void TfMain::SetCurrLangInCB() {
  const QSignalBlocker quiet(cbLanguage);
  if (cbLanguage->count() == 0) {
    gbLanguage.frame->hide();
    return;
  }
  const TUserOptions* options = gUserOptions.Get();
  const TLanguage* current =
      options && options->Language ? options->Language->GetCurrent() : nullptr;
  cbLanguage->setCurrentIndex(current ? cbLanguage->findText(Q(current->name)) : -1);
}

// Null stands for a value outside the cases; ShowErrorHint then shows nothing.
QWidget* TfMain::ControlOf(TMainFormControl Control) const {
  switch (Control) {
    case TMainFormControl::bChange:
      return bChange;
    case TMainFormControl::eProxyPort:
      return eProxyPort;
    case TMainFormControl::eUMaxSpeed:
      return eUMaxSpeed;
    case TMainFormControl::eDMaxSpeed:
      return eDMaxSpeed;
  }
  return nullptr;
}

void TfMain::ShowErrorHint(const std::string& Text, TMainFormControl Control) {
  try {
    QWidget* control = ControlOf(Control);
    if (!control) return;
    // The balloon is placed in screen coordinates, so the control's corner is mapped from its own.
    const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
    bhErrorHint->ShowHint(Q(Text), at, TBalloonHint::kErrorImage);
    // Only an enabled edit takes the focus; for bChange the balloon is all. The selected text is
    // replaced by the next typing.
    if (auto* edit = qobject_cast<QLineEdit*>(control); edit && edit->isEnabled()) {
      edit->setFocus();
      edit->selectAll();
    }
  } catch (...) {
    LogCaught("TfMain.ShowErrorHint");
  }
}

void TfMain::HideErrorHint() {
  if (bhErrorHint) bhErrorHint->HideHint();
}

}  // namespace vexil
