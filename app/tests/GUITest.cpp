// The window controllers the application state hands out: made by the
// makers their window units bind, the singletons once, the task-window
// controller with the object that owns it.
#include "app/controller/GUI.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "app/tray/TrayWinController.h"
#include "foundation/InterfaceController.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

class TProbeController : public TSyncFormController {
 public:
  explicit TProbeController(std::string className) : className_(std::move(className)) {}
  std::string GetFormClass() override { return className_; }

 private:
  std::string className_;
};

class GUITest : public SandboxTest {
 protected:
  GUITest() { CreateInterfaceController(); }
  ~GUITest() override {
    FreeMainController();
    FreeTrayWinController();
    FreeGUI();
    FreeInterfaceController();
  }
  // Binds a maker of probes for the class and counts what it made.
  void Bind(const std::string& className) {
    InterfaceController()->Forms.Bind<ISyncFormController>(
        className, [this, className]() -> std::shared_ptr<ISyncFormController> {
          ++made[className];
          return std::make_shared<TProbeController>(className);
        });
  }
  std::map<std::string, int> made;
};

TEST_F(GUITest, EachWindowsControllerIsMadeNewOnEveryCallByTheMakerItsWindowBound) {
  const std::pair<const char*, std::function<std::shared_ptr<ISyncFormController>()>> makers[] = {
      {"TFileLinksController", &TGUI::FileLinks},
      {"TFilePropertiesController", &TGUI::FileProperties},
      {"TFileShareController", &TGUI::FileShare},
      {"TFolderShareController", &TGUI::FolderShare},
      {"TFolderPropertiesController", &TGUI::FolderProperties},
      {"TProcessingController", &TGUI::Processing},
      {"TRecycleController", &TGUI::Recycled},
      {"TSelectFoldersController", &TGUI::SelectFolders},
  };
  for (const auto& [className, make] : makers) {
    SCOPED_TRACE(className);
    EXPECT_EQ(make(), nullptr) << "no window unit bound a maker yet";
    Bind(className);
    const auto first = make();
    const auto second = make();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetFormClass(), className);
    EXPECT_EQ(first.use_count(), 1) << "the caller owns it";
  }
}

TEST_F(GUITest, TheSingletonsAreMadeOnceOnFirstUse) {
  EXPECT_EQ(&TGUI::Main(), &MainController());
  EXPECT_EQ(&TGUI::Main(), &TGUI::Main());
  EXPECT_EQ(&TGUI::TrayWin(), &TrayWinController());
  EXPECT_EQ(TGUI::HintEx(), nullptr);
  Bind("THintExController");
  const auto hintEx = TGUI::HintEx();
  ASSERT_NE(hintEx, nullptr);
  EXPECT_EQ(TGUI::HintEx(), hintEx);
  EXPECT_EQ(made["THintExController"], 1);
  EXPECT_EQ(&MainController().Login, &GUI().Login) << "the main controller's login wizard";
}

TEST_F(GUITest, TheTaskWindowsControllerIsMadeWithTheObjectAndFreedWithIt) {
  Bind("TTasksController");
  std::weak_ptr<ISyncFormController> tasks = TasksController();
  EXPECT_EQ(made["TTasksController"], 1) << "made by the constructor";
  EXPECT_EQ(TasksController(), tasks.lock());
  EXPECT_EQ(made["TTasksController"], 1);
  FreeGUI();
  EXPECT_TRUE(tasks.expired());

  // Made when asked for once its window unit bound the maker.
  InterfaceController()->Forms.Bind<ISyncFormController>("TTasksController", nullptr);
  EXPECT_EQ(TasksController(), nullptr);
  Bind("TTasksController");
  EXPECT_NE(TasksController(), nullptr);
  EXPECT_EQ(made["TTasksController"], 2);
}

}  // namespace
}  // namespace vexil::test
