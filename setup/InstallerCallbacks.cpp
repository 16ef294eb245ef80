/*
 * Ties the wizard's page changes to the installation. Before the welcome page the running client
 * is closed, the location page exchanges its folder with Folders(), and the progress page starts
 * the install thread, which reports to the wizard window while the main thread goes on. Once the
 * run has ended, Finish turns its result into an error message or into a ping and a client start.
 * Page kinds without a case here, and null pages, are answered with false.
 */
#include "setup/InstallerCallbacks.h"

#include "setup/ActionBuilders.h"
#include "setup/ClientStart.h"
#include "setup/DesktopOpenerCheck.h"
#include "setup/InstallActions.h"
#include "setup/PTranslation.h"
#include "setup/SetupMessageBox.h"
#include "setup/SetupPaths.h"
#include "setup/SetupProcesses.h"
#include "setup/UsagePing.h"

namespace vexil::setup {

bool CloseClientOrAsk(const std::string& caption) {
  // Each Yes closes the client again, so nothing is overwritten under it.
  while (!CloseRunningApp("TfMain", "Vexil.exe")) {
    const TPTranslation& texts = Texts();
    const int answer = ShowMessageDialog(
        caption, texts.DialogMessages.ConfirmTerminate, mtConfirmation, {mbYes, mbCancel}, mbYes, 0,
        75, texts.Common.OK, texts.Common.Cancel, texts.Common.Retry, texts.Common.NO, false, true,
        3, true, false, "1", "Don't ask", true);
    // An answer other than 6, the dialog's Yes, counts as giving up, so closing the dialog some
    // other way never loops again.
    if (answer != 6) return false;
  }
  return true;
}

TInstallerCallbacks::TInstallerCallbacks(std::function<WindowHandle()> wizardWindow,
                                         std::function<void()> quit)
    : FWizardWindow(std::move(wizardWindow)), FQuit(std::move(quit)) {}

bool TInstallerCallbacks::BeforePage(ISetupPage* page, TInstallPage type, bool forward) {
  if (!page) return false;
  switch (type) {
    case TInstallPage::ipWelcome: {
      // The page's hook runs first, but its answer counts only once the client is closed.
      const bool result = page->OnBeforePage(type, forward);
      if (!CloseClientOrAsk(kProgName)) {
        if (FQuit) FQuit();
        return false;
      }
      return result;
    }
    case TInstallPage::ipLocation: {
      auto* location = dynamic_cast<ILocationPage*>(page);
      // Only an empty field is preset, so a folder already entered survives a return to this page;
      // a previous installation's folder wins over the default.
      if (location && location->Folder().empty()) {
        location->SetFolder(!Folders().prevInstallDir.empty() ? Folders().prevInstallDir
                                                              : Folders().installDir);
      }
      return page->OnBeforePage(type, forward);
    }
    case TInstallPage::ipProgress: {
      const bool result = page->OnBeforePage(type, forward);
      if (auto* progress = dynamic_cast<IProgressPageForm*>(page)) {
        // Said before the run, the one place an installation and an update
        // both pass; the user reads it and the run goes on.
        CheckDesktopOpener(kProgName);
        progress->HideDownload();
        // Range and start are set before the thread exists; set later, they could overwrite
        // progress it had already reported.
        progress->SetInstallMax(InstallActionList().Count());
        progress->SetInstallPosition(0);
        bool ignored = false;
        // The last false makes the run asynchronous: the call returns at once, so `ignored` tells
        // nothing about the outcome, which Finish receives later.
        RunInstallThread(false, progress, FWizardWindow ? FWizardWindow() : 0, ignored, nullptr,
                         false, false);
      }
      return result;
    }
    default:
      return false;
  }
}

bool TInstallerCallbacks::AfterPage(ISetupPage* page, TInstallPage type, bool forward) {
  if (!page) return false;
  switch (type) {
    case TInstallPage::ipWelcome:
    case TInstallPage::ipProgress:
      return page->OnAfterPage(type, forward);
    case TInstallPage::ipLocation: {
      auto* location = dynamic_cast<ILocationPage*>(page);
      // An empty field leaves the earlier installDir in place.
      if (location && !location->Folder().empty())
        Folders().installDir = WithDelimiter(location->Folder());
      return page->OnAfterPage(type, forward);
    }
    default:
      return false;
  }
}

bool TInstallerCallbacks::Finish(const TRunResult& run, int, bool&) {
  try {
    const TPTranslation& texts = Texts();
    // A failed run is said so: no ping, no client start, no command left.
    if (!run.ok) {
      const std::string step = InstallFailure();
      // The step is added under the general text, unless it is empty or is that same text, which
      // would then appear twice.
      ShowErrorMessage(texts.DialogMessages.ErrorTitle,
                       step.empty() || step == texts.DialogMessages.ErrorWithProcess
                           ? texts.DialogMessages.ErrorWithProcess
                           : texts.DialogMessages.ErrorWithProcess + "\n\n" + step);
      return false;
    }
    SendUsagePing(LangKeys[static_cast<std::size_t>(texts.Lang())], "",
                  !Folders().prevInstallDir.empty());
    StartClient(run.wasUpdate, run.noRestart);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vexil::setup
