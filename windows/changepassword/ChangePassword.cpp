/*
 * Builds the password dialog from a table of controls and carries one change through it.
 * SetTranslation sets the texts and empties the entries, and Layout then sizes the window from the
 * translated labels. OkClick checks the three entries, switches the overlay on and starts a
 * worker, whose answer returns through Synchronize into _changeResult and OnChanged; an empty
 * answer means success. A fault found here leaves OK disabled, and the next key press in a field
 * enables it again through eventFilter.
 */
#include "windows/changepassword/ChangePassword.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <utility>

#include "app/changepassword/PasswordChange.h"
#include "app/controller/ControllerSupport.h"
#include "app/controller/FormEvents.h"
#include "app/forms/FormBorder.h"
#include "app/forms/FormBuilder.h"
#include "foundation/Globals.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "serverapi/Account.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

constexpr int kLabelLeft = 16;
constexpr int kEditWidth = 180;
constexpr int kHeight = 200;

}  // namespace

// The window's table of controls, in their stacking and focus order. The
// labels' column and what follows it are placed by the window's rule
// (Layout): the labels take the room their texts need.
std::span<const TFormRow<TfChangePassword>> TfChangePassword::Controls() {
#define CONTROL(field) &TfChangePassword::field##_, #field
  using enum TControlClass;
  constexpr const char* kTexts = "ChangePasswordForm";
  // The zero lefts and widths here are filled in by Layout once the texts are known. Row tops stay
  // as given for the fields, since Layout reads them back with field->y().
  static constexpr TFormRow<TfChangePassword> kRows[] = {
      {&TfChangePassword::frame_,
       "sBevel1",
       ccBevel,
       nullptr,
       {8, 8, 0, 142},
       {},
       cfNamed | cfOwnFit},
      {CONTROL(lCur), ccLabel, nullptr, {kLabelLeft, 18, 0, 24}, {kTexts, "oldpsw"}, cfOwnFit},
      {CONTROL(leCur), ccEdit, nullptr, {0, 18, kEditWidth, 24}, {}, cfNamed | cfPassword},
      {CONTROL(lNew), ccLabel, nullptr, {kLabelLeft, 50, 0, 24}, {kTexts, "newpsw"}, cfOwnFit},
      {CONTROL(leNew), ccEdit, nullptr, {0, 50, kEditWidth, 24}, {}, cfNamed | cfPassword},
      {CONTROL(lNewConf),
       ccLabel,
       nullptr,
       {kLabelLeft, 82, 0, 24},
       {kTexts, "newpswConf"},
       cfOwnFit},
      {CONTROL(leNewConf), ccEdit, nullptr, {0, 82, kEditWidth, 24}, {}, cfNamed | cfPassword},
      {CONTROL(lError), ccLabel, nullptr, {12, 112, 0, 34}, {}, cfNamed | cfWordWrap | cfBold},
      {CONTROL(bOk), ccButton, nullptr, {0, 162, 84, 28}, {"Common", "OK"}, cfNamed | cfOwnFit},
      {CONTROL(bCancel),
       ccButton,
       nullptr,
       {0, 162, 84, 28},
       {"Common", "Cancel"},
       cfNamed | cfOwnFit},
  };
#undef CONTROL
  return kRows;
}

TfChangePassword::TfChangePassword() : builder_(std::make_unique<TFormBuilder>(this)) {
  setObjectName("TfChangePassword");
  SetFormBorder(this, {TFormBorderStyle::bsDialog, biSystemMenu},
                Qt::Dialog | Qt::WindowStaysOnTopHint);
  builder_->Build(*this, Controls());
  for (const auto& [label, field] :
       {std::pair{lCur_, leCur_}, std::pair{lNew_, leNew_}, std::pair{lNewConf_, leNewConf_}}) {
    // The filter lets eventFilter see key presses and focus changes of all three fields.
    field->installEventFilter(this);
    label->setBuddy(field);
  }
  lError_->setAlignment(Qt::AlignCenter);
  lError_->setStyleSheet("color: red");
  bOk_->setDefault(true);
  connect(bOk_, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(bCancel_, &QPushButton::clicked, this, [this] { reject(); });
  pProcessing_ = new TBusyOverlay(this);
  messages_ = std::make_unique<TFormMessages>([this](Message& m) -> LResult {
    if (m.msg == WM_CHANGE_LANGUAGE) SetTranslation();
    return 0;
  });
  SetTranslation();
}

TfChangePassword::~TfChangePassword() = default;

// Runs at construction, on each showing and on a language change, so typed passwords and an old
// error do not outlast any of these. Layout comes last because it measures the new label texts.
void TfChangePassword::SetTranslation() {
  setWindowTitle(QT("ChangePasswordForm", "formCaption"));
  builder_->ApplyTexts(Controls());
  lError_->clear();
  leCur_->clear();
  leNew_->clear();
  leNewConf_->clear();
  _changeResult.clear();
  Layout();
}

// The labels take the room their texts need; the window follows them.
void TfChangePassword::Layout() {
  int labels = 0;
  for (QLabel* label : {lCur_, lNew_, lNewConf_}) {
    labels = std::max(labels, label->fontMetrics().horizontalAdvance(label->text()));
  }
  // With a widest label of 100 pixels the fields start at 16 + 100 + 12 = 128 and the window is
  // 128 + 180 + 16 = 324 wide. OK then sits at 324 - 192 = 132 and Cancel at 324 - 96 = 228, 12
  // pixels apart and 12 from the right edge.
  const int editLeft = kLabelLeft + labels + 12;
  const int width = editLeft + kEditWidth + kLabelLeft;
  setFixedSize(width, kHeight);
  frame_->setGeometry(8, 8, width - 16, 142);
  for (QLabel* label : {lCur_, lNew_, lNewConf_}) label->resize(labels + 4, 24);
  for (QLineEdit* field : {leCur_, leNew_, leNewConf_}) {
    field->setGeometry(editLeft, field->y(), kEditWidth, 24);
  }
  lError_->setGeometry(12, 112, width - 24, 34);
  bOk_->setGeometry(width - 2 * 90 - 12, 162, 84, 28);
  bCancel_->setGeometry(width - 90 - 6, 162, 84, 28);
}

int TfChangePassword::ShowModal() {
  return exec();
}

void TfChangePassword::showEvent(QShowEvent* event) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  SetTranslation();
  QDialog::showEvent(event);
  SendFormEvent("Change password");
}

void TfChangePassword::reject() {
  // No close while the change is under way.
  if (!pProcessing_->On()) QDialog::reject();
}

bool TfChangePassword::eventFilter(QObject* watched, QEvent* event) {
  const bool edit = watched == leCur_ || watched == leNew_ || watched == leNewConf_;
  // A key press in any field withdraws the error. The mismatch check waits until a new-password
  // field loses the focus, so it does not complain while the user is still typing. The event
  // itself goes on to the field in both cases.
  if (edit && event->type() == QEvent::KeyPress) {
    lError_->clear();
    bOk_->setEnabled(true);
  } else if ((watched == leNew_ || watched == leNewConf_) && event->type() == QEvent::FocusOut &&
             NewEntriesDiffer(leNew_->text().toStdString(), leNewConf_->text().toStdString())) {
    ShowError(QT("ChangePasswordForm", "confMismatch"));
  }
  return QDialog::eventFilter(watched, event);
}

void TfChangePassword::ShowError(const QString& AText) {
  lError_->setText(AText);
  bOk_->setEnabled(false);
}

void TfChangePassword::OkClick() {
  // OK stays disabled after a local fault, a refusal or a failed start; the next key press in a
  // field enables it.
  bOk_->setEnabled(false);
  const std::string fault =
      PasswordEntryFault(leCur_->text().toStdString(), leNew_->text().toStdString(),
                         leNewConf_->text().toStdString(), Account().password);
  if (!fault.empty()) {
    ShowError(Q(TranslatedText("ChangePasswordForm", fault.c_str())));
    return;
  }
  pProcessing_->Switch(true);
  const std::string newForm = TMyProc::passwordToMD5(leNew_->text().toStdString());
  // The worker may outlast the window. Destroying the window drops alive_, so the expired check
  // has to come before any use of `this` in the synchronized block.
  const std::weak_ptr<int> alive = alive_;
  try {
    auto* thread = new TThreadAnonymouseBase();
    thread->SetProc([this, alive, newForm] {
      std::string result;
      // An exception becomes an error text, so OnChanged still runs and lifts the overlay; while
      // the overlay is on, reject does nothing.
      try {
        const IMyWeb web = AcquireMyWeb();
        result = web ? web->changePassword(newForm) : TranslatedText("Errors", "programExecution");
      } catch (...) {
        LogAt("TfChangePassword.bOkClick");
        result = TranslatedText("Errors", "programExecution");
      }
      // The block captures the worker's locals by reference, so it relies on Synchronize returning
      // after the block has run.
      Synchronize([&] {
        if (alive.expired()) return;
        _changeResult = result;
        OnChanged(newForm);
      });
    });
    thread->Start();
  } catch (...) {
    LogAt("TfChangePassword.Processing");
    pProcessing_->Switch(false);
  }
}

void TfChangePassword::OnChanged(const std::string& ANewForm) {
  pProcessing_->Switch(false);
  if (!_changeResult.empty()) {
    lError_->setText(Q(_changeResult));
    return;
  }
  // Keeps the same form that was sent to the service, not whatever the field holds by now.
  KeepNewPassword(ANewForm);
  TMyProc::MessageBox(TranslatedText("ChangePasswordForm", "pswChanged"), "Vexil", mtInformation,
                      {mbOK});
  accept();
}

void RegisterChangePasswordForm() {
  // Without an interface controller nothing is bound.
  if (const auto factory = gInterfaceController.Get()) {
    factory->Forms.Bind<IModalWindow>(kChangePasswordForm,
                                      [] { return std::make_shared<TfChangePassword>(); });
  }
}

}  // namespace vexil
