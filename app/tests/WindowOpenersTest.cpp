// The main controller's window openers that other parts of the program call:
// the task windows (also from the message 0x4CD), the file manager on a
// recent update, the media search and the file sharing window; the windows
// are recording stand-ins.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/tests/RecordingHints.h"
#include "app/tests/TaskFormStandIn.h"
#include "foundation/FileTypes.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "sync/SyncHistory.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/RecordingOpener.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using TRecord = std::vector<std::string>;

// Writes its line into the fixture's record by reference, so the record has to outlive each
// window. The number is fixed at construction: it is the action left after TasksStandIn has mapped
// it, not necessarily the one the test asked for.
class TaskWindowStandIn : public TaskFormStandIn {
 public:
  TaskWindowStandIn(TRecord& record, int action) : record_(record), action_(action) {}
  void Show() override { record_.push_back("task window " + std::to_string(action_)); }
  TRecord& record_;
  int action_;
};

// Makes a new window per request and folds uploads into downloads, so a request for shtaUploaded
// is recorded under the number of shtaDownloaded.
class TasksStandIn : public ITasksController {
 public:
  explicit TasksStandIn(TRecord& record) : record_(record) {}
  std::shared_ptr<ITaskForm> GetTasksForm(TSyncHistoryTaskAction Action) override {
    // Uploads share the downloads window.
    if (Action == TSyncHistoryTaskAction::shtaUploaded)
      Action = TSyncHistoryTaskAction::shtaDownloaded;
    return std::make_shared<TaskWindowStandIn>(record_, static_cast<int>(Action));
  }
  void UpdateLists() override {}
  TRecord& record_;
};

class SearchStandIn : public ISearchFilesDialog {
 public:
  explicit SearchStandIn(TRecord& record) : record_(record) {}
  bool SearchFilesDialogExecute(TSearchExts& ASearchExts, const std::string& ADir,
                                const std::string& ABrowseDir,
                                const std::string& AOpenURL) override {
    // Besides the three strings, one entry of the audio group is recorded, which shows that the
    // table handed over was filled from the file types. The index is fixed, so reordering the
    // audio extensions changes the text the media search test expects.
    record_.push_back("search " + ADir + " " + ABrowseDir + " " + AOpenURL + " mp3 " +
                      ASearchExts[fgtAudio][23]);
    return true;
  }
  TRecord& record_;
};

// Showing with an item only stores it; the line is recorded when the window is brought to the
// front. An entry therefore proves both calls came, in that order, since BringToFront reads the
// stored item and needs it set.
class ShareStandIn : public IFileShareOpener {
 public:
  explicit ShareStandIn(TRecord& record) : record_(record) {}
  void Show() override {}
  void Show(TFileSharePage, TOwnedRef<TSyncTask> FileItem) override { item_ = std::move(FileItem); }
  void BringToFront(bool) override { record_.push_back("share " + item_->name); }
  TRecord& record_;
  TOwnedRef<TSyncTask> item_;
};

// No file manager answers on the session bus while it lives.
class NoSessionBus {
 public:
  explicit NoSessionBus(const Sandbox& sandbox) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer hold after the variable changes.
    if (const char* old = std::getenv(kName)) old_ = old;
    setenv(kName, ("unix:path=" + (sandbox.Root() / "no-bus").string()).c_str(), 1);
  }
  ~NoSessionBus() {
    if (old_) {
      setenv(kName, old_->c_str(), 1);
    } else {
      // A variable that was not set before is removed again, since an empty value is not the same
      // as an absent one.
      unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "DBUS_SESSION_BUS_ADDRESS";
  std::optional<std::string> old_;
};

class WindowOpenersTest : public SyncedItemTest {
 protected:
  WindowOpenersTest() {
    TFormFactories& forms = gInterfaceController.Get()->Forms;
    forms.Bind<ITasksController>(kTasksController,
                                 [this] { return std::make_shared<TasksStandIn>(record); });
    forms.Bind<ISearchFilesDialog>(kSearchFilesDialog,
                                   [this] { return std::make_shared<SearchStandIn>(record); });
    forms.Bind<IFileShareOpener>(kFileShareForm, [this] {
      // The window is also kept in shareWindows, so a test can still inspect its item after the
      // controller has dropped its own reference.
      auto window = std::make_shared<ShareStandIn>(record);
      shareWindows.push_back(window);
      return window;
    });
  }
  ~WindowOpenersTest() override {
    // Threads that open folders must end before the members and the base fixture are torn down.
    // The global file-type list is freed too, because the media search test begins by expecting
    // none.
    WaitForShellThreads(std::chrono::seconds(10));
    gFileTypesList.Free();
  }

  // Hands over the lines so far and leaves the record empty, so each expectation covers only the
  // calls since the previous Take.
  TRecord Take() { return std::exchange(record, {}); }

  // Declared before the controller on purpose of lifetime: members are destroyed in reverse, so
  // the controller goes first, while the record its windows refer to still exists.
  TRecord record;
  std::vector<std::shared_ptr<ShareStandIn>> shareWindows;
  TMainController controller{{}};
};

TEST_F(WindowOpenersTest, TheTaskWindowOfTheActionOpensAlsoFromItsMessage) {
  const auto downloads = static_cast<WParam>(TSyncHistoryTaskAction::shtaDownloaded);
  controller.ShowTasksForm(static_cast<WParam>(TSyncHistoryTaskAction::shtaNone));
  controller.ShowTasksForm(static_cast<WParam>(TSyncHistoryTaskAction::shtaUploaded));
  Message message{
      WM_SHOW_TASKS_FORM, static_cast<WParam>(TSyncHistoryTaskAction::shtaMoved), 0, {}};
  controller.WindowProc(message);
  // 99 is no known action, so this message must add no line; the three expected entries come from
  // the two direct calls and the shtaMoved message.
  Message unknown{WM_SHOW_TASKS_FORM, 99, 0, {}};
  controller.WindowProc(unknown);
  EXPECT_THAT(Take(), ElementsAre("task window 0", "task window " + std::to_string(downloads),
                                  "task window 7"));
}

TEST_F(WindowOpenersTest, EachShareOpensANewWindowThatKeepsItsItem) {
  File(5, kRootId, "a.txt");
  controller.ShowFileShareForm(Read(5, true));
  controller.ShowFileShareForm(Read(5, true));
  EXPECT_THAT(Take(), ElementsAre("share a.txt", "share a.txt"));
  ASSERT_EQ(shareWindows.size(), 2u);
  // Both windows are still held by shareWindows, so different pointers really mean two objects and
  // not a reused address.
  EXPECT_NE(shareWindows[0], shareWindows[1]);
  EXPECT_EQ(shareWindows[0]->item_->name, "a.txt");
}

// Only a record still among the recent updates opens the file manager on
// its item; the folder opens since no file manager answers.
TEST_F(WindowOpenersTest, TheFileManagerOpensOnARecentUpdateOnly) {
  RecordingOpener opener(sandbox);
  NoSessionBus noBus(sandbox);
  sandbox.WriteFile("Vexil/Docs/a.txt", "a");
  TOwnedRef<TSyncHistoryTask> listed(new TSyncHistoryTask);
  listed->directory = rootPath + "/Docs";
  listed->name = "a.txt";
  TOwnedRef<TSyncHistoryTask> gone(new TSyncHistoryTask);
  gone->directory = rootPath;
  gone->name = "b.txt";
  SyncHistory()->LastUpdates.Add(listed.get());
  listed->AddRef();  // the list's reference

  controller.BrowseSyncTaskFolder(nullptr);
  controller.BrowseSyncTaskFolder(gone.get());
  controller.BrowseSyncTaskFolder(listed.get());
  // The folder is opened from another thread, so the test waits for the call first. It then lets
  // the shell threads finish and counts again, which would reveal a late call caused by the null
  // or the unlisted record.
  const auto calls = opener.WaitForCalls(1);
  EXPECT_TRUE(WaitForShellThreads(std::chrono::seconds(10)));
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{rootPath + "/Docs"}}));
  EXPECT_EQ(opener.Calls().size(), 1u);
}

TEST_F(WindowOpenersTest, TheMediaSearchRunsOverAnExistingSyncFolderWithTheFileTypes) {
  controller.SearchNewFiles("/home/u/Music", "http://h/search");
  EXPECT_THAT(Take(), IsEmpty()) << "no file-type list yet";
  gFileTypesList.Set(std::make_unique<TFileTypesList>());
  controller.SearchNewFiles("/home/u/Music", "http://h/search");
  // The sync root arrives as the search folder, the caller's path as the browse folder and the
  // address unchanged.
  EXPECT_THAT(Take(),
              ElementsAre("search " + rootPath + " /home/u/Music http://h/search mp3 .mp3:"));
  std::filesystem::remove_all(rootPath);
  controller.SearchNewFiles("/home/u/Music", "http://h/search");
  EXPECT_THAT(Take(), IsEmpty()) << "the sync folder is gone";
}

}  // namespace
}  // namespace vexil::test

namespace vexil::test {
namespace {

// Back to choosing a sync folder: the "not set" notice only when no earlier
// sync-folder path is remembered.
TEST_F(WindowOpenersTest, ChoosingTheSyncFolderAgainSaysNotSetOnlyWithoutAnEarlierPath) {
  auto hints = std::make_shared<TRecordingHints>();
  SetHintManager(hints);
  // The expected notice is looked up in the same text table, so the test does not depend on the
  // wording.
  const std::string notSet = TranslatedText("SyncTranslation", "statusNotSet");
  desktop->FOldFolderPath.Set(rootPath);
  controller.OpenForCreateFolder();
  EXPECT_THAT(hints->hints, IsEmpty());
  desktop->FOldFolderPath.Set({});
  controller.OpenForCreateFolder();
  EXPECT_THAT(hints->hints, ElementsAre(std::pair{notSet, htInfo}));
  // Detaches the recording hints, so that later tests in the process do not report to them.
  SetHintManager(nullptr);
}

}  // namespace
}  // namespace vexil::test
