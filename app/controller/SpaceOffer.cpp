// The offers of more space: free space for a verified e-mail address, the
// payment page, and the answer of the verification request to the box that
// asked for it.
#include <algorithm>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "foundation/Exceptions.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "serverapi/Account.h"
#include "serverapi/AccountWorkers.h"

namespace vexil {
namespace {

// The gigabytes the verification of the e-mail address adds.
constexpr int kVerifiedBonusGB = 5;

void OpenPaymentPage(bool withReferral) {
  const std::string page = withReferral ? TMyProc::AddURLRef(PaymentPage()) : PaymentPage();
  InterfaceController()->OpenInternetExplorer(page, true, false);
}

}  // namespace

// With showGetMoreSpaceCaption set, the click leads straight to the payment page, without the
// referral; otherwise a box offers the bonus, and its OK button is answered in OnGet5gbCallBack.
void TMainController::OnExpandFreeSpaceClick() {
  try {
    if (showGetMoreSpaceCaption) {
      OpenPaymentPage(false);
      return;
    }
    const auto box = InterfaceController()->CreatePNGMessageFormInstance();
    if (!box) return;
    // The box holds its own callback: a weak reference keeps it freeable.
    const std::weak_ptr<IPNGMessageForm> self = box;
    // The callback captures a bare this, so it tests this token first; once the controller is
    // gone, the box is simply freed.
    const std::weak_ptr<bool> alive = alive_;
    box->SetMessage(
        TMyProc::Format2(TranslatedText("Common", "get5gbdesc"), {kVerifiedBonusGB}),
        TMyProc::Format2(TranslatedText("Common", "get5gb"), {kVerifiedBonusGB}), {mbOK, mbCancel},
        [this, self, alive](IPNGMessageForm*, TMsgDlgBtn ButtonPressed) {
          return alive.lock() ? OnGet5gbCallBack(self.lock(), ButtonPressed) : caFree;
        },
        false, "");
    box->ShowModal();
  } catch (...) {
    LogAt("TfMain.tbExpandFreeSpaceClick");
  }
}

// Starts the verification on OK and answers caNone, which keeps the box open until
// OnVerifyEmailTerminate puts the result in it or closes it. Another button, or a box that is
// already gone, gives caFree.
TCloseAction TMainController::OnGet5gbCallBack(const std::shared_ptr<IPNGMessageForm>& Sender,
                                               TMsgDlgBtn ButtonPressed) {
  if (ButtonPressed != mbOK || !Sender) return caFree;
  try {
    Sender->Processing(true);
    // Listed before the request starts, so the terminate handler finds the box even when the
    // answer comes at once.
    _lPngForm.push_back(Sender);
    const std::weak_ptr<bool> alive = alive_;
    const auto ended = [this, alive](TThread& thread) {
      if (alive.lock()) OnVerifyEmailTerminate(thread);
    };
    // A refused start is thrown so that it shares the undo below: the box leaves the list and
    // stops showing progress, but stays open for another try.
    if (!Account().VerifyEmail(ended, Sender)) throw TEmptyException();
  } catch (...) {
    LogAt("TfMain.OnGet5gbCallBack");
    std::erase(_lPngForm, Sender);
    Sender->Processing(false);
  }
  return caNone;
}

void TMainController::OnVerifyEmailTerminate(TThread& Sender) {
  // Declared outside the try, so the last line can end the progress display even when handling the
  // answer throws after the box was taken from the request.
  std::shared_ptr<IPNGMessageForm> box;
  try {
    CheckExit(true, true);
    auto& request = static_cast<TVerifyEmailThread&>(Sender);
    box = request.MessageForm;
    const std::string result = request.resultText.Get();
    // An empty result means success. An error text is shown in the box, which stays open and
    // listed.
    if (!result.empty()) {
      if (box && !_lPngForm.empty()) box->SetError(result);
    } else {
      Form().SetExpandFreeSpaceVisible(false);
      InterfaceController()->SendMessage(Handle(), WM_FILL_SPACE_BAR, 0, 0);
      // The erase removes each entry equal to the box, so one listed twice by a retry after an
      // error goes in one step; a box no longer listed is not closed again.
      if (box && std::erase(_lPngForm, box) > 0) box->Close();
    }
  } catch (...) {
    LogAt("TfMain.OnVerifyEmailTerminate");
  }
  if (box) box->Processing(false);
}

// The box is freed whichever button was pressed, also when opening the payment page fails.
TCloseAction TMainController::OnFreeSpaceUsed(IPNGMessageForm* /*Sender*/,
                                              TMsgDlgBtn ButtonPressed) {
  try {
    if (ButtonPressed == mbYes) OpenPaymentPage(false);
  } catch (...) {
    LogAt("TfMain.OnFreeSpaceUsed");
  }
  return caFree;
}

void TMainController::OnGetPremiumClick() {
  try {
    OpenPaymentPage(true);
  } catch (...) {
    LogAt("TfMain.lUpgradeToGet100Click");
  }
}

void TMainController::OnPremiumFeatureMenuClick() {
  try {
    OpenPaymentPage(true);
  } catch (...) {
    LogAt("TfMain.miTPremiumFeaturesClick");
  }
}

}  // namespace vexil
