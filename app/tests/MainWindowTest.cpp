// The real main window in the test's process under the offscreen platform:
// made by the main controller, its create handler runs the start-up.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/controller/DesktopOperations.h"
#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/controls/WinSevenConnect.h"
#include "app/mainwindow/Main.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "localization/Translation.h"
#include "platform/MessageBus.h"
#include "platform/NamedMutex.h"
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
    EXPECT_TRUE(UnloadProgram([] {
      if (auto* window = dynamic_cast<TSyncForm*>(MainController().CurrentSyncForm())) {
        window->Free();
      }
    })) << "every worker ended";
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

// The creation in its order: the picture library, the tray state, the
// collapse managers, the application state, then the controller's start-up;
// the minimize and activation handlers only once it answered; the
// destruction tells the controller before the managers go.
TEST_F(MainWindowTest, TheWindowIsMadeAndFreedInItsOrder) {
  std::vector<std::string> steps;
  MainController().OnStep = [&steps](const std::string& step) { steps.push_back(step); };
  MainController().InitMainForm();
  const auto at = [&steps](const std::string& step) {
    const auto found = std::find(steps.begin(), steps.end(), step);
    EXPECT_NE(found, steps.end()) << step;
    return found - steps.begin();
  };
  const char* order[] = {"TfMain.ImageLibrary", "TfMain.IsHideInTray", "TfMain.CollapseManagers",
                         "TfMain.Desktop",      "TfMain.OnFormCreate", "CheckIfRun",
                         "TfMain.Hooks"};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i - 1] << " before " << order[i];
  }
  auto* window = dynamic_cast<TfMain*>(MainController().CurrentSyncForm());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsHideInTray());
  steps.clear();
  window->Free();
  EXPECT_THAT(steps, ::testing::ElementsAre("TfMain.OnFormDestroy", "TfMain.FreeCollapseManagers"));
  MainController().OnStep = nullptr;
}

// Another instance runs: the start-up answers False and the window installs
// no handlers of its own.
TEST_F(MainWindowTest, AWindowOfASecondInstanceInstallsNoHandlers) {
  const auto other = NamedMutex::Create(kInstanceMutexName);
  ASSERT_TRUE(other && other->Owned());
  std::vector<std::string> steps;
  MainController().OnStep = [&steps](const std::string& step) { steps.push_back(step); };
  MainController().InitMainForm();
  EXPECT_THAT(steps, ::testing::Contains("TfMain.OnFormCreate"));
  EXPECT_THAT(steps, ::testing::Not(::testing::Contains("TfMain.Hooks")));
  EXPECT_FALSE(FindWindowEndpoint("TfMain", "Vexil"));
  MainController().OnStep = nullptr;
}

}  // namespace
}  // namespace vexil::test
