#pragma once

#include <QApplication>
#include <QWidget>

#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/forms/SyncForm.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "localization/Translation.h"
#include "platform/MessageBus.h"
#include "tests/support/Sandbox.h"
#include "windows/program/ProgramComposition.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {

// The program composed as its main composes it, its main window made (not
// signed in), on the offscreen platform; the test's thread is the main
// thread. Unloaded as the program unloads: every window it left goes before
// the controllers they attached to.
class ComposedProgramTest : public SandboxTest {
 protected:
  ComposedProgramTest() {
    EnsureQtApplication();
    CreateGlobals();
    StartLog();
    CreateTranslation();
    ComposeProgram({"-debug"});
    MainLoop().ProcessPending();  // this thread drives the main loop
    MainController().InitMainForm();
  }
  ~ComposedProgramTest() override {
    EXPECT_TRUE(UnloadProgram(FreeRemainingForms)) << "every worker ended";
    SetCommandLine({});
  }

  // The main window as the toolkit holds it.
  static QWidget* MainWindow() {
    return dynamic_cast<QWidget*>(MainController().CurrentSyncForm());
  }
};

}  // namespace vexil::test
