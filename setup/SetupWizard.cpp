/*
 * Moves a wizard through its pages by way of two interfaces: the form holds the pages and buttons,
 * and the callbacks decide and act when a page is left or entered and when the wizard finishes or
 * is cancelled. Create sets the texts and buttons, so it comes before Show, which opens the first
 * page; later moves go through ChangePage to ShowPage. The result flags arrive in a window
 * message, which has to come before the page change that hands them to Finish.
 */
#include "setup/SetupWizard.h"

#include "setup/ClientStart.h"
#include "setup/InstallThreads.h"
#include "setup/SetupMessageBox.h"
#include "setup/SetupPages.h"
#include "setup/SetupPaths.h"
#include "setup/SetupRegistry.h"

namespace vexil::setup {

TSetupWizard::TSetupWizard(ISetupWizardForm& form, ISetupCallbacks& callbacks, bool installer)
    : FForm(form), FCallbacks(callbacks), FInstaller(installer) {}

bool TSetupWizard::Create(const std::function<bool(TLang&)>& selectLanguage, TLang lang) {
  FRebootWin = false;
  FAllowClosing = false;
  FForm.SetCaption(kProgName);
  // The selection gets `lang` by reference, so its choice is what the texts, the registry value
  // and the options below use. A refusal returns before these are set.
  if (selectLanguage && !selectLanguage(lang)) return false;
  SetTranslation(CreateTranslation(lang));
  if (FInstaller)
    RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "Install_Lang_Key",
                   LangKeys[static_cast<std::size_t>(lang)]);
  SetLanguageOptions(true, lang, false);
  const TPTranslation& texts = Texts();
  FForm.SetButtonCaptions(
      "< " + texts.ButtonCaptions.Prev, texts.ButtonCaptions.Next + " >",
      FInstaller ? texts.ButtonCaptions.Install : texts.ButtonCaptions.Uninstall,
      texts.ButtonCaptions.Finish, texts.Common.Cancel);
  TWizardButtons buttons = FForm.Buttons();
  buttons.shown = TWizardMainButton::Next;
  FForm.SetButtons(buttons);
  return true;
}

void TSetupWizard::Show() {
  ShowPage(GetInstallPage(0), true);
}

void TSetupWizard::SetButtonsFor(TInstallPage type) {
  int index = 0;
  // A type that is not among the pages leaves the buttons as they are.
  if (!FindPageIndex(type, 0, index)) return;
  TWizardButtons buttons = FForm.Buttons();
  const bool last = index == GetLastPageIndex();
  const bool progress = type == TInstallPage::ipProgress;
  buttons.prevVisible = index != 0;
  buttons.cancelEnabled = buttons.prevEnabled = !progress && !last;
  buttons.mainEnabled = !progress;
  TInstallPage next{};
  // The main button reads Install on the page just before the progress page, and stays so,
  // disabled, on the progress page itself.
  const bool beforeProgress =
      GetNeighbourPage(type, true, next) && next == TInstallPage::ipProgress;
  if (last) {
    buttons.shown = TWizardMainButton::Finish;
  } else if (!progress && !beforeProgress) {
    buttons.shown = TWizardMainButton::Next;
  } else {
    buttons.shown = TWizardMainButton::Install;
  }
  FForm.SetButtons(buttons);
}

bool TSetupWizard::ShowPage(TInstallPage type, bool forward) {
  // The destructor lowers the count on every way out of ShowPage, early returns and exceptions
  // included.
  struct TChanging {
    int& count;
    explicit TChanging(int& c) : count(c) { ++count; }
    ~TChanging() { --count; }
  } changing(FPageChanges);
  try {
    ISetupPage* next = FForm.Page(type);
    const bool found = next != nullptr;
    if (!next) return false;
    // Leaving the current page (none when the first page is shown).
    const bool first = type == TInstallPage::ipWelcome && forward && !FCurrentPage;
    // AfterPage can hold the wizard on its page: at this point neither the buttons nor the current
    // page have been changed.
    if (!first && !FCallbacks.AfterPage(FCurrentPage, FCurrentPageIT, forward)) return false;
    // An update goes past the location page, into the previous folder.
    if (FInstaller && type == TInstallPage::ipLocation && !Folders().prevInstallDir.empty()) {
      Folders().installDir = Folders().prevInstallDir;
      TInstallPage after{};
      if (GetNeighbourPage(TInstallPage::ipLocation, true, after)) {
        type = after;
        next = FForm.Page(type);
        if (!next) return false;
      }
    }
    SetButtonsFor(type);
    const bool ok = FCallbacks.BeforePage(next, type, forward);
    // Recorded even when BeforePage turned the page down: ChangePage looks for the neighbour from
    // FCurrentPageIT, so moving on past this page needs it as the current one.
    FCurrentPageIT = type;
    FCurrentPage = next;
    if (ok) {
      FForm.ActivatePage(type);
    } else if (forward) {
      NextClick();
    } else {
      PrevClick();
    }
    return found;
  } catch (...) {
    return false;
  }
}

bool TSetupWizard::ChangePage(bool forward, int flag) {
  TInstallPage neighbour{};
  if (GetNeighbourPage(FCurrentPageIT, forward, neighbour)) return ShowPage(neighbour, forward);
  // Without a neighbour the wizard ends only from its last page; going back from the first of
  // several pages just gives false.
  if (FCurrentPageIT != GetLastPage()) return false;
  bool result = false;
  try {
    if (FCallbacks.AfterPage(FCurrentPage, FCurrentPageIT, true)) {
      result = FCallbacks.Finish({FResultOk, FNoRestart, FWasUpdate}, flag, FRebootWin);
    }
  } catch (...) {
  }
  // Set before CloseForm, so that a CloseQuery during the closing passes without its question. The
  // form closes even when AfterPage refuses or a callback throws; the result is then false.
  FAllowClosing = true;
  FForm.CloseForm();
  return result;
}

bool TSetupWizard::CloseQuery() {
  if (FAllowClosing) return true;
  if (FCurrentPageIT == TInstallPage::ipProgress) return false;
  try {
    const TPTranslation& texts = Texts();
    const int answer = ShowMessageDialog(
        kProgName,
        FInstaller ? texts.DialogMessages.ConfirmCancel : texts.DialogMessages.ConfirmCancelUN,
        mtConfirmation, {mbYes, mbNo}, mbYes, 0, 75, texts.Common.OK, texts.Common.Cancel,
        texts.Common.Yes, texts.Common.NO, false, true, 3, true, false, "1", "Don't ask", true);
    if (answer != 6) return false;
    FCallbacks.Cancel();
    return true;
  } catch (...) {
    // If the question cannot be shown, the window may close, rather than stay open with no way
    // out.
    return true;
  }
}

bool TSetupWizard::HandleMessage(std::uint32_t msg, WParam wParam, LParam lParam) {
  if (msg == WM_SETUP_SETRESULT) {
    FResultOk = wParam != 0;
    // lParam carries two flags, one in each 16-bit half: 0x10000 sets only FWasUpdate, 0x10001
    // sets FNoRestart as well.
    FNoRestart = (lParam & 0xFFFF) != 0;
    FWasUpdate = ((lParam >> 16) & 0xFFFF) != 0;
    return true;
  }
  if (msg == WM_SETUP_CHANGEPAGE) {
    ChangePage(wParam != 0, static_cast<int>(lParam));
    return true;
  }
  return false;
}

}  // namespace vexil::setup
