// The real main window in the test's process under the offscreen platform:
// made by the main controller, its create handler runs the start-up.
#include <string>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/mainwindow/Main.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "localization/Translation.h"
#include "platform/MessageBus.h"
#include "platform/WindowEndpoint.h"
#include "tests/support/Sandbox.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

class MainWindowTest : public SandboxTest {
 protected:
  MainWindowTest() {
    EnsureQtApplication();
    CreateGlobals();
    StartLog();
    CreateTranslation();
    SetCommandLine({"-debug"});
    StartProgramServices();
    RegisterMainFormClass();
    MainLoop().ProcessPending();  // this thread drives the main loop
  }
  ~MainWindowTest() override {
    UnloadProgram([] {
      if (auto* window = dynamic_cast<TSyncForm*>(MainController().CurrentSyncForm())) {
        window->Free();
      }
    });
    SetCommandLine({});
  }
};

TEST_F(MainWindowTest, TheWindowIsMadeHiddenAsTfMainVexilAndItsCreationRunsTheStartUp) {
  MainController().InitMainForm();
  auto* window = dynamic_cast<TfMain*>(MainController().CurrentSyncForm());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName().toStdString(), "TfMain");
  EXPECT_EQ(window->windowTitle().toStdString(), "Vexil");
  EXPECT_FALSE(window->isVisible());
  EXPECT_NE(gDesktop.Get(), nullptr) << "made by the create handler";
  EXPECT_NE(gSync.Get(), nullptr) << "the start-up ran";
  EXPECT_TRUE(FindWindowEndpoint("TfMain", "Vexil"));
  EXPECT_EQ(&MainController().Form(), static_cast<IMainForm*>(window));

  // The menu captions are measured with the window's font.
  const TTextMeasure measure = window->GetCanvas();
  EXPECT_GT(measure("Vexil Vexil"), measure("Vexil"));
  EXPECT_GT(measure("Vexil"), 0);
}

}  // namespace
}  // namespace vexil::test
