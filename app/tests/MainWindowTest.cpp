// The real main window in the test's process under the offscreen platform:
// made by the main controller, its create handler runs the start-up.
#include <string>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/controls/WinSevenConnect.h"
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

TEST_F(MainWindowTest, TheControllerReachesTheWindowsOneTaskbarComponent) {
  MainController().InitMainForm();
  const auto taskbar = MainController().GetWinSevenConnect();
  auto* component = dynamic_cast<TWinSevenConnect*>(taskbar.get());
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(MainController().GetWinSevenConnect(), taskbar);
  taskbar->SetProgressState(TTaskState::Identerminate);
  taskbar->SetHint("Vexil");
  EXPECT_EQ(component->ProgressState(), TTaskState::Identerminate);
  EXPECT_EQ(component->Hint(), "Vexil");
}

}  // namespace
}  // namespace vexil::test
