#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup/InstallerCallbacks.h"
#include "setup/PTranslation.h"

// The uninstaller: the setup framework without a payload. It stops the
// running client, walks the uninstall list in full, removes the product's
// menu folder, the user's data folder and the product's keys, reports the
// uninstallation, opens the survey page and removes itself. An ordinary
// user's start runs the program again through pkexec with "/admin" and
// waits; the elevated instance does the work for the user who started it
// (PKEXEC_UID), and the first instance opens the survey page as that user
// (a browser never runs as root). Main thread.
namespace vexil::setup {

// The language the installation recorded (HKLM "Install_Lang_Key"), English
// when missing or unknown.
TLang GetInstalledLang();
// "<site>/desktop_stats.jsp?install=false&build=Sync100&tb=<tb>&langdesk=<key>&"
// and "guid=<guid>" when HKLM Software\Vexil "guid" still exists (read only).
std::string UninstallPingUrl(const std::string& langKey, const std::string& tb);
void SendUninstallPing(const std::string& langKey, const std::string& tb);
// The survey page.
std::string SurveyUrl();
// Removes the program's own file (tried up to 10 times, 500 ms apart on the
// program clock), then its folder when that is empty and is the
// installation folder (or the previous one): a copy started from elsewhere
// leaves its folder alone.
void SelfDelete(const std::string& ownExecutable);

class TUninstallerCallbacks : public ISetupCallbacks {
 public:
  TUninstallerCallbacks(std::function<WindowHandle()> wizardWindow, std::function<void()> quit,
                        std::string ownExecutable);

  bool BeforePage(ISetupPage* page, TInstallPage type, bool forward) override;
  bool AfterPage(ISetupPage* page, TInstallPage type, bool forward) override;
  bool Finish(const TRunResult& run, int flag, bool& reboot) override;
  bool Cancel() override { return true; }

 private:
  std::function<WindowHandle()> FWizardWindow;
  std::function<void()> FQuit;
  std::string FOwnExecutable;
};

struct TUninstallProgram {
  // The wizard made, shown and run; true when the uninstallation completed.
  std::function<bool()> runWizard;
  // pkexec and its exit; -1 when it could not be started (see SetupStartup.h).
  std::function<int(const std::vector<std::string>& argv)> runElevated;
};

// The program block; the exit code (0: removed).
int RunUninstaller(const std::vector<std::string>& args, const std::string& ownExecutable,
                   const TUninstallProgram& program);

}  // namespace vexil::setup
