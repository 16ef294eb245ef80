#pragma once

#include <functional>
#include <string>

#include "setup/InstallThreads.h"
#include "setup/SetupWizard.h"

// The installer's page callbacks: close the running client before anything
// is touched, preset and take over the install folder, warn of a missing
// desktop opener and start the install thread when the progress page
// shows, and at the end ping and start the installed client with switches
// that say what just happened. On the main thread.
namespace vexil::setup {

// The location page as the callbacks reach it: its folder field.
class ILocationPage : public ISetupPage {
 public:
  virtual std::string Folder() const = 0;
  virtual void SetFolder(const std::string& folder) = 0;
};

// The progress page: its hooks, its bar and list, and the hidden download part.
class IProgressPageForm : public ISetupPage, public IProgressPage {
 public:
  virtual void HideDownload() = 0;
};

class TInstallerCallbacks : public ISetupCallbacks {
 public:
  // `wizardWindow`: the handle the worker reports to; `quit`: ends the
  // installer at once (the user gave up on a running client).
  TInstallerCallbacks(std::function<WindowHandle()> wizardWindow, std::function<void()> quit);

  bool BeforePage(ISetupPage* page, TInstallPage type, bool forward) override;
  bool AfterPage(ISetupPage* page, TInstallPage type, bool forward) override;
  bool Finish(const TRunResult& run, int flag, bool& reboot) override;
  bool Cancel() override { return true; }

 private:
  std::function<WindowHandle()> FWizardWindow;
  std::function<void()> FQuit;
};

// Closes the user's running client; while it will not close, asks whether
// to try again (Yes, "Retry") or to give up (false).
bool CloseClientOrAsk(const std::string& caption);

}  // namespace vexil::setup
