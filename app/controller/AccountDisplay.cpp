// The account group of the main window, the space gauge and the notices
// about disk and account space.
#include <array>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "app/notify/HintNoticeForm.h"
#include "foundation/Desktop.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"

namespace vexil {
namespace {

// The caption keys of the account record by account type; other types have
// no caption.
constexpr std::array<const char*, 21> kAccountTypeKeys = {"",
                                                          "utFree",
                                                          "utPremium",
                                                          "utUnknown",
                                                          "utUnknown",
                                                          "utAdmin",
                                                          "utSupportAdmin",
                                                          "utPremiumDownload",
                                                          "utAdvertisers",
                                                          "utReseller",
                                                          "utTranslator",
                                                          "utAvatarMaster",
                                                          "utDirectBanCompany",
                                                          "utSupportMinor",
                                                          "utStatsViewer",
                                                          "utAnonUpload",
                                                          "utNewsEditor",
                                                          "utAdminMinor",
                                                          "utTranslatorAdmin",
                                                          "utLogsViewer",
                                                          "utCouponManager"};

// Types past the table, 21 and above, and type 0 with its empty key give an empty caption; type 2
// gives the text of "utPremium". The size test has to come first, as it guards the indexing after
// it.
std::string AccountTypeCaption(unsigned type) {
  if (type >= kAccountTypeKeys.size() || *kAccountTypeKeys[type] == '\0') return "";
  return TranslatedText("AccountForm", kAccountTypeKeys[type]);
}

// The id of the full-account notice: one such notice at a time.
constexpr const char* kNoSpaceFreeAccId = "NO_SPACE_FREE_ACC";

}  // namespace

// Copies the account record into the main window's labels one by one; an exception on the way is
// logged and leaves the labels after it as they were.
void TMainController::FillAccountInfo() {
  try {
    IMainForm& form = Form();
    const TAccount& account = Account();
    form.SetAccountNameText(account.Name.Get());
    form.SetComputerNameCaption(UserOptions().ComputerName());
    form.SetLastLoginText(TMyProc::DateTimeToStr(account.LastLogin.load()));
    form.SetExpirationDateCaption(TMyProc::DateTimeToStr(account.ExpiredDate.load()));
    form.SetAccountTypeText(AccountTypeCaption(account.AccountType.load()));
    // The starter is a hook that may be unset. The exchange returns the old flag, so a missing
    // hook is logged the first time and later fills stay quiet.
    if (StartStatsSession) {
      StartStatsSession();
    } else if (!std::exchange(reportedNoStatsSession_, true)) {
      Log().AddText("No usage-statistics session to start", "TfMain.FillAccountInfo");
    }
  } catch (...) {
    LogAt("TfMain.FillAccountInfo");
  }
}

// Forwards to the window and ends an exception in the log, so the caller goes on even when the
// gauge could not be filled.
void TMainController::FillSpaceBar(bool AToShow) {
  try {
    Form().FillSpaceBar(AToShow);
  } catch (...) {
    LogAt("TMainController.FillSpaceBar");
  }
}

// Handles a failure of the window in the same way as FillSpaceBar; the flag passes through
// unchanged.
void TMainController::ShowAccountStatus(bool AJoined) {
  try {
    Form().ShowAccountStatus(AJoined);
  } catch (...) {
    LogAt("TMainController.ShowAccountStatus");
  }
}

void TMainController::OnFreeSpaceLimit(bool ALow) {
  try {
    // True picks the low-space text as it stands; false picks the run-out text, which is formatted
    // with the program's name as its argument.
    const std::string text =
        ALow ? TranslatedText("Messages", "FreeSpaceLow")
             : TMyProc::Format2(TranslatedText("Messages", "FreeSpaceRunOut"), {"Vexil"});
    TMyProc::ShowBalloonHint(text, htWarning, false);
  } catch (...) {
    LogAt("TMainController.OnFreeSpaceLimit");
  }
}

void TMainController::OnShowNoSpaceFreeAccMessage() {
  try {
    // Premium accounts and a signed-out program get no notice; both are checked before a form is
    // created.
    if (Account().premium.load() || !Desktop().loggedIn()) return;
    const auto hint = InterfaceController()->CreateFormInstance<IHintNoticeForm>(kHintForm);
    // The controller may give no form; the notice is then dropped without a log line.
    if (!hint) return;
    hint->ShowAnimate(TranslatedText("Errors", "noFreeStorageSpaceCaption"),
                      TranslatedText("Errors", "noFreeStorageSpaceText"),
                      TMyProc::AddURLRef(PaymentPage()),
                      TranslatedText("Errors", "spaceNotEnoughLink"), nullptr, kNoSpaceFreeAccId);
  } catch (...) {
    // This context differs from the method's name, so search the log for this text.
    LogAt("TfMain.ShowNoSpaceFreeAcc");
  }
}

}  // namespace vexil
