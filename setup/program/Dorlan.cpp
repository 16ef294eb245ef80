// The installer Dorlan: it carries the product as its payload, decides its
// role (SetupStartup.h), shows the wizard or installs silently, and ends
// with 0 when an installation succeeded. Whatever escapes ends the process
// without a message.
#include <QApplication>
#include <QStyleFactory>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/forms/FormMD.h"
#include "app/forms/QtMessageLoop.h"
#include "platform/MessageBus.h"
#include "setup/ActionBuilders.h"
#include "setup/InstallScript.h"
#include "setup/InstallThreads.h"
#include "setup/InstallerCallbacks.h"
#include "setup/PTranslation.h"
#include "setup/SetupPaths.h"
#include "setup/SetupProcesses.h"
#include "setup/SetupStartup.h"
#include "setup/windows/FormLang.h"
#include "setup/windows/FormMain.h"
#include "setup/windows/FormProcessing.h"

namespace {

using namespace vexil;
using namespace vexil::setup;

// Runs the window to its end and answers whether the product was installed. True needs three
// things at once: a good result, a wizard that may be closed, and the progress page as the current
// one; closing the window on another page therefore gives false.
bool RunWizard() {
  bool installed = false;
  TFormMain* main = nullptr;
  auto form = std::make_unique<TFormMain>(true, [&main](TFormMain& window) {
    return std::make_unique<TInstallerCallbacks>([&window] { return window.Handle(); },
                                                 [] {
                                                   // QApplication::exit only asks the event loop to
                                                   // stop; std::exit then ends the process at once with
                                                   // status 1, so control does not return to RunWizard.
                                                   QApplication::exit(1);
                                                   std::exit(1);
                                                 });
  });
  main = form.get();
  LoadLanguageNames(true);
  if (!form->Create([](TLang& lang) { return SelectLanguage(kProgName, "Select language:", lang); },
                    DetectSystemLang())) {
    return false;  // nothing written, no window
  }
  form->setAttribute(Qt::WA_QuitOnClose);
  form->ShowWizard();
  QApplication::exec();
  // Read before the reset below, since main points to the form.
  installed = main->Wizard().ResultOk() && main->Wizard().AllowClosing() &&
              main->Wizard().CurrentPageIT() == TInstallPage::ipProgress;
  // The form goes before the translation is cleared, so it is no longer there when its texts are
  // taken away.
  form.reset();
  SetTranslation(nullptr);
  return installed;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Qt picks its platform when QApplication is constructed, so this has to come first; the final
    // 0 leaves a value already set in the environment alone.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setQuitOnLastWindowClosed(true);
    TQtMessageLoop loop;
    InstallSetupSynchronizer();
    InstallQtDialogServiceOnScreen();
    SetApplicationTitle(kProgName);
    SetProductFolderOnly(true);
    BuildInstallScript();
    std::vector<std::string> args(argv + 1, argv + argc);
    TSetupProgram program;
    program.runWizard = RunWizard;
    program.showProcessing = [] { ShowProcessingForm(); };
    char self[4096] = {};
    // readlink writes no terminator, so the string is built from the returned length; on failure
    // argv[0] is used.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string executable =
        length > 0 ? std::string(self, static_cast<std::size_t>(length)) : argv[0];
    return RunInstaller(args, executable, program);
  } catch (...) {
    return 1;
  }
}
