// The preferences of the main window: the options loaded into its controls,
// each change enabling Apply, the entries checked and taken over on OK and
// Apply, and the language switched at once.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "foundation/AppRegistry.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/LanguageOptions.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"

namespace vexil {
namespace {

constexpr int kMinSpeedKB = 5;
constexpr int kMaxSpeedKB = 32767;
// The page indexes go to SetActivePage, so a refused entry's page is up front before its hint is
// shown.
constexpr int kBandwidthPage = 2;
constexpr int kProxyPage = 3;
// The registry flag of the first-screenshot notice, under the account's key.
constexpr const char* kFirstScreenshotFlag = "FirstScreenshotMsgView";

// The trimmed text as a whole number of 32 bits: decimal digits only, so a
// sign, a blank or a letter inside makes it no number.
std::optional<int> WholeNumber(const std::string& text) {
  const std::string digits = Trimmed(text);
  // The test comes before from_chars because that call would accept a leading minus: "-5" is
  // refused here, and so are "+5" and "1 000". Blanks around the number are already trimmed off.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  int value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // Digits alone can still be too large: "2147483648" is one above the largest 32-bit int, so
  // from_chars reports an error and the text counts as no number.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Why a speed edit's text is refused; empty when it is a whole number of
// kilobytes per second that its up-down allows.
std::string SpeedError(const std::string& text) {
  const std::optional<int> speed = WholeNumber(text);
  if (!speed) return TranslatedText("Errors", "Integer");
  // Both ends are allowed: 5 and 32767 pass, 4 and 32768 are refused with a text that names the
  // range.
  if (*speed < kMinSpeedKB || *speed > kMaxSpeedKB) {
    return TranslatedText("Infos", "enterIntegerBetween1") + " " + std::to_string(kMinSpeedKB) +
           " " + TranslatedText("Infos", "enterIntegerBetween2") + " " +
           std::to_string(kMaxSpeedKB);
  }
  return "";
}

// A speed limit as its edit shows it: kilobytes per second, rounded.
std::string SpeedText(int bytesPerSecond) {
  // Dividing by 1024.0 keeps the fraction for lround: 1536 bytes give 1.5 and show as 2, where an
  // integer division would show 1.
  return std::to_string(std::lround(bytesPerSecond / 1024.0));
}

// A checked limit's edit must hold an allowed speed; a refused one is shown
// on the Bandwidth page.
bool CheckSpeed(IMainForm& form, bool limited, const std::string& text, TMainFormControl edit) {
  // The text of an unchecked limit is not looked at, since TakeSpeed does not read it either; a
  // leftover bad entry cannot hold up OK.
  if (!limited) return true;
  const std::string error = SpeedError(text);
  if (error.empty()) return true;
  form.SetActivePage(kBandwidthPage);
  form.ShowErrorHint(error, edit);
  return false;
}

// A limit taken over: the speed only while the limit is on, so unchecking
// keeps the stored one for the next time.
template <class T>
void TakeSpeed(T& options, bool limited, const std::string& text) {
  options.ToLimitSpeed = limited;
  // value() throws when the text is no number, so CheckSpeed must have passed the same text first.
  // Its upper bound also keeps the product within an int: 32767 * 1024 = 33553408.
  if (limited) options.MaxSpeed = WholeNumber(text).value() * 1024;
}

// Without an account the answer is false, and Account() is not called.
bool AccountIsPremium() {
  return gAccount.Get() && Account().premium.load();
}

}  // namespace

void TMainController::SetOptions() {
  try {
    IMainForm& form = Form();
    const TUserOptions& options = UserOptions();
    form.SetShowBalloonHintState(options.General.ShowBalloonHint);
    form.SetRunOnWinStartupState(options.General.RunOnWinStartup);
    form.SetOpenFolderOnStartupVisible(true);
    form.SetOpenFolderOnStartupChecked(options.General.OpenFolderOnStartup);
    form.SetHandleScreenshotsVisible(true);
    form.SetHandleScreenshotsState(options.General.HandleScreenshots);
    form.SetUseProxyChecked(options.Proxy.UseProxy);
    // Brings the proxy edits' enabled state in line with the box just set. On a first showing the
    // Authenticate box is not loaded yet, so the credentials are settled again further down.
    OnUseProxyClick();
    // Once the server edit holds a text, later showings keep the edits.
    if (form.GetProxyServerValue().empty()) {
      form.SetProxyServerValue(options.Proxy.Server);
      form.SetProxyPortValue(std::to_string(options.Proxy.Port));
      form.SetAuthenticateChecked(options.Proxy.Authenticate);
      form.SetProxyUserValue(options.Proxy.User);
      form.SetProxyPasswordValue(options.Proxy.Password);
      // The credentials follow the box that was just set.
      form.EnableProxyCredentials(form.GetUseProxyChecked() && form.GetAuthenticateChecked());
    }
    form.SetUploadLimitState(options.Upload.ToLimitSpeed);
    form.SetUploadLimitValue(SpeedText(options.Upload.MaxSpeed));
    form.EnableUploadLimit(options.Upload.ToLimitSpeed);
    form.SetDToLimitSpeedChecked(options.Download.ToLimitSpeed);
    form.SetDownloadLimitValue(SpeedText(options.Download.MaxSpeed));
    form.EnableDownloadLimit(options.Download.ToLimitSpeed);
    // This has to stay last: OnUseProxyClick above enables Apply by way of OnAnyChange, and
    // loading the stored options is not a change to apply.
    form.SetApplyEnabled(false);
  } catch (...) {
    LogAt("TfMain.SetOptions");
  }
}

void TMainController::UpdateSSLProperties() {
  try {
    // A stored UseSSL shows as on only for a premium account; the option itself is left as it is
    // here.
    Form().SetUseSSLState(AccountIsPremium() && UserOptions().General.UseSSL);
  } catch (...) {
    LogAt("TMainController.UpdateSSLProperties");
  }
}

void TMainController::OnAnyChange() {
  try {
    Form().SetApplyEnabled(true);
  } catch (...) {
    LogAt("TMainController.OnAnyChange");
  }
}

// proxyChanged tells SetChanges to take the proxy entries over; without it they are passed by.
// OnApplyClick clears it after saving.
void TMainController::OnProxyChange() {
  OnAnyChange();
  proxyChanged = true;
}

void TMainController::OnUseProxyClick() {
  OnProxyChange();
  try {
    IMainForm& form = Form();
    const bool useProxy = form.GetUseProxyChecked();
    form.EnableProxyServerPort(useProxy);
    if (useProxy) {
      // With the proxy on, the Authenticate box decides about the credentials; with it off they
      // are disabled whatever that box says.
      OnAuthenticateClick();
    } else {
      form.EnableProxyCredentials(false);
    }
  } catch (...) {
    LogAt("TMainController.OnUseProxyClick");
  }
}

void TMainController::OnAuthenticateClick() {
  OnProxyChange();
  try {
    IMainForm& form = Form();
    form.EnableProxyCredentials(form.GetAuthenticateChecked());
  } catch (...) {
    LogAt("TMainController.OnAuthenticateClick");
  }
}

// Without a premium account the box is explained and switched back off. Apply is enabled in either
// case, as OnAnyChange runs after the try block.
void TMainController::OnUseSSLClick() {
  try {
    IMainForm& form = Form();
    if (form.GetUseSSLChecked() && !AccountIsPremium()) {
      TMyProc::MessageBox(TranslatedText("Common", "onlyPremiumUsers"), kProductName, mtInformation,
                          {mbOK});
      form.SetUseSSLState(false);
    }
  } catch (...) {
    LogAt("TMainController.OnUseSSLClick");
  }
  OnAnyChange();
}

void TMainController::OnUToLimitSpeedClick() {
  OnAnyChange();
  try {
    IMainForm& form = Form();
    form.EnableUploadLimit(form.GetUToLimitSpeedChecked());
  } catch (...) {
    LogAt("TMainController.OnUToLimitSpeedClick");
  }
}

void TMainController::OnDToLimitSpeedClick() {
  OnAnyChange();
  try {
    IMainForm& form = Form();
    form.EnableDownloadLimit(form.GetDToLimitSpeedChecked());
  } catch (...) {
    LogAt("TMainController.OnDToLimitSpeedClick");
  }
}

// Every open window hears of the new language and shows its texts; the
// options keep the choice only when they are saved.
void TMainController::OnLanguageChange(TLanguage* ALanguage) {
  OnAnyChange();
  try {
    UserOptions().Language->SetLanguage(ALanguage, false);
  } catch (...) {
    LogAt("TMainController.OnLanguageChange");
  }
}

// Checks the entries before SetChanges reads them, and stops at the first refused one with its
// page and hint shown. Two incomplete entries are corrected instead of refused: a proxy without a
// server is switched off, and so is authentication without a user name. An exception counts as a
// refusal.
bool TMainController::CheckChanges() {
  try {
    IMainForm& form = Form();
    if (form.GetUseProxyChecked() && Trimmed(form.GetProxyServerValue()).empty()) {
      form.SetUseProxyChecked(false);
      // The handler is run so that the edits are disabled along with the box.
      OnUseProxyClick();
    }
    // The box is read again because the step above may have cleared it; the port of an unused
    // proxy is not checked.
    if (form.GetUseProxyChecked()) {
      if (!WholeNumber(form.GetProxyPortValue())) {
        form.SetActivePage(kProxyPage);
        form.ShowErrorHint(TranslatedText("Errors", "Integer"), form.GetProxyPortEdit());
        return false;
      }
      if (form.GetAuthenticateChecked() && Trimmed(form.GetProxyUserValue()).empty()) {
        form.SetAuthenticateChecked(false);
        OnAuthenticateClick();
      }
    }
    // The && stops at a refused upload speed, so only one hint is shown at a time.
    return CheckSpeed(form, form.GetUToLimitSpeedChecked(), form.GetUploadLimitValue(),
                      form.GetUMaxSpeedEdit()) &&
           CheckSpeed(form, form.GetDToLimitSpeedChecked(), form.GetDownloadLimitValue(),
                      form.GetDMaxSpeedEdit());
  } catch (...) {
    LogAt("TMainController.CheckChanges");
    return false;
  }
}

// Copies the controls into the options in memory; writing them out is left to the callers' Save.
// CheckChanges must have returned true first, because the port and the speeds are taken with
// value(), which throws on a bad text.
bool TMainController::SetChanges() {
  try {
    IMainForm& form = Form();
    TUserOptions& options = UserOptions();
    TGeneralOptions& general = options.General;
    const auto registry = Desktop().Registry;
    general.ShowBalloonHint = form.GetShowBalloonHintState();
    const bool runAtLogin = form.GetRunOnWinStartupState();
    // The autorun entry is touched only when the choice differs from the stored one.
    if (runAtLogin != general.RunOnWinStartup) {
      if (registry) registry->SetAutorun(runAtLogin);
      general.RunOnWinStartup = runAtLogin;
    }
    general.UseSSL = AccountIsPremium() && form.GetUseSSLChecked();
    const bool screenshots = form.GetHandleScreenshotsState();
    // The first-screenshot notice shows again once the option is back on.
    if (general.HandleScreenshots && !screenshots && registry) {
      registry->SetUserFlag(kFirstScreenshotFlag, false);
    }
    general.HandleScreenshots = screenshots;
    general.OpenFolderOnStartup = form.GetOpenFolderOnStartupState();
    if (proxyChanged) {
      if (form.GetUseProxyChecked()) {
        // Starts from a fresh object, so no stored user or password is carried along when
        // authentication is off.
        TProxyOptions proxy;
        proxy.UseProxy = true;
        proxy.Server = Trimmed(form.GetProxyServerValue());
        proxy.Port = WholeNumber(form.GetProxyPortValue()).value();
        proxy.Authenticate = form.GetAuthenticateChecked();
        if (proxy.Authenticate) {
          proxy.User = Trimmed(form.GetProxyUserValue());
          proxy.Password = Trimmed(form.GetProxyPasswordValue());
        }
        // A proxy in use is handed over for checking and not written to the options here, whereas
        // switching it off takes effect at once, cancels the checking and keeps the stored server
        // and port.
        CheckProxyOptions(proxy);
      } else {
        options.Proxy.UseProxy = false;
        CancelCheckingProxyOptions();
      }
    }
    TakeSpeed(options.Upload, form.GetUToLimitSpeedChecked(), form.GetUploadLimitValue());
    TakeSpeed(options.Download, form.GetDToLimitSpeedChecked(), form.GetDownloadLimitValue());
    // The indexes mirror SetActionForDeleteOnServer: 0 asks, 1 is yes, 2 restores. Any other index
    // leaves the stored choice unchanged.
    switch (form.GetDeleteActionIndex()) {
      case 0:
        options.Sync.DeleteOnLocal = TSyncDeleteLocal::sdlAsk;
        break;
      case 1:
        options.Sync.DeleteOnLocal = TSyncDeleteLocal::sdlYes;
        break;
      case 2:
        options.Sync.DeleteOnLocal = TSyncDeleteLocal::sdlRestore;
        break;
      default:
        break;
    }
    return true;
  } catch (...) {
    LogAt("TMainController.SetChanges");
    return false;
  }
}

void TMainController::OnOkClick() {
  try {
    // A refused entry or a failed takeover leaves the window open with nothing saved, so the user
    // can correct it.
    if (!CheckChanges() || !SetChanges()) return;
    PrevLang = nullptr;
    UserOptions().Save();
    Form().Close();
  } catch (...) {
    LogAt("TfMain.bOkClick");
  }
}

// Takes the same steps as OK but keeps the window open, so the proxy mark and the Apply button are
// reset for the next change.
void TMainController::OnApplyClick() {
  try {
    if (!CheckChanges() || !SetChanges()) return;
    PrevLang = nullptr;
    UserOptions().Save();
    proxyChanged = false;
    Form().SetApplyEnabled(false);
  } catch (...) {
    LogAt("TfMain.bApplyClick");
  }
}

void TMainController::OnCancelClick() {
  try {
    // SetOptions does not load the delete choice, so Cancel puts its control back to the stored
    // option here.
    SetActionForDeleteOnServer();
    Form().Close();
  } catch (...) {
    LogAt("TfMain.bCancelClick");
  }
}

void TMainController::SetActionForDeleteOnServer(TSyncDeleteLocal Action) {
  try {
    // Index 2 stands for sdlRestore and also catches any value that is neither of the two tested
    // below.
    int index = 2;
    if (Action == TSyncDeleteLocal::sdlAsk) index = 0;
    if (Action == TSyncDeleteLocal::sdlYes) index = 1;
    Form().SetDeleteActionIndex(index);
  } catch (...) {
    LogAt("TMainController.SetActionForDeleteOnServer");
  }
}

void TMainController::SetActionForDeleteOnServer() {
  try {
    SetActionForDeleteOnServer(UserOptions().Sync.DeleteOnLocal);
  } catch (...) {
    LogAt("TMainController.SetActionForDeleteOnServer");
  }
}

}  // namespace vexil
