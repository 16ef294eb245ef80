/*
 * Runs an uninstall from the command line through to the program deleting its own executable.
 * RunUninstaller parses the switches; without administrator rights it starts itself again through
 * pkexec and waits, otherwise it takes the setup lock and hands over to the wizard. The wizard's
 * pages come back through TUninstallerCallbacks, which closes the client at the welcome page,
 * starts the removal at the progress page and sends the ping at the end. The two processes share
 * the work: the elevated one removes, the first one opens the survey page.
 */
#include "uninstall/UninstallProgram.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/Clock.h"
#include "setup/ActionBuilders.h"
#include "setup/ClientStart.h"
#include "setup/InstallScript.h"
#include "setup/InstallThreads.h"
#include "setup/SetupCommandLine.h"
#include "setup/SetupExit.h"
#include "setup/SetupFiles.h"
#include "setup/SetupLeftovers.h"
#include "setup/SetupLock.h"
#include "setup/SetupPaths.h"
#include "setup/SetupProcesses.h"
#include "setup/SetupPrograms.h"
#include "setup/SetupRegistry.h"
#include "setup/SetupStartup.h"
#include "setup/UsagePing.h"

namespace vexil::setup {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoRightsApplication =
    "You have no administrator rights to launch the application!";
// With the 500 ms sleep after each failed try, a file that cannot be deleted holds the run for
// about 5 seconds.
constexpr int kSelfDeleteTries = 10;

// Works byte by byte, so a space becomes "%20" and a UTF-8 "é" becomes "%C3%A9". The loop variable
// must stay unsigned: a negative char would be invalid for isalnum and would index outside kHex.
std::string Encoded(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '{' || c == '}') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

TLang GetInstalledLang() {
  const std::string key = RegReadString(kHkeyLocalMachine, "Software\\Vexil", "Install_Lang_Key");
  return key.empty() ? TLang::lEnglish : GetLangByKey(key);
}

std::string UninstallPingUrl(const std::string& langKey, const std::string& tb) {
  std::string url = StatsSite() + "/desktop_stats.jsp";
  if (url.back() != '?') url += "?";
  url += "install=false&build=" + std::string(kBuildPrefix) + "100" + "&tb=" + Encoded(tb) +
         "&langdesk=" + Encoded(langKey) + "&";
  // The guid is added only when the value exists; without it the address simply ends in "&".
  const TSetupHive hive = OpenSetupHive(kHkeyLocalMachine, RegAccess::ReadOnly);
  if (hive && hive->ValueExists("Software\\Vexil", "guid")) {
    url += "guid=" + Encoded(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "guid"));
  }
  return url;
}

void SendUninstallPing(const std::string& langKey, const std::string& tb) {
  DownloadString(UninstallPingUrl(langKey, tb));
}

std::string SurveyUrl() {
  return StatsSite() + "/uninstall.jsp";
}

void SelfDelete(const std::string& ownExecutable) {
  if (ownExecutable.empty()) return;
  for (int tried = 0; tried < kSelfDeleteTries; ++tried) {
    // A file that is already gone counts as deleted, so a repeated call does not wait through the
    // tries.
    if (unlink(ownExecutable.c_str()) == 0 || errno == ENOENT) break;
    Clock().Sleep(std::chrono::milliseconds(500));
  }
  // The folder only when it is the product's and nothing else is left in it.
  const std::string folder = WithDelimiter(fs::path(ownExecutable).parent_path().string());
  // Both sides carry the trailing delimiter, otherwise equal folders would not match. rmdir
  // refuses a folder that still has entries, which keeps leftover files.
  if (folder == Folders().installDir || folder == Folders().prevInstallDir) rmdir(folder.c_str());
}

TUninstallerCallbacks::TUninstallerCallbacks(std::function<WindowHandle()> wizardWindow,
                                             std::function<void()> quit, std::string ownExecutable)
    : FWizardWindow(std::move(wizardWindow)),
      FQuit(std::move(quit)),
      FOwnExecutable(std::move(ownExecutable)) {}

bool TUninstallerCallbacks::BeforePage(ISetupPage* page, TInstallPage type, bool forward) {
  if (!page) return false;
  if (type == TInstallPage::ipWelcome) {
    const bool result = page->OnBeforePage(type, forward);
    // The page is prepared first, then the client has to be closed. If it stays open, the wizard
    // is told to quit and the page is refused.
    if (!CloseClientOrAsk(kProgName)) {
      if (FQuit) FQuit();
      return false;
    }
    return result;
  }
  if (type == TInstallPage::ipProgress) {
    const bool result = page->OnBeforePage(type, forward);
    if (auto* progress = dynamic_cast<IProgressPageForm*>(page)) {
      progress->HideDownload();
      progress->SetInstallMax(10);
      progress->SetInstallPosition(0);
      const bool silent = SetupSwitches().silent;
      bool ignored = false;
      RunInstallThread(true, progress, FWizardWindow ? FWizardWindow() : 0, ignored, nullptr, false,
                       silent);
      // A silent run deletes the executable here and Finish skips it; a run with a visible wizard
      // leaves it to Finish.
      if (silent) SelfDelete(FOwnExecutable);
    }
    return result;
  }
  return false;
}

bool TUninstallerCallbacks::AfterPage(ISetupPage* page, TInstallPage type, bool forward) {
  if (!page) return false;
  if (type == TInstallPage::ipWelcome || type == TInstallPage::ipProgress)
    return page->OnAfterPage(type, forward);
  return false;
}

bool TUninstallerCallbacks::Finish(const TRunResult&, int flag, bool& reboot) {
  try {
    SendUninstallPing(LangKeys[static_cast<std::size_t>(Texts().Lang())], "");
    // Clearing reboot comes before the survey check, so a declined restart still opens the survey
    // page.
    if (flag == 1) reboot = false;
    // In an elevated run the first instance opens the page as the user.
    if (!reboot && !IsElevatedRun()) ShellOpen(SurveyUrl(), "");
    if (!SetupSwitches().silent) SelfDelete(FOwnExecutable);
    return true;
  } catch (...) {
    return false;
  }
}

int RunUninstaller(const std::vector<std::string>& args, const std::string& ownExecutable,
                   const TUninstallProgram& program) {
  try {
    ParseCommandLine(args);
    InitPaths(TPathsMode::Own);
    if (!IsUserAdmin()) {
      // The "/admin" switch marks the instance started through pkexec. If that one still lacks
      // rights it stops here instead of asking for elevation again without end.
      if (SetupSwitches().admin) {
        ShowInfoMessage("Error", kNoRightsApplication);
        return kSetupNoRights;
      }
      // "/silent" is not passed on: the elevated instance shows its wizard.
      const std::vector<std::string> argv{"pkexec", ownExecutable, "/admin"};
      const int exit = program.runElevated ? program.runElevated(argv) : RunElevatedAndWait(argv);
      RemoveWorkingFolder();
      if (exit == 0) ShellOpen(SurveyUrl(), "");
      return exit == 0 ? 0 : 1;
    }
    // The first call's result is ignored because a run without rights goes on to elevate; with
    // rights, a failure here ends the run.
    if (!InitPaths(TPathsMode::Own)) {
      ShowInfoMessage("Error", kNoRightsApplication);
      return kSetupNoRights;
    }
    if (std::getenv("PKEXEC_UID")) ActForSetupUser({});
    // Taken only after the elevation branch, so the first instance holds no lock while it waits
    // for the elevated one, which needs it.
    if (!TakeSetupLock()) {
      // A silent run never waits for a click.
      if (!SetupSwitches().silent) ShowInfoMessage("Error", kAnotherSetupRunning);
      return kSetupAnotherRunning;
    }
    std::string installDir;
    // SelfDelete compares against this folder, so it is stored with its delimiter.
    if (ReadInstallDir(installDir)) Folders().installDir = WithDelimiter(installDir);
    DeleteRunCmdValues();
    const bool removed = program.runWizard && program.runWizard();
    RemoveWorkingFolder();
    return removed ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

}  // namespace vexil::setup
