#pragma once

#include <QDialog>

#include <memory>
#include <span>
#include <string>

#include "app/controller/SecondaryWindows.h"
#include "app/forms/FormBuilder.h"
#include "windows/ListWindows.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexil {

// The password change of the signed-in account, shown modally from the main
// window's menu: the current password and the new one twice, checked here
// and sent to the service in a worker while the busy overlay covers the
// window. It closes after a success (and its message) or on Cancel, and
// stays open on a refusal, which it shows. A plain window without a
// controller; it stays on top. Main thread.
class TfChangePassword : public QDialog, public IModalWindow {
 public:
  TfChangePassword();
  ~TfChangePassword() override;

  int ShowModal() override;

  // The parts, for tests that drive them.
  QLineEdit* Current() const { return leCur_; }
  QLineEdit* NewPassword() const { return leNew_; }
  QLineEdit* Repeated() const { return leNewConf_; }
  QLabel* Error() const { return lError_; }
  QPushButton* Ok() const { return bOk_; }
  QPushButton* Cancel() const { return bCancel_; }
  TBusyOverlay* Overlay() const { return pProcessing_; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetTranslation();
  void Layout();
  void OkClick();
  void OnChanged(const std::string& ANewForm);
  void ShowError(const QString& AText);

  static std::span<const TFormRow<TfChangePassword>> Controls();

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<TFormBuilder> builder_;
  std::unique_ptr<TFormMessages> messages_;
  std::string _changeResult;
  QWidget* frame_ = nullptr;
  QLabel* lCur_ = nullptr;
  QLabel* lNew_ = nullptr;
  QLabel* lNewConf_ = nullptr;
  QLineEdit* leCur_ = nullptr;
  QLineEdit* leNew_ = nullptr;
  QLineEdit* leNewConf_ = nullptr;
  QLabel* lError_ = nullptr;
  QPushButton* bOk_ = nullptr;
  QPushButton* bCancel_ = nullptr;
  TBusyOverlay* pProcessing_ = nullptr;
};

// Binds the window under "TfChangePassword": a new one for each showing.
void RegisterChangePasswordForm();

}  // namespace vexil
