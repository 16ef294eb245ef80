// The e-mail verification: the box that offers to send the verification
// mail again, the tray menu's verify command, and the tray icon's verified
// look once the account is verified.
#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "foundation/Exceptions.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "serverapi/Account.h"
#include "serverapi/AccountWorkers.h"
#include "serverapi/InetCheck.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

// The tray icon's look while the account is not verified.
constexpr std::uint8_t kUnverifiedIcon = 106;

}  // namespace

void TMainController::OnNeedVerificationMessage(std::uint8_t AShowMessage) {
  try {
    if (AShowMessage != 0) {
      if (Account().Verified) {
        InterfaceController()->PostMessage(Handle(), WM_VERIFIED_CHANGED, 0, 2);
      }
      return;
    }
    const auto box = InterfaceController()->CreatePNGMessageFormInstance();
    if (!box) return;
    const std::weak_ptr<bool> alive = alive_;
    box->SetMessage(
        TranslatedText("Common", "VerifyEMail2") + " " + Account().Login(),
        TranslatedText("Common", "VerifyEMail1"), {mbOK, mbCancel},
        [this, alive](IPNGMessageForm* Sender, TMsgDlgBtn ButtonPressed) {
          return alive.lock() ? OnResendCallback(Sender, ButtonPressed) : caFree;
        },
        false, "");
    box->SetButtonCaption(mbOK, TranslatedText("Common", "Resend"));
    box->ShowModal();
  } catch (...) {
    LogAt("TMainController.OnNeedVerificationMessage");
  }
}

TCloseAction TMainController::OnResendCallback(IPNGMessageForm* Sender, TMsgDlgBtn ButtonPressed) {
  if (ButtonPressed != mbOK) return caFree;
  try {
    if (Sender) Sender->Processing(true);
    // The answer only updates the offer and the space bar: no box waits.
    const std::weak_ptr<bool> alive = alive_;
    const auto ended = [this, alive](TThread& thread) {
      if (alive.lock()) OnVerifyEmailTerminate(thread);
    };
    if (!Account().VerifyEmail(ended, nullptr)) throw TEmptyException();
    Log().AddDbgText("VerifyEmail: " + Account().Login());
  } catch (...) {
    LogAt("TfMain.OnResendCallback");
    if (Sender) Sender->Processing(false);
  }
  return caFree;
}

void TMainController::OnVerifyAccountMenuClick() {
  try {
    OnLaunchCorvaneMenuClick();
    const std::weak_ptr<bool> alive = alive_;
    const auto ended = [this, alive](TThread& thread) {
      if (alive.lock()) OnVerifyTerminate(thread);
    };
    if (!Account().VerifyEmail(ended, nullptr)) throw TEmptyException();
  } catch (...) {
    LogAt("TfMain.miTVerifyAccClick");
  }
}

void TMainController::OnVerifyTerminate(TThread& Sender) {
  try {
    const auto& request = static_cast<TVerifyEmailThread&>(Sender);
    if (request.resultText.Get().empty()) StartVerifyCheck(UserOptions().Proxy, "");
  } catch (...) {
    LogAt("TMainController.OnVerifyTerminate");
  }
}

void TMainController::OnVerifiedChangedMessage() {
  try {
    if (verifiedShown_ || !Account().Verified) return;
    verifiedShown_ = true;
    const auto tray = GetTrayIcon();
    if (!tray || tray->GetAnimated()) return;
    const std::uint8_t current = tray->GetTrayIconId();
    // The same number is drawn again, now in its verified look.
    tray->ChangeTrayIcon(current == kUnverifiedIcon ? GetTrayMainIcon() : current);
  } catch (...) {
    LogAt("TfMain.WMVerifiedChanged");
  }
}

}  // namespace vexil
