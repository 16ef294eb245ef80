// The program Vexil: the desktop client. The program block makes the log and
// the text table, then the application object with its icon and the shared
// picture lists, and the hidden main window, whose creation runs the whole
// start-up, and runs the message loop until the
// session ends (a stop signal counts as the session's end). Whatever escapes
// ends the process normally. An end that a worker outlived leaves the process
// without unwinding: the worker may still reach every global object.
#include <pthread.h>
#include <signal.h>

#include <QApplication>
#include <QStyleFactory>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/forms/DataModule.h"
#include "app/forms/ImageResources.h"
#include "app/forms/QtMessageLoop.h"
#include "app/mainwindow/Main.h"
#include "app/screenshots/ScreenshotHook.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "platform/MessageBus.h"
#include "platform/SystemMessages.h"
#include "platform/Thread.h"
#include "windows/program/ProgramComposition.h"

namespace {

using namespace vexil;

sigset_t StopSignals() {
  sigset_t stopSet;
  sigemptyset(&stopSet);
  sigaddset(&stopSet, SIGINT);
  sigaddset(&stopSet, SIGTERM);
  sigaddset(&stopSet, SIGHUP);
  return stopSet;
}

// Every thread inherits the blocked stop signals; one watcher takes them and
// asks the main window to end the session, as the system's log-off does.
void WatchStopSignals() {
  std::thread([] {
    const sigset_t stopSet = StopSignals();
    int signal = 0;
    while (sigwait(&stopSet, &signal) == 0) {
      // During start-up the main window may not exist yet: the request waits
      // for it rather than being lost.
      while (!Bus().PostMessage(MainController().Handle(), WM_QUERYENDSESSION, 0, 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }).detach();
}

// The end after a worker outlived the unload's bounds: nothing was freed and
// the log is closed; the static destructors and the application object's
// would free what the worker still uses (and the message bus before the
// windows that use it), so they are not run.
[[noreturn]] void LeaveWithoutUnwinding(int exitCode) {
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

void UseOffscreenWithoutDisplay() {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  KeepHeapSmall();
  try {
    const sigset_t stopSet = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    UseOffscreenWithoutDisplay();
    CreateGlobals();
    StartLog();
    CreateTranslation();
    QApplication app(argc, argv);
    // The windows are drawn for one look on every desktop, not the desktop's
    // own theme, whose metrics their fixed layouts were not made for.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // The program's icon, or the picture library's, before any window.
    QApplication::setWindowIcon(ProgramIcon());
    LoadAppIcon(ImageLibraryPath());
    DataModule();
    TQtMessageLoop loop;
    ComposeProgram(std::vector<std::string>(argv + 1, argv + argc));
    WatchStopSignals();
    MainController().InitMainForm();
    // The screenshot key, once the main window is there to hear of captures.
    SwitchScreenshotHook(true);
    QApplication::setApplicationName("Vexil");
    QApplication::setQuitOnLastWindowClosed(false);
    if (!MainController().Terminated()) QApplication::exec();
    if (!UnloadProgram(FreeRemainingForms)) LeaveWithoutUnwinding(0);
    FreeDataModule();
  } catch (...) {
    // The process ends normally.
  }
  return 0;
}
