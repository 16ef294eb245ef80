#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/FakeClock.h"
#include "transfer/ActiveTotals.h"
#include "transfer/SyncProcess.h"
#include "transfer/SyncProcessHost.h"
#include "transfer/TransferTaskHooks.h"

namespace vexil::test {

// Waits (bounded, real time) until `condition` holds; true if it did.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The sync process's view of the task operations and the sync controller,
// recorded. A started task is marked loading in its row and counted as a
// running job, as its file thread would do; a folder or a task without
// direction is marked loaded.
class RecordingHost : public ISyncProcessHost {
 public:
  bool StartLoad(TDownloadTask& task, TProcessType, WindowHandle) override {
    {
      std::unique_lock lock(mutex_);
      blocked_ = hold_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !hold_; });
      blocked_ = false;
    }
    const bool started = !refuse;
    if (started) {
      SetStatus(task, TDownloadTaskStatus::dtsLoading);
      if (countJobs && process != nullptr) {
        (task.Action == TSyncTaskAction::staUpload ? process->busyUJobs : process->busyDJobs)++;
      }
    }
    // Recorded once the start is done, so a test that sees it sees its effects.
    Record("start " + std::to_string(task.id));
    return started;
  }
  void SetLoaded(TDownloadTask& task, TProcessType, WindowHandle) override {
    Record("loaded " + std::to_string(task.id));
    SetStatus(task, TDownloadTaskStatus::dtsLoaded);
  }
  void CreateDir(TDownloadTask& task, TProcessType) override {
    Record("dir " + std::to_string(task.id));
    SetStatus(task, TDownloadTaskStatus::dtsLoaded);
  }
  void Stop(TDownloadTask& task, TProcessType) override {
    Record("stop " + std::to_string(task.id));
  }
  void LockActiveTasks() override {
    if (onLock) onLock();
  }
  void UnlockActiveTasks() override {}
  void StopActiveTasks() override { Record("stop active"); }
  void ShowSummary() override {
    Record("summary");
    if (onSummary) onSummary();
  }

  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int CountOf(const std::string& prefix) {
    int n = 0;
    for (const auto& call : Calls()) n += call.starts_with(prefix);
    return n;
  }
  // While held, StartLoad waits (in the scheduler's thread) until Release.
  void Hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  bool WaitUntilBlocked() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return blocked_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }

  TSyncProcess* process = nullptr;
  std::atomic<bool> refuse{false};
  std::atomic<bool> countJobs{true};
  std::function<void()> onLock;
  std::function<void()> onSummary;

 private:
  void Record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  static void SetStatus(TDownloadTask& task, TDownloadTaskStatus status) {
    task.Status = status;
    GlobalDB()->UpdateDTaskEx(&task, {TDownloadTaskParam::dtpStatus}, 0);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  bool hold_ = false;
  bool blocked_ = false;
};

// The signed-in user's sync database and parts folder in the sandbox, made
// for the test and freed after it.
class UserDatabase {
 public:
  UserDatabase(TDesktop& desktop, const Sandbox& sandbox) {
    desktop.Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/user").string();
    desktop.Path.partsDir = sandbox.Dir("home/.local/share/Vexil/user/parts").string();
    CreateGlobalDB(desktop.Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
  }
  ~UserDatabase() {
    FreeGlobalDB();
    DBResetAll(true);
  }
  UserDatabase(const UserDatabase&) = delete;
  UserDatabase& operator=(const UserDatabase&) = delete;
};

// A ready sync download of the account's file `id` into `dir`, with the
// synced item that refers to it, stored in the user's database.
inline TOwnedRef<TDownloadTask> AddSyncDownload(std::int64_t id, const std::string& name,
                                                std::int64_t size, const std::string& dir) {
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  task->id = id;
  task->name = name;
  task->directory = dir;
  task->FileSize = size;
  task->Action = TSyncTaskAction::staDownload;
  task->Status = TDownloadTaskStatus::dtsReady;
  EXPECT_TRUE(GlobalDB()->AddDTask(*task));
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->id = id;
  item->DTask_id = id;
  item->name = name;
  item->directory = dir;
  item->SFolder_id = 1;
  EXPECT_TRUE(GlobalDB()->AddSTask(*item));
  return task;
}

// A signed-in program with its sync database, the main window recorded and
// the sync process host recorded.
class TransferTest : public ServerApiTest {
 protected:
  TransferTest() { SetSyncProcessHost(host); }
  ~TransferTest() override { SetSyncProcessHost(nullptr); }

  // A transfer task's row, with the synced item that refers to it.
  TOwnedRef<TDownloadTask> AddTask(std::int64_t id, TSyncTaskAction action,
                                   TDownloadTaskStatus status = TDownloadTaskStatus::dtsReady,
                                   bool isFile = true) {
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->id = id;
    task->name = "t" + std::to_string(id);
    task->Status = status;
    task->Action = action;
    task->isFile = isFile;
    task->FileSize = 10;
    EXPECT_TRUE(GlobalDB()->AddDTask(*task));
    TOwnedRef<TSyncTask> item(new TSyncTask);
    item->id = id;
    item->DTask_id = id;
    item->isFile = isFile;
    item->SFolder_id = 1;
    EXPECT_TRUE(GlobalDB()->AddSTask(*item));
    return task;
  }
  TDownloadTaskStatus StatusOf(std::int64_t id, bool isFile = true) {
    TOwnedRef<TDownloadTask> task = GlobalDB()->GetDTaskById(id, isFile);
    return task ? task->Status.load() : TDownloadTaskStatus::dtsDeleted;
  }
  void SetStatus(std::int64_t id, TDownloadTaskStatus status) {
    TOwnedRef<TDownloadTask> task = GlobalDB()->GetDTaskById(id, true);
    ASSERT_TRUE(task);
    task->Status = status;
    ASSERT_TRUE(GlobalDB()->UpdateDTaskEx(task.get(), {TDownloadTaskParam::dtpStatus}, 0));
  }

  UserDatabase database{*desktop, sandbox};
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

// A transfer task's test: its hooks recorded, the temporary folder in the
// sandbox, fresh active totals and the fake clock.
template <class Hooks>
class TaskTest : public TransferTest {
 protected:
  TaskTest() {
    desktop->Path.tempDir = sandbox.Dir("tmp").string();
    SetTransferTaskHooks(hooks);
    ActiveTotals().Reset();
  }
  ~TaskTest() override {
    SetTransferTaskHooks(nullptr);
    ActiveTotals().Reset();
  }

  FakeClock clock;
  std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
};

}  // namespace vexil::test
