#pragma once

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Notifications.h"
#include "foundation/tests/LocalFilesTestSupport.h"
#include "foundation/tests/LogTestSupport.h"
#include "model/SyncController.h"
#include "platform/Trash.h"
#include "sync/tests/SyncedRow.h"
#include "tests/support/Eventually.h"

namespace vexil::test {

// What the doubles were asked, in order, from any thread.
class Calls {
 public:
  void Add(std::string call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }
  std::vector<std::string> Peek() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The names in the user's Trash.
inline std::vector<std::string> TrashedNames() {
  std::vector<std::string> names;
  for (const TrashEntry& entry : TrashEntries()) names.push_back(entry.name);
  return names;
}

// The tray notices shown, their texts in order (the program's hint
// manager while a test installs it).
class RecordingNotices : public IHintManager {
 public:
  using IHintManager::AddHint;
  void AddHint(const std::shared_ptr<TBaseHintItem>& item) override { texts.push_back(item->Msg); }
  std::vector<std::string> texts;
};

// A signed-in user's sync.db with one sync folder (id kRootId, root item of
// the same id) whose local root is a sandbox folder, the sync controller
// holding it, the program's controller with a recording main window and a
// recording test interface. Items are built as rows through `Folder` and
// `File`, whose paths follow their parents.
// Takes every place of the controller's folder-analysis limiter while it
// lives: a folder analysis asked for meanwhile waits there, counted in
// gThreadCount.AnalyzeSFolder, until End gives the program's stop (`tick`
// moves a held clock on for the limiter's waits) and waits for it to end,
// before the state it reads goes.
class HeldFolderAnalyses {
 public:
  explicit HeldFolderAnalyses(TSync& sync) : analyze_(sync.Analyze) {
    analyze_.busyJobs.fetch_add(kPlaces);
  }
  ~HeldFolderAnalyses() { End(); }
  HeldFolderAnalyses(const HeldFolderAnalyses&) = delete;
  HeldFolderAnalyses& operator=(const HeldFolderAnalyses&) = delete;

  // The folder analyses asked for so far.
  static int Asked() { return gThreadCount.AnalyzeSFolder.load(); }
  void End(const std::function<void()>& tick = {}) {
    if (ended_) return;
    ended_ = true;
    Desktop().stopProcess = true;
    EXPECT_TRUE(Eventually([&] {
      if (tick) tick();
      return Asked() == 0;
    }));
    analyze_.busyJobs.fetch_sub(kPlaces);
  }

 private:
  static constexpr int kPlaces = 1000;
  TAnalyzeProcess& analyze_;
  bool ended_ = false;
};

class SyncedItemTest : public LogTest {
 public:
  static constexpr std::int64_t kRootId = 100;

  SyncedItemTest() {
    desktop->FLoggedIn = true;
    Log().SetLogFileName(logFile);
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/user@example.com").string();
    CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
    db = GlobalDB();
    db->CreateDB();
    sqlite3_trace_v2(db->GetConnection(TTableList::tlConfig)->Handle(), SQLITE_TRACE_STMT,
                     &SyncedItemTest::Trace, this);
    CreateInterfaceController();
    mainWindow = std::make_shared<RecordingMainWindow>();
    gInterfaceController.Get()->MainWindow.Set(mainWindow);
    desktop->Services.SendTestEvent.Set([this](const std::string& e) { testEvents.push_back(e); });
    auto sync = std::make_unique<TSync>();
    this->sync = sync.get();
    gSync.Set(std::move(sync));
    rootPath = sandbox.Dir("Vexil").string();
    auto* folder = new TSyncFolder();
    folder->ID = kRootId;
    folder->PCFolder = rootPath;
    this->sync->List.Add(folder);
    paths[kRootId] = rootPath;
    Store(Row(kRootId, 0, "Vexil", false, sandbox.Root().string()));
  }
  ~SyncedItemTest() override {
    EndEngineThreads();
    gSync.Free();
    gInterfaceController.Get()->MainWindow.Set(nullptr);
    FreeInterfaceController();
    sqlite3_trace_v2(db->GetConnection(TTableList::tlConfig)->Handle(), 0, nullptr, nullptr);
    db.reset();
    FreeGlobalDB();
    DBResetAll(true);
  }

  // A synced file's history record starts the self-freeing thread that
  // reports finished files (TSyncFinishedThread), an item's error of no
  // known kind analyses the item again (TAnalyzeSTaskThread) and a folder's
  // start analyses the folder (TAnalyzeSFolderThread); they read the engine,
  // the account and the application state the fixtures free, so they are
  // told to stop by the program's stop flag and waited for before they go.
  void EndEngineThreads() {
    desktop->stopProcess = true;
    EXPECT_TRUE(Eventually([] {
      return gThreadCount.SyncFinished.load() == 0 && gThreadCount.AnalyzeSTask.load() == 0 &&
             gThreadCount.AnalyzeSFolder.load() == 0;
    }));
  }

  // A folder or file row below `parent` (synced unless told), its local
  // path remembered for its children.
  TOwnedRef<TSyncTask> Folder(std::int64_t id, std::int64_t parent, const std::string& name,
                              TSyncTaskStatus status = TSyncTaskStatus::stsSynced) {
    auto item = Row(id, parent, name, false, paths.at(parent));
    item->Status = status;
    paths[id] = paths.at(parent) + "/" + name;
    return Store(std::move(item));
  }
  TOwnedRef<TSyncTask> File(std::int64_t id, std::int64_t parent, const std::string& name,
                            TSyncTaskStatus status = TSyncTaskStatus::stsSynced) {
    auto item = Row(id, parent, name, true, paths.at(parent));
    item->Status = status;
    return Store(std::move(item));
  }
  // A transfer task row of a file item, saved with the item.
  void GiveTask(TSyncTask& item, std::int64_t taskId, std::int64_t uploadId = 0) {
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->id = taskId;
    task->isFile = item.isFile;
    task->name = item.name;
    task->directory = item.directory;
    task->parentID = item.parentId;
    task->UploadId = uploadId;
    task->Action = taskId < 0 ? TSyncTaskAction::staUpload : TSyncTaskAction::staDownload;
    ASSERT_TRUE(db->AddItem(TTableList::tlDTask, task.get()));
    item.DTask_id = taskId;
    ASSERT_TRUE(item.Save({TSyncTaskParam::stpDTaskId}));
  }

  // The row as stored now; nil when it is gone.
  TOwnedRef<TSyncTask> Read(std::int64_t id, bool isFile = false) {
    return db->GetSTaskById(0, id, isFile);
  }
  TSyncTaskStatus StatusOf(std::int64_t id, bool isFile = false) {
    auto row = Read(id, isFile);
    EXPECT_TRUE(row) << "no row " << id;
    return row ? row->Status : TSyncTaskStatus::stsDeleted;
  }
  bool TaskExists(std::int64_t taskId, bool isFile = true) {
    return static_cast<bool>(db->GetDTaskById(taskId, isFile));
  }
  // The transfer task the item's row names, as "<upload|download> <path>
  // <size>"; empty when the row, or its task, is gone or names none.
  std::string TransferOf(std::int64_t id, bool isFile = true) {
    const auto row = Read(id, isFile);
    if (!row || row->DTask_id == 0) return "";
    const auto task = db->GetDTaskById(row->DTask_id, isFile);
    if (!task) return "";
    const bool up = task->Action == TSyncTaskAction::staUpload;
    return std::string(up ? "upload " : "download ") + task->directory + "/" + task->name + " " +
           std::to_string(task->FileSize.load());
  }
  // The transfer tasks stored.
  std::int64_t StoredTransfers() { return Count("SELECT COUNT(*) FROM DTask"); }
  std::int64_t Count(const std::string& sql) {
    return db->GetConnection(TTableList::tlConfig)->ExecInt64(sql);
  }
  // The main window's messages of that number since the last call.
  int Posted(std::uint32_t msg) {
    mainWindow->Pump();
    int count = 0;
    for (const Message& m : mainWindow->messages) count += m.msg == msg ? 1 : 0;
    mainWindow->messages.clear();
    return count;
  }
  // Statements sent to sync.db since the last call that start with `prefix`.
  std::vector<std::string> Sent(const std::string& prefix) {
    const std::lock_guard lock(sentMutex);
    std::vector<std::string> found;
    for (const auto& s : sent) {
      if (s.rfind(prefix, 0) == 0) found.push_back(s);
    }
    sent.clear();
    return found;
  }

  std::shared_ptr<TSQLiteDB> db;
  std::shared_ptr<RecordingMainWindow> mainWindow;
  TSync* sync = nullptr;
  std::string rootPath;
  std::map<std::int64_t, std::string> paths;  // id -> local path of the folders
  std::vector<std::string> testEvents;

 private:
  static TOwnedRef<TSyncTask> Row(std::int64_t id, std::int64_t parent, const std::string& name,
                                  bool isFile, const std::string& directory) {
    return SyncedRow(id, parent, name, isFile, directory, kRootId);
  }
  TOwnedRef<TSyncTask> Store(TOwnedRef<TSyncTask> item) {
    EXPECT_TRUE(item->Save({}, true)) << item->name;
    return item;
  }
  static int Trace(unsigned, void* self, void*, void* text) {
    auto* test = static_cast<SyncedItemTest*>(self);
    const std::string sql = text ? static_cast<const char*>(text) : "";
    if (sql.rfind("--", 0) == 0) return 0;
    const std::lock_guard lock(test->sentMutex);
    test->sent.push_back(sql);
    return 0;
  }

  std::mutex sentMutex;
  std::vector<std::string> sent;
};

}  // namespace vexil::test
