// The task windows over the engine's lists of a signed-in program and the
// user's real sync.db, on the offscreen platform and the test's clock.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/ControllerSupport.h"
#include "app/controller/GUI.h"
#include "app/controller/SecondaryWindows.h"
#include "app/tasks/TaskRows.h"
#include "app/tasks/TasksController.h"
#include "database/DB.h"
#include "foundation/InterfaceController.h"
#include "foundation/WindowMessages.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncControllerWork.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncList.h"
#include "sync/SyncListCreate.h"
#include "sync/SyncQueue.h"
#include "sync/tests/SyncedRow.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/SyncTrees.h"
#include "transfer/SyncProcess.h"
#include "windows/tasks/Tasks.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtInput.h"
#include "windows/tests/UserDataWindowTest.h"

namespace vexil::test {
namespace {

using A = TSyncHistoryTaskAction;
using S = TDownloadTaskStatus;

class TasksWindowTest : public UserDataWindowTest {
 protected:
  static constexpr std::int64_t kFolderId = 100;

  TasksWindowTest() { RegisterTaskForms(); }
  ~TasksWindowTest() override {
    if (holder) holder->Clear();
    clock.SetMode(FakeClock::Mode::Auto);
    EXPECT_TRUE(PumpUntil([] { return TfTasks::RetryThreads() == 0; }));
    EXPECT_TRUE(PumpUntil([] { return gThreadCount.AnalyzeSTask == 0; }));
  }

  // The window of the action, shown as the main window's status shows it.
  TfTasks* Open(A action) {
    holder = std::dynamic_pointer_cast<TTasksController>(TasksController());
    EXPECT_TRUE(holder);
    if (!holder) return nullptr;
    const auto form = holder->GetTasksForm(action);
    auto* window = dynamic_cast<TfTasks*>(form.get());
    form->Show();
    EXPECT_TRUE(PumpUntil([window] { return !window->Overlay()->On(); }));
    return window;
  }
  static void AddError(std::int64_t id, const std::string& name, const std::string& text,
                       bool isFile = true) {
    TOwnedRef<TSTaskError> error(new TSTaskError());
    error->STask_id = id;
    error->name = name;
    error->text = text;
    error->isFile = isFile;
    error->directory = "/home/ann/Vexil/docs";
    Sync().ActiveTasks.AddTask(A::shtaNone, TOwnedRef<TSharedObject>(error.release()));
  }
  static void RemoveError(std::int64_t id, bool isFile = true) {
    Sync().ActiveTasks.DeleteTaskById(A::shtaNone, id, isFile);
  }
  // A transfer row of the database.
  static void AddTransfer(std::int64_t id, const std::string& name, S status,
                          TSyncTaskAction action = TSyncTaskAction::staUpload,
                          std::int64_t size = 1000, std::int64_t loaded = 0) {
    TOwnedRef<TDownloadTask> task(new TDownloadTask());
    task->id = id;
    task->isFile = true;
    task->name = name;
    task->directory = "/home/ann/Vexil";
    task->Status = status;
    task->Action = action;
    task->FileSize = size;
    task->LoadSize = loaded;
    ASSERT_TRUE(GlobalDB()->AddItem(TTableList::tlDTask, task.get()));
    // A transfer is listed with the synced item it belongs to.
    auto item = SyncedRow(100000 + id, 1, name, true, task->directory, kFolderId);
    item->DTask_id = id;
    ASSERT_TRUE(item->Save({}, true));
  }
  static std::vector<std::string> Names(const TfTasks* form) {
    std::vector<std::string> names;
    for (int i = 0; i < form->List()->topLevelItemCount(); ++i)
      names.push_back(form->List()->topLevelItem(i)->text(0).toStdString());
    return names;
  }
  static std::string SelectedName(const TfTasks* form) {
    const auto selected = form->List()->selectedItems();
    return selected.isEmpty() ? "" : selected.front()->text(0).toStdString();
  }
  // Asks for a rebuild and lets the timer tick once.
  void Rebuild(TfTasks* form) {
    const int before = form->FillCount();
    form->NeedUpdateList();
    clock.Advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(
        PumpUntil([form, before] { return form->FillCount() > before && form->TimerEnabled(); }));
  }
  static QAction* Item(TfTasks* form, const char* name) { return form->findChild<QAction*>(name); }

  std::shared_ptr<TTasksController> holder;
};

TEST_F(TasksWindowTest, TheErrorListSortsByIdAndShowsThePaymentLink) {
  RecordingOpener opener(sandbox);
  AddError(3, "three.txt", "The file is busy");
  AddError(7, "seven.iso", TranslatedText("Errors", "uploadFileLarge"));
  AddError(5, "five\nlines.txt", "Access denied");
  TfTasks* form = Open(A::shtaNone);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->windowTitle(), QT("TaskForm", "shtaNone"));
  EXPECT_EQ(Events(), std::vector<std::string>{"Tasks"});
  EXPECT_EQ(Names(form), (std::vector<std::string>{"seven.iso", "five lines.txt", "three.txt"}));
  EXPECT_EQ(form->List()->columnWidth(0), 180);
  EXPECT_EQ(form->List()->columnWidth(1), 300);
  EXPECT_EQ(form->List()->width(), 180 + 300 + 30);
  EXPECT_EQ(form->List()->height(), 270);
  const std::string link = TranslatedText("Errors", "uploadFileLarge") + ". " +
                           TranslatedText("STaskPropertiesForm", "buyPremium");
  EXPECT_EQ(form->List()->topLevelItem(0)->text(1).toStdString(), link);

  QWidget* viewport = form->List()->viewport();
  SendMouse(viewport, QEvent::MouseMove, CellPoint(form->List(), 0, 1, 10));
  EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", GrabState("errors-payment-link")));
  SendMouse(viewport, QEvent::MouseMove, CellPoint(form->List(), 1, 1, 10));
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor) << "no link in that row";
  Click(viewport, CellPoint(form->List(), 0, 0, 10));
  Click(viewport, CellPoint(form->List(), 0, 1, 10));
  SendMouse(viewport, QEvent::MouseMove, CellPoint(form->List(), 0, 1, 10));
  Click(viewport, CellPoint(form->List(), 0, 1, 10));
  const auto calls = opener.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u) << "only the click on the link opens";
  EXPECT_EQ(calls[0].back(), PaymentPage());
}

TEST_F(TasksWindowTest, ARebuildWaitsForTheNextTickAndTheSelectionFollowsItsRow) {
  clock.SetMode(FakeClock::Mode::Manual);
  for (int id = 1; id <= 5; ++id) AddError(id, "e" + std::to_string(id), "failed");
  TfTasks* form = Open(A::shtaNone);
  ASSERT_TRUE(form);
  ASSERT_EQ(Names(form), (std::vector<std::string>{"e5", "e4", "e3", "e2", "e1"}));
  form->List()->topLevelItem(2)->setSelected(true);  // e3

  AddError(6, "e6", "failed");
  holder->UpdateLists();
  EXPECT_TRUE(form->NeedsUpdate());
  clock.Advance(std::chrono::milliseconds(400));
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(form->List()->topLevelItemCount(), 5) << "not before the tick";
  clock.Advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(PumpUntil([form] { return form->List()->topLevelItemCount() == 6; }));
  EXPECT_TRUE(PumpUntil([form] { return form->TimerEnabled(); }));
  EXPECT_EQ(SelectedName(form), "e3") << "the same row";

  RemoveError(3);
  Rebuild(form);
  EXPECT_EQ(SelectedName(form), "e2") << "the row that took its place (e3 stood fourth)";
  RemoveError(1);
  RemoveError(2);
  RemoveError(4);
  Rebuild(form);
  EXPECT_EQ(Names(form), (std::vector<std::string>{"e6", "e5"}));
  EXPECT_EQ(SelectedName(form), "e5") << "the last row of a shorter list";
}

TEST_F(TasksWindowTest, TransfersInTheirGroupsWithTheirProgressAndACutList) {
  AddTransfer(1, "waiting.bin", S::dtsReady, TSyncTaskAction::staDownload);
  AddTransfer(2, "failed.bin", S::dtsError);
  AddTransfer(3, "loading.bin", S::dtsLoading, TSyncTaskAction::staUpload, 1000, 333);
  TfTasks* form = Open(A::shtaUploaded);
  ASSERT_TRUE(form);
  EXPECT_EQ(form, dynamic_cast<TfTasks*>(holder->GetTasksForm(A::shtaDownloaded).get()))
      << "uploads and downloads share the window";
  EXPECT_EQ(form->windowTitle(), QT("TaskForm", "shtaActive"));
  EXPECT_EQ(Names(form), (std::vector<std::string>{"loading.bin", "waiting.bin", "failed.bin"}));
  const QTreeWidgetItem* loading = form->List()->topLevelItem(0);
  EXPECT_EQ(loading->text(2).toStdString(), "    33.3 %");
  EXPECT_EQ(loading->text(3), QT("ProcessingStatus", "starting"));
  EXPECT_EQ(form->List()->topLevelItem(1)->text(3), QT("ProcessingStatus", "FileInQueue"));
  EXPECT_EQ(form->List()->topLevelItem(2)->text(3), QT("TaskHint", "Error"));
  EXPECT_TRUE(loading->textAlignment(2) & Qt::AlignRight);
  // The columns keep their width where their texts fit in it and widen where
  // not (a waiting row's status is longer): the grab checks the texts.
  for (int column = 1; column <= 2; ++column) EXPECT_EQ(form->List()->columnWidth(column), 85);
  EXPECT_GT(form->List()->columnWidth(3), 85);
  EXPECT_FALSE(form->MoreTasksExists());
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", GrabState("transfers")));

  // The live task has finished meanwhile: its row goes and a rebuild is asked.
  TOwnedRef<TDownloadTask> live(new TDownloadTask());
  live->id = 3;
  live->isFile = true;
  live->name = "loading.bin";
  live->Status = S::dtsLoaded;
  live->Action = TSyncTaskAction::staUpload;
  Sync().ActiveTasks.AddTask(A::shtaUploaded, TOwnedRef<TSharedObject>(live.release()));
  Rebuild(form);
  EXPECT_EQ(Names(form), (std::vector<std::string>{"waiting.bin", "failed.bin"}));
  EXPECT_TRUE(form->NeedsUpdate());
  // Loading again: the live task's progress shows.
  {
    const auto again = Sync().ActiveTasks.GetTaskById(A::shtaUploaded, 3, true);
    auto* task = dynamic_cast<TDownloadTask*>(again.get());
    ASSERT_TRUE(task);
    task->Status = S::dtsLoading;
    task->FileSize = 1000;
    task->LoadSize = 1000;
  }
  Rebuild(form);
  ASSERT_EQ(Names(form).front(), "loading.bin");
  EXPECT_EQ(form->List()->topLevelItem(0)->text(2).toStdString(), "100 %");

  // A transfer added by id joins the list while it is not cut.
  AddTransfer(4, "added.bin", S::dtsReady);
  Bus().PostMessage(form->GetHandle(), WM_TASK_ADDED, 3, 0, std::int64_t{4});
  ASSERT_TRUE(PumpUntil([form] { return form->List()->topLevelItemCount() == 4; }));
  const std::vector<std::string> names = Names(form);
  EXPECT_NE(std::find(names.begin(), names.end(), "added.bin"), names.end());

  for (int id = 10; id < 106; ++id) AddTransfer(id, "many" + std::to_string(id), S::dtsReady);
  Rebuild(form);
  EXPECT_EQ(form->List()->topLevelItemCount(), kActiveListLimit + 1);
  EXPECT_EQ(Names(form).back(), "...");
  EXPECT_TRUE(form->MoreTasksExists());
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", GrabState("transfers-cut")));
  AddTransfer(200, "refused.bin", S::dtsReady);
  Bus().PostMessage(form->GetHandle(), WM_TASK_ADDED, 3, 0, std::int64_t{200});
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(form->List()->topLevelItemCount(), 101) << "no insert into a cut list";
}

TEST_F(TasksWindowTest, NinetyNineTransfersAreNotCut) {
  for (int id = 1; id <= 99; ++id) AddTransfer(id, "t" + std::to_string(id), S::dtsReady);
  TfTasks* form = Open(A::shtaDownloaded);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->List()->topLevelItemCount(), 99);
  EXPECT_NE(Names(form).back(), "...");
}

TEST_F(TasksWindowTest, RestartActsOnTheRememberedRowsItem) {
  // An item with a failed upload, an excluded one, and one no longer there.
  auto failed = SyncedRow(11, 1, "failed.txt", true, "/home/ann/Vexil", kFolderId);
  failed->DTask_id = -11;
  ASSERT_TRUE(failed->Save({}, true));
  TOwnedRef<TDownloadTask> upload(new TDownloadTask());
  upload->id = -11;
  upload->name = "failed.txt";
  upload->Status = S::dtsError;
  upload->Action = TSyncTaskAction::staUpload;
  ASSERT_TRUE(GlobalDB()->AddItem(TTableList::tlDTask, upload.get()));
  auto excluded = SyncedRow(12, 1, "excluded.txt", true, "/home/ann/Vexil", kFolderId);
  excluded->stopType = TSyncStopType::sstManually;
  ASSERT_TRUE(excluded->Save({}, true));
  AddError(11, "failed.txt", "failed");
  AddError(12, "excluded.txt", "excluded");
  AddError(13, "gone.txt", "gone");
  TfTasks* form = Open(A::shtaNone);
  ASSERT_TRUE(form);
  const auto select = [form](const std::string& name) {
    for (int i = 0; i < form->List()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = form->List()->topLevelItem(i);
      row->setSelected(row->text(0).toStdString() == name);
    }
  };

  select("gone.txt");
  form->PreparePopup();
  EXPECT_TRUE(Item(form, "miRestart")->isVisible());
  EXPECT_TRUE(Item(form, "miRetryAll")->isVisible());
  EXPECT_TRUE(Item(form, "miOpenFolder")->isVisible());
  Item(form, "miRestart")->trigger();
  EXPECT_FALSE(Sync().ActiveTasks.GetTaskById(A::shtaNone, 13, true)) << "the error left the list";
  EXPECT_EQ(Names(form), (std::vector<std::string>{"excluded.txt", "failed.txt"}));

  select("failed.txt");
  Item(form, "miRestart")->trigger();
  EXPECT_EQ(GetDTask(-11, true)->Status, S::dtsReady) << "restarted";

  select("excluded.txt");
  const TDateTime before = Now();
  clock.Advance(std::chrono::seconds(5));
  Item(form, "miRestart")->trigger();
  const auto live = Sync().ActiveTasks.GetTaskById(A::shtaNone, 12, true);
  ASSERT_TRUE(live);
  EXPECT_GT(dynamic_cast<TSTaskError*>(live.get())->lastCheck, before) << "checked again now";
}

TEST_F(TasksWindowTest, RetryAllRetriesEveryErrorOnceAtMostTwentyOneAtATime) {
  clock.SetMode(FakeClock::Mode::Manual);
  for (int id = 1; id <= 50; ++id) AddError(id, "gone" + std::to_string(id), "failed");
  TfTasks* form = Open(A::shtaNone);
  ASSERT_TRUE(form);
  clock.ClearSleeps();
  Item(form, "miRetryAll")->trigger();
  Pump();
  EXPECT_TRUE(form->Overlay()->On());
  EXPECT_FALSE(Item(form, "miRetryAll")->isEnabled());
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", GrabState("busy")));
  // Every item is gone: each retry takes its error out of the list.
  EXPECT_TRUE(Eventually([this] {
    clock.Advance(std::chrono::milliseconds(50));
    Pump();
    return Sync().ActiveTasks.Error.Count() == 0 && TfTasks::RetryThreads() == 0;
  }));
  EXPECT_LE(TfTasks::MostRetryThreads(), 21);
  int pauses = 0;
  for (const auto& sleep : clock.Sleeps()) pauses += sleep == std::chrono::milliseconds(50);
  EXPECT_GE(pauses, 50) << "a pause between starts";
  EXPECT_TRUE(PumpUntil([form] { return !form->Overlay()->On(); }));
  Rebuild(form);
  EXPECT_EQ(form->List()->topLevelItemCount(), 0);
}

TEST_F(TasksWindowTest, MessagesOfAQuietWindowAndTheOtherKinds) {
  clock.SetMode(FakeClock::Mode::Manual);  // no tick rebuilds meanwhile
  AddError(21, "folder", "failed", false);
  AddError(22, "file.txt", "failed", true);
  TfTasks* form = Open(A::shtaNone);
  ASSERT_TRUE(form);
  Bus().PostMessage(form->GetHandle(), WM_TASK_REMOVED, 3, 0, std::int64_t{21});
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(form->List()->topLevelItemCount(), 2) << "another window's action";
  Bus().PostMessage(form->GetHandle(), WM_TASK_REMOVED, 0, 0, std::int64_t{21});
  ASSERT_TRUE(PumpUntil([form] { return form->List()->topLevelItemCount() == 1; }));
  EXPECT_TRUE(form->NeedsUpdate());
  Bus().PostMessage(form->GetHandle(), WM_TASK_REMOVED, 0, 0, std::int64_t{999});
  Pump();
  EXPECT_EQ(form->List()->topLevelItemCount(), 1) << "no row of that id";

  form->close();
  EXPECT_FALSE(form->isVisible()) << "closing hides";
  EXPECT_FALSE(form->NeedsUpdate());
  Bus().PostMessage(form->GetHandle(), WM_TASKS_UPDATED, 0, 0);
  Pump();
  EXPECT_FALSE(form->NeedsUpdate()) << "a hidden window is not quiet";
  EXPECT_EQ(holder->GetTasksForm(A::shtaNone).get(), form) << "the slot keeps it";

  TfTasks* moved = Open(A::shtaMoved);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->windowTitle(), QT("TaskForm", "shtaMoved"));
  EXPECT_EQ(moved->List()->topLevelItemCount(), 0) << "no rows for that kind";
}

// The real engine in this process on a sync folder of the sandbox, against
// the suite's service: what the errors window shows of an upload the
// service refuses, and what its Restart does.
class TasksLargerFontTest : public TLargerFontTest<TasksWindowTest> {};

// Each grabbed state of the error and transfer windows, on a desktop whose
// font is one point larger, shows every text whole: the headers, the
// errors' texts and the transfers' progress and status after the names.
TEST_F(TasksLargerFontTest, EachStateShowsEveryTextWhole) {
  clock.SetMode(FakeClock::Mode::Manual);  // no tick rebuilds meanwhile
  AddError(3, "three.txt", "The file is busy");
  AddError(7, "seven.iso", TranslatedText("Errors", "uploadFileLarge"));
  for (int id = 10; id < 40; ++id) AddError(id, "gone" + std::to_string(id), "failed");
  TfTasks* form = Open(A::shtaNone);
  ASSERT_TRUE(form);
  ASSERT_TRUE(InLargerFont(*form->List()->header()));
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", LargerState("errors-payment-link")));
  clock.ClearSleeps();
  Item(form, "miRetryAll")->trigger();
  Pump();
  ASSERT_TRUE(form->Overlay()->On());
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", LargerState("busy")));
  EXPECT_TRUE(Eventually([this] {
    clock.Advance(std::chrono::milliseconds(50));
    Pump();
    return Sync().ActiveTasks.Error.Count() == 0 && TfTasks::RetryThreads() == 0;
  }));
  ASSERT_TRUE(PumpUntil([form] { return !form->Overlay()->On(); }));

  AddTransfer(1, "waiting.bin", S::dtsReady, TSyncTaskAction::staDownload);
  AddTransfer(2, "failed.bin", S::dtsError);
  AddTransfer(3, "loading.bin", S::dtsLoading, TSyncTaskAction::staUpload, 1000, 333);
  form = Open(A::shtaUploaded);
  ASSERT_TRUE(form);
  ASSERT_EQ(form->List()->topLevelItemCount(), 3);
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", LargerState("transfers")));
  for (int id = 10; id < 110; ++id) AddTransfer(id, "many" + std::to_string(id), S::dtsReady);
  Rebuild(form);
  ASSERT_TRUE(form->MoreTasksExists());
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", LargerState("transfers-cut")));
}

class TasksWindowUploadTest : public TasksWindowTest {
 protected:
  TasksWindowUploadTest() {
    CreateGlobals();  // the registry of live objects, which the engine asks
    // The history service answers on the API's host and port.
    desktop->SetServer("127.0.0.1:" + std::to_string(Service().Port()));
    desktop->Path.partsDir = sandbox.Dir("user/parts").string();
    desktop->Path.tempDir = sandbox.Dir("user/tmp").string();
    // The account's limits, as the account data of the program bring them.
    const IMyWeb web = AcquireMyWeb();
    EXPECT_TRUE(web && web->login(true).empty());
    bool isError = false;
    account->premium = web->isAccountPremium(isError);
    account->OwnedSizeLimit = web->getOwnedSizeLimit();
    account->NotOwnedSizeLimit = web->getNotOwnedSizeLimit();
    account->FreeSpace = web->getFreeSpace();
    Sync().Process = std::make_shared<TSyncProcess>();
    // No program around the engine: its host answers nothing.
    InstallSyncEngine(nullptr);
    root = sandbox.Dir("Corvane");
  }
  ~TasksWindowUploadTest() override {
    // The engine's work ends before its folder and data go.
    historyTimer = false;
    if (folder.get() != nullptr) {
      EXPECT_TRUE(Run([this] { return EngineIdle(); }, std::chrono::seconds(60)));
    }
    folder = TSyncFolderRef();
  }

  // Synchronizes the sandbox's sync folder as a new one of the account's root.
  void StartEngine() {
    Load(Sync().List);
    folder = CreateSFolder(Sync().List, "Corvane", 0, root.string(), 0, 0);
    ASSERT_TRUE(folder.get());
    Synchronize(*folder.get(), mainWindow->GetHandle(), true, false, false);
  }
  // Handles what waits for the main thread (the main window's messages
  // too) and, while the engine runs, asks the service's history every
  // second as the program's timer does, until `done` holds, bounded on real
  // time.
  ::testing::AssertionResult Run(const std::function<bool()>& done,
                                 std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    return Eventually(
        [&] {
          Pump();
          mainWindow->Messages();
          const auto now = std::chrono::steady_clock::now();
          if (historyTimer && now >= nextHistory && !HistoryPassRuns()) {
            CheckSiteHistory(mainWindow->GetHandle(), {});
            nextHistory = now + std::chrono::seconds(1);
          }
          return done();
        },
        bound, std::chrono::milliseconds(20));
  }
  static bool HistoryPassRuns() {
    const auto slot = Sync().CheckSiteHistoryThread;
    const std::lock_guard guard(slot->lock);
    return slot->exists && !slot->suspended;
  }
  bool EngineIdle() {
    const TThreadCount& threads = gThreadCount;
    TSyncFolder& f = *folder.get();
    return f.Status() == TSyncFolderStatus::sfsAnalyzed && threads.AnalyzeSFolder == 0 &&
           threads.AnalyzeSTask == 0 && threads.StartSync == 0 && threads.SyncQueue == 0 &&
           !Sync().Process->Active() && !f.QueueInProcess && SyncQueueOf(f).TasksCount() == 0 &&
           !f.CheckHistoryInProcess && !HistoryPassRuns();
  }
  // The window's rows after a rebuild on the next tick.
  ::testing::AssertionResult RowsBecome(TfTasks* form, const std::vector<std::string>& names) {
    return Run([&] {
      if (!form->NeedsUpdate()) form->NeedUpdateList();
      clock.Advance(std::chrono::milliseconds(500));
      Pump();
      return Names(form) == names;
    });
  }
  // The popup of the row as the right mouse button opens it.
  QMenu* PopupOn(TfTasks* form, int row) {
    QWidget* viewport = form->List()->viewport();
    const QPoint at = CellPoint(form->List(), row, 0, 10);
    Click(viewport, at, Qt::RightButton);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    QMenu* menu = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
      menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      return menu != nullptr && menu->isVisible();
    }));
    return menu;
  }
  static bool Hidden(const std::string& relative) {
    return std::filesystem::path(relative).filename().string().starts_with(".");
  }

  // The errors window with the row of a file whose upload the service
  // refused, the engine having given up on it; null when it never shows.
  TfTasks* OpenRefusedUpload() {
    std::ofstream(root / "notes.txt", std::ios::binary) << "the notes of the meeting";
    Service().ScriptFault("/upload", "alert", 1000, kRefusal);
    StartEngine();
    if (HasFatalFailure()) return nullptr;
    EXPECT_TRUE(Run([] { return Sync().ActiveTasks.Error.Count() == 1; }))
        << Sandbox::ReadFile(logFile);
    TfTasks* form = Open(A::shtaNone);
    if (form == nullptr || !RowsBecome(form, {"notes.txt"})) {
      ADD_FAILURE() << "no row of the refused upload";
      return nullptr;
    }
    return form;
  }
  static constexpr const char* kRefusal = "cause=5432 no fileobj";

  std::filesystem::path root;
  TSyncFolderRef folder;
  bool historyTimer = true;
  std::chrono::steady_clock::time_point nextHistory;
};

TEST_F(TasksWindowUploadTest, AnUploadTheServiceRefusedIsRestartedFromItsRowAndArrives) {
  // The engine gives up on the file: its error row shows why.
  TfTasks* form = OpenRefusedUpload();
  ASSERT_TRUE(form);
  EXPECT_NE(form->List()->topLevelItem(0)->text(1).toStdString().find(kRefusal), std::string::npos)
      << form->List()->topLevelItem(0)->text(1).toStdString();
  EXPECT_EQ(ServiceTree(Service(), login).count("notes.txt"), 0u);
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", GrabState("errors-failed-upload")));

  // The service takes uploads again, but the engine leaves the file alone
  // through its history passes: it waits for the user.
  Service().ClearFaults();
  const std::size_t passes = PathCalls("/rest/history");
  ASSERT_TRUE(Run([&] { return PathCalls("/rest/history") >= passes + 3; }));
  ASSERT_TRUE(Run([this] { return EngineIdle(); }));
  EXPECT_EQ(ServiceTree(Service(), login).count("notes.txt"), 0u);
  // The user restarts the file from its row.
  QMenu* menu = PopupOn(form, 0);
  ASSERT_TRUE(menu);
  QAction* restart = Item(form, "miRestart");
  ASSERT_TRUE(restart->isVisible());
  EXPECT_TRUE(SaveScreen(*menu, "TfTasks", GrabState("errors-popup")));
  Click(menu, menu->actionGeometry(restart).center());

  EXPECT_TRUE(Run([&] {
    return static_cast<bool>(SameTrees(LocalTree(root, Hidden), ServiceTree(Service(), login)));
  }));
  ExpectSameTrees(LocalTree(root, Hidden), ServiceTree(Service(), login));
  EXPECT_TRUE(ServiceTree(Service(), login).count("notes.txt"));
  EXPECT_TRUE(RowsBecome(form, {})) << "the error went with the upload";
}

// The refused upload's row and its popup menu on a desktop whose font is
// one point larger: the error's text after the name, the headers and the
// menu's items show whole.
class TasksUploadLargerFontTest : public TLargerFontTest<TasksWindowUploadTest> {};

TEST_F(TasksUploadLargerFontTest, TheRefusedUploadAndItsMenuShowEveryTextWhole) {
  TfTasks* form = OpenRefusedUpload();
  ASSERT_TRUE(form);
  ASSERT_TRUE(InLargerFont(*form->List()->header()));
  EXPECT_TRUE(SaveScreen(*form, "TfTasks", LargerState("errors-failed-upload")));
  QMenu* menu = PopupOn(form, 0);
  ASSERT_TRUE(menu);
  ASSERT_TRUE(InLargerFont(*menu));
  EXPECT_TRUE(SaveScreen(*menu, "TfTasks", LargerState("errors-popup")));
  menu->close();
}

}  // namespace
}  // namespace vexil::test
