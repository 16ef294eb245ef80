// The windows the main controller opens from the tray menu and the main
// window: the task windows of the activity lines, the history, the recycle
// bin, the log viewer, the thread statistics and the sharing window of a
// recent file, each a recording stand-in.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/StatusTestSupport.h"
#include "app/tests/WindowStandIns.h"
#include "sync/SyncHistory.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string TaskWindow(TSyncHistoryTaskAction action) {
  return "task window " + std::to_string(static_cast<int>(action));
}

class WindowCommandsTest : public StatusTest {
 protected:
  WindowCommandsTest() {
    TFormFactories& forms = gInterfaceController.Get()->Forms;
    for (const char* name : {kSyncHistoryForm, kRecycleForm, kViewLogForm, kThreadStatForm}) {
      forms.Bind<ISecondaryWindow>(name, [this, name] {
        auto window = std::make_shared<WindowStandIn>(record, name);
        opened.push_back(window);
        return window;
      });
    }
    forms.Bind<ITasksController>(kTasksController,
                                 [this] { return std::make_shared<TasksStandIn>(record); });
    forms.Bind<IFileShareOpener>(kFileShareForm,
                                 [this] { return std::make_shared<ShareStandIn>(record); });
  }
  ~WindowCommandsTest() override {
    if (IsPausedFlag()) SetPausedFlag(false);
  }

  TRecord Take() { return std::exchange(record, {}); }
  // A record of the sync history's recent updates (listed there or not).
  TOwnedRef<TSyncHistoryTask> Record(const std::string& name, bool listed) {
    TOwnedRef<TSyncHistoryTask> entry(new TSyncHistoryTask);
    entry->directory = rootPath;
    entry->name = name;
    if (listed) {
      SyncHistory()->LastUpdates.Add(entry.get());
      entry->AddRef();  // the list's reference
    }
    return entry;
  }

  TRecord record;
  // The windows made, kept open as the windows themselves would.
  std::vector<std::shared_ptr<WindowStandIn>> opened;
};

TEST_F(WindowCommandsTest, TheActivityLinesOpenTheTaskWindowOfTheirAction) {
  using A = TSyncHistoryTaskAction;
  controller.OnUploadStatusClick();
  controller.OnDownloadStatusClick();
  controller.OnErrorStatusClick();
  form.other = {"Renaming b.txt", true};
  controller.OnOtherStatusClick();
  form.other.text = Text("SyncTranslation", "moving") + " b.txt";
  controller.OnOtherStatusClick();
  EXPECT_THAT(Take(), ElementsAre(TaskWindow(A::shtaUploaded), TaskWindow(A::shtaDownloaded),
                                  TaskWindow(A::shtaNone), TaskWindow(A::shtaMoved)));
  desktop->stopProcess = true;
  controller.OnUploadStatusClick();
  controller.OnOtherStatusClick();
  desktop->stopProcess = false;
  EXPECT_THAT(Take(), IsEmpty()) << "nothing while the program stops";
}

TEST_F(WindowCommandsTest, HistoryAndRecycleBinAreOneWindowEachTheOthersNewEachTime) {
  controller.OnHistoryClick();
  controller.OnHistoryClick();
  EXPECT_THAT(Take(), ElementsAre("TfSHistory shown", "TfSHistory to the front with focus",
                                  "TfSHistory shown", "TfSHistory to the front with focus"));
  ASSERT_EQ(opened.size(), 1u) << "one history window for the run";

  controller.OnOpenRecycleClick();
  controller.OnOpenRecycleClick();
  EXPECT_EQ(opened.size(), 2u) << "one recycle bin while it is open";
  opened.pop_back();  // the user closed it
  controller.OnOpenRecycleClick();
  EXPECT_EQ(opened.size(), 2u) << "a new one";
  EXPECT_THAT(Take(), ElementsAre("TfRecycle shown", "TfRecycle shown", "TfRecycle shown"));

  controller.OnViewLogClick();
  controller.OnOpenViewLog();
  controller.OnOpenThreadsStats();
  EXPECT_THAT(Take(), ElementsAre("TfViewLog shown", "TfViewLog shown", "TfThreadStat shown"));
  EXPECT_EQ(opened.size(), 5u);

  desktop->stopProcess = true;
  controller.OnHistoryClick();
  controller.OnOpenRecycleClick();
  controller.OnViewLogClick();
  controller.OnOpenThreadsStats();
  desktop->stopProcess = false;
  EXPECT_THAT(Take(), IsEmpty()) << "nothing opens while the program stops";
}

// The open recycle bin comes to the front on each change of the
// application's activation and after the pause command.
TEST_F(WindowCommandsTest, TheOpenRecycleBinComesToTheFront) {
  controller.OnActivateAppMessage(true);
  EXPECT_THAT(Take(), IsEmpty());
  controller.OnOpenRecycleClick();
  Take();
  controller.OnActivateAppMessage(true);
  controller.OnActivateAppMessage(false);
  controller.OnPauseMenuClick();
  EXPECT_THAT(Take(), ElementsAre("TfRecycle to the front", "TfRecycle to the front",
                                  "TfRecycle to the front"));
}

TEST_F(WindowCommandsTest, ARecentFileSharesItsSyncedFileOnlyWhileItIsARecentUpdate) {
  File(5, kRootId, "a.txt");
  const auto listed = Record("a.txt", true);
  const auto gone = Record("a.txt", false);
  const auto unsynced = Record("b.txt", true);
  controller.OnLastUpdateShareMenuClick(nullptr);
  controller.OnLastUpdateShareMenuClick(gone.get());
  controller.OnLastUpdateShareMenuClick(unsynced.get());
  controller.OnLastUpdateShareMenuClick(listed.get());
  EXPECT_THAT(Take(), ElementsAre("share a.txt"));
}

}  // namespace
}  // namespace vexil::test
