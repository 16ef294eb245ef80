// The holder of the task windows over recording windows.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/tasks/TasksController.h"
#include "app/tests/TaskFormStandIn.h"
#include "foundation/InterfaceController.h"

namespace vexil::test {
namespace {

using A = TSyncHistoryTaskAction;

// Checks that the holder of the task windows creates them on demand, shares one between uploads
// and downloads, and lets go of them on Clear. The fixture binds a factory for ITaskForm that
// returns recording windows and notes them in `made`, so a test can count creations and read the
// calls that each window received. The interface controller must exist before the factory is
// bound.
struct RecordingTaskForm : TaskFormStandIn {
  void SetAction(A action) override { actions.push_back(action); }
  void NeedUpdateList() override { ++updates; }
  std::vector<A> actions;
  int updates = 0;
};

class TasksControllerTest : public ::testing::Test {
 protected:
  // The factory captures this fixture, so the destructor frees the interface controller before the
  // members that the factory uses are gone.
  TasksControllerTest() {
    CreateInterfaceController();
    InterfaceController()->Forms.Bind<ITaskForm>(kTaskForm, [this] {
      auto form = std::make_shared<RecordingTaskForm>();
      made.push_back(form);
      return form;
    });
  }
  ~TasksControllerTest() override { FreeInterfaceController(); }

  // Weak references, so that the list does not keep a window alive after its holders let go.
  std::vector<std::weak_ptr<RecordingTaskForm>> made;
  TTasksController controller;
};

TEST_F(TasksControllerTest, OneWindowPerActionKeptUntilClearAndUploadsShareTheDownloads) {
  controller.UpdateLists();
  EXPECT_TRUE(made.empty()) << "a rebuild makes no window";

  // Asking for uploads creates the shared window, which is told shtaDownloaded. The error window
  // is the second and last one made.
  const auto transfers = controller.GetTasksForm(A::shtaUploaded);
  ASSERT_TRUE(transfers);
  EXPECT_EQ(controller.GetTasksForm(A::shtaDownloaded), transfers);
  EXPECT_EQ(controller.UploadTasks(), transfers);
  EXPECT_EQ(controller.DownloadTasks(), transfers);
  const auto errors = controller.GetTasksForm(A::shtaNone);
  EXPECT_EQ(controller.ErrorTasks(), errors);
  EXPECT_EQ(controller.GetTasksForm(A::shtaNone), errors) << "kept across showings";
  ASSERT_EQ(made.size(), 2u);
  // One entry in each list shows that repeated requests return the window without setting its
  // action again.
  EXPECT_EQ(made[0].lock()->actions, std::vector<A>{A::shtaDownloaded});
  EXPECT_EQ(made[1].lock()->actions, std::vector<A>{A::shtaNone});

  controller.UpdateLists();
  EXPECT_EQ(made[0].lock()->updates, 1);
  EXPECT_EQ(made[1].lock()->updates, 1);
  EXPECT_EQ(made.size(), 2u);

  // Clear drops the controller's own reference, while the local `errors` keeps the window alive.
  // ErrorTasks then returns nothing, so it looks up a window and does not create one.
  const std::weak_ptr<ITaskForm> kept = errors;
  controller.Clear();
  EXPECT_FALSE(kept.expired()) << "still held here";
  EXPECT_FALSE(controller.ErrorTasks());
  EXPECT_EQ(controller.GetTasksForm(static_cast<A>(13)), nullptr) << "no action of that number";
}

}  // namespace
}  // namespace vexil::test
