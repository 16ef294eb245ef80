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
#include "app/controller/SecondaryWindows.h"
#include "app/forms/WindowKey.h"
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

// The task-window controller is one for the run: made by the object's
// constructor when its window unit bound it, else on first use.
TEST_F(GUITest, TheTaskWindowsControllerIsMadeWithTheObjectOrOnFirstUse) {
  struct TTasks : ITasksController {
    std::shared_ptr<ITaskForm> GetTasksForm(TSyncHistoryTaskAction) override { return nullptr; }
    void UpdateLists() override {}
  };
  int tasksMade = 0;
  const auto bind = [&] {
    InterfaceController()->Forms.Bind<ITasksController>(kTasksController, [&] {
      ++tasksMade;
      return std::make_shared<TTasks>();
    });
  };
  bind();
  GUI();
  EXPECT_EQ(tasksMade, 1) << "made by the constructor";
  const auto tasks = TasksController();
  EXPECT_NE(tasks, nullptr);
  EXPECT_EQ(TasksController(), tasks);
  EXPECT_EQ(tasksMade, 1);

  FreeGUI();
  FreeInterfaceController();
  CreateInterfaceController();
  GUI();
  EXPECT_EQ(TasksController(), nullptr) << "nothing bound";
  bind();
  EXPECT_NE(TasksController(), nullptr);
  EXPECT_EQ(tasksMade, 2);
}

// A window kind bound through its key: each window gets a controller of its
// own, of the key's class, and the controller's name is found by TGUI's
// accessors as before; a controller of another class under the name gives
// no window.
TEST_F(GUITest, AWindowsKeyBindsItsWindowWithAControllerOfItsOwnClass) {
  struct TKeyedController : TProbeController {
    TKeyedController() : TProbeController("TfKeyed") {}
  };
  struct TKeyedWindow : ISecondaryWindow {
    explicit TKeyedWindow(std::shared_ptr<TKeyedController> AController)
        : controller(std::move(AController)) {}
    void Show() override {}
    void BringToFront(bool) override {}
    std::shared_ptr<TKeyedController> controller;
  };
  constexpr TWindowKey<ISecondaryWindow, TKeyedController> key{"TfKeyed", "TKeyedController"};
  EXPECT_EQ(NewWindow(key), nullptr) << "nothing bound yet";
  EXPECT_EQ(NewController(key), nullptr);

  std::vector<TKeyedWindow*> windows;
  BindWindow<ISecondaryWindow, TKeyedController>(
      key, [&windows](std::shared_ptr<TKeyedController> controller) {
        auto window = std::make_shared<TKeyedWindow>(std::move(controller));
        windows.push_back(window.get());
        return std::shared_ptr<ISecondaryWindow>(window);
      });
  const auto first = NewWindow(key);
  const auto second = NewWindow(key);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(windows.size(), 2u);
  ASSERT_NE(windows[0]->controller, nullptr);
  EXPECT_NE(windows[0]->controller, windows[1]->controller) << "a controller for each window";
  EXPECT_EQ(windows[0]->controller.use_count(), 1) << "the window owns its controller";
  const std::shared_ptr<TKeyedController> controller = NewController(key);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->GetFormClass(), "TfKeyed");
  EXPECT_NE(InterfaceController()->CreateFormInstance<ISyncFormController>(key.controller), nullptr)
      << "found by its name as the accessors find it";

  Bind("TKeyedController");
  EXPECT_EQ(NewController(key), nullptr) << "a controller of another class";
  EXPECT_EQ(NewWindow(key), nullptr);
  EXPECT_EQ(windows.size(), 2u);

  FreeInterfaceController();
  EXPECT_EQ(NewController(key), nullptr) << "the interface factory is gone";
  CreateInterfaceController();
}

// A window that its controller makes itself: the maker gets the creating
// controller as the key's class, or nothing when the window is to take the
// pending creator; a controller of another class gets no window, which its
// CreateSyncForm reports as an invalid cast.
TEST_F(GUITest, AWindowItsControllerMakesIsMadeOnlyForAControllerOfTheKeysClass) {
  struct TMadeForm : ISyncForm {
    void InitForm() override {}
    void SetControls() override {}
    void SetTranslation() override {}
    void Close() override {}
    void Hide() override {}
    int ShowModal() override { return 0; }
    void Show() override {}
    void Processing(bool) override {}
    void SetVisible(bool) override {}
    bool IsFormVisible() override { return false; }
    WindowHandle GetHandle() override { return 0; }
  };
  struct TMakingController : TProbeController {
    TMakingController() : TProbeController("TfMade") {}
  };
  constexpr TWindowKey<ISyncForm, TMakingController> key{"TfMade", "TMakingController"};
  TMadeForm form;
  std::vector<TMakingController*> creators;
  BindCreatedWindow(key, [&](TMakingController* creator) -> ISyncForm* {
    creators.push_back(creator);
    return &form;
  });

  TMakingController own;
  EXPECT_EQ(own.CreateSyncForm(), &form);
  ASSERT_EQ(creators.size(), 1u);
  EXPECT_EQ(creators[0], &own) << "the creator itself, as the key's class";

  EXPECT_EQ(TSyncFormClasses::Find(key.window)(nullptr), &form);
  ASSERT_EQ(creators.size(), 2u);
  EXPECT_EQ(creators[1], nullptr) << "the window takes the pending creator";

  TProbeController other("TfMade");
  EXPECT_THROW(other.CreateSyncForm(), EInvalidCast) << "a controller of another class";
  EXPECT_EQ(creators.size(), 2u) << "the maker is not asked";
  TSyncFormClasses::Register(key.window, {});
}

}  // namespace
}  // namespace vexil::test
