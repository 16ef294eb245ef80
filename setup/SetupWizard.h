#pragma once

#include <functional>
#include <string>

#include "platform/MessageBus.h"
#include "setup/PTranslation.h"
#include "setup/PTypes.h"

// The setup wizard's logic: it shows the pages of the page sequence one at
// a time, keeps the buttons consistent, asks for the language when it is
// made, and closes itself once the last page has been completed. What a
// page means for the run (checks, the worker, the finish step) belongs to
// the program's callbacks; the wizard only sequences pages. It reaches its
// window through ISetupWizardForm and runs on the main thread; the worker
// reaches it only by 0x0592 (the result flags) and 0x0591 (change page).
namespace vexil::setup {

// A page form with its two hooks.
class ISetupPage {
 public:
  virtual ~ISetupPage() = default;
  virtual bool OnBeforePage(TInstallPage type, bool forward) = 0;
  virtual bool OnAfterPage(TInstallPage type, bool forward) = 0;
};

// The three buttons that share one place.
enum class TWizardMainButton { Next, Install, Finish };

struct TWizardButtons {
  bool prevVisible = false;
  bool prevEnabled = true;
  bool cancelEnabled = true;
  bool mainEnabled = true;  // Next, Install and Finish alike
  TWizardMainButton shown = TWizardMainButton::Next;
  bool operator==(const TWizardButtons&) const = default;
};

class ISetupWizardForm {
 public:
  virtual ~ISetupWizardForm() = default;
  // The page form of a page type; null for the types without one.
  virtual ISetupPage* Page(TInstallPage type) = 0;
  // Makes the page's sheet the visible one; false when that failed.
  virtual bool ActivatePage(TInstallPage type) = 0;
  virtual void SetButtons(const TWizardButtons& buttons) = 0;
  virtual TWizardButtons Buttons() const = 0;
  // Closes the window (its close query runs).
  virtual void CloseForm() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // The button captions of the translation.
  virtual void SetButtonCaptions(const std::string& prev, const std::string& next,
                                 const std::string& install, const std::string& finish,
                                 const std::string& cancel) = 0;
};

// What the run's worker reported by 0x0592 (before it: OK, restart, no update).
struct TRunResult {
  bool ok = true;
  bool noRestart = false;
  bool wasUpdate = false;
};

// The program's part of the wizard (installer or uninstaller).
class ISetupCallbacks {
 public:
  virtual ~ISetupCallbacks() = default;
  virtual bool BeforePage(ISetupPage* page, TInstallPage type, bool forward) = 0;
  virtual bool AfterPage(ISetupPage* page, TInstallPage type, bool forward) = 0;
  // The finish step after the last page: the run's result, its result flag
  // (0x0591's LParam) and the reboot flag it may set.
  virtual bool Finish(const TRunResult& run, int flag, bool& reboot) = 0;
  virtual bool Cancel() = 0;
};

class TSetupWizard {
 public:
  // `installer`: the update skips the location page, the cancel question
  // is the installer's.
  TSetupWizard(ISetupWizardForm& form, ISetupCallbacks& callbacks, bool installer);
  TSetupWizard(const TSetupWizard&) = delete;
  TSetupWizard& operator=(const TSetupWizard&) = delete;

  // Creation with the language question: false (nothing written, the window
  // never shows) when it is cancelled. The uninstaller passes its installed
  // language and no question.
  bool Create(const std::function<bool(TLang&)>& selectLanguage, TLang lang);
  // The first page.
  void Show();
  bool ShowPage(TInstallPage type, bool forward);
  bool ChangePage(bool forward, int flag);
  void NextClick() { ChangePage(true, -1); }
  void PrevClick() { ChangePage(false, -1); }
  // The close query: true when the window may close.
  bool CloseQuery();
  // 0x0591 and 0x0592; other messages are not the wizard's.
  bool HandleMessage(std::uint32_t msg, WParam wParam, LParam lParam);

  // True while a page is being left or entered: a worker's 0x0591 that
  // arrives then (a synchronous run keeps the loop turning inside the
  // progress page's callback) waits until the page is current.
  bool InPageChange() const { return FPageChanges > 0; }
  TInstallPage CurrentPageIT() const { return FCurrentPageIT; }
  ISetupPage* CurrentPage() const { return FCurrentPage; }
  bool AllowClosing() const { return FAllowClosing; }
  bool ResultOk() const { return FResultOk; }
  bool NoRestart() const { return FNoRestart; }
  bool WasUpdate() const { return FWasUpdate; }
  bool RebootWin() const { return FRebootWin; }

 private:
  void SetButtonsFor(TInstallPage type);

  ISetupWizardForm& FForm;
  ISetupCallbacks& FCallbacks;
  bool FInstaller;
  TInstallPage FCurrentPageIT = TInstallPage::ipWelcome;
  ISetupPage* FCurrentPage = nullptr;
  bool FAllowClosing = false;
  bool FRebootWin = false;
  bool FResultOk = true;
  bool FNoRestart = false;
  bool FWasUpdate = false;
  int FPageChanges = 0;
};

}  // namespace vexil::setup
