// The uninstaller Uninstall: the setup framework's wizard with the welcome
// and progress pages over the uninstall walk (UninstallProgram.h). Ends
// with 0 when the product was removed.
#include <unistd.h>
#include <QApplication>
#include <QStyleFactory>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/forms/FormMD.h"
#include "app/forms/QtMessageLoop.h"
#include "setup/ActionBuilders.h"
#include "setup/InstallScript.h"
#include "setup/InstallThreads.h"
#include "setup/SetupPaths.h"
#include "setup/SetupProcesses.h"
#include "setup/SetupStartup.h"
#include "setup/windows/FormMain.h"
#include "uninstall/UninstallProgram.h"

namespace {

using namespace vexil;
using namespace vexil::setup;

// Gives the real path of the running program, whatever name it was started by. readlink adds no
// terminating zero, so the string is built from the returned length. A failed or empty read gives
// the fallback, here argv[0].
std::string OwnExecutable(const char* fallback) {
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  return length > 0 ? std::string(self, static_cast<std::size_t>(length)) : fallback;
}

bool RunWizard(const std::string& executable) {
  auto form = std::make_unique<TFormMain>(false, [&executable](TFormMain& window) {
    // The quit callback ends the process with code 1 on the spot: std::exit does not unwind the
    // stack, so neither the end of RunWizard nor main's catch is reached.
    return std::make_unique<TUninstallerCallbacks>([&window] { return window.Handle(); },
                                                   [] { std::exit(1); }, executable);
  });
  if (!form->Create(nullptr, GetInstalledLang())) return false;
  PrepareSilentRun();  // English texts for a silent run; the result is not used
  // Closing this window ends exec() below; without that the function would not go on to its
  // result.
  form->setAttribute(Qt::WA_QuitOnClose);
  form->ShowWizard();
  QApplication::exec();
  // Read while the form still exists. Both parts must hold: a wizard closed from the welcome page
  // is not on ipProgress and gives false.
  const bool removed =
      form->Wizard().AllowClosing() && form->Wizard().CurrentPageIT() == TInstallPage::ipProgress;
  // The form is destroyed first, so the translation is still set while its destructors run.
  form.reset();
  SetTranslation(nullptr);
  return removed;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Must come before QApplication, which picks its platform plugin when constructed. The last
    // argument 0 keeps a QT_QPA_PLATFORM that is already set.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    TQtMessageLoop loop;
    InstallSetupSynchronizer();
    InstallQtDialogServiceOnScreen();
    SetApplicationTitle(kProgName);
    SetProductFolderOnly(true);
    SetAppVersion("");
    BuildInstallScript(true);
    const std::string executable = OwnExecutable(argv[0]);
    TUninstallProgram program;
    // Captures by reference, which holds because RunUninstaller returns before executable leaves
    // scope.
    program.runWizard = [&executable] { return RunWizard(executable); };
    return RunUninstaller(std::vector<std::string>(argv + 1, argv + argc), executable, program);
  } catch (...) {
    return 1;
  }
}
