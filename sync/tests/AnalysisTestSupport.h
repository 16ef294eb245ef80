#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/DB.h"
#include "foundation/DateTime.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "sync/ServerFolderListing.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncHistory.h"
#include "sync/SyncQueueHost.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "sync/tests/SyncedRow.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {

// The local change actions, recorded as "<call> <name>[ <more>]"; each
// answers true.
class RecordingLocalActions : public ILocalChangeActions {
 public:
  explicit RecordingLocalActions(Calls& calls) : calls_(calls) {}
  bool OnAddLocalSTask(TSyncFolder*, TSyncTask& item, bool, bool, bool isNew) override {
    calls_.Add("add local " + item.name + (isNew ? " new" : ""));
    return true;
  }
  bool OnDeleteLocalSTask(TSyncTask& item, const std::string& tag, bool) override {
    calls_.Add("delete local " + item.name + " " + tag);
    return true;
  }
  bool OnRenameLocalSTask(TSyncTask& item, const std::string& newName) override {
    calls_.Add("rename local " + item.name + " " + newName);
    return true;
  }
  bool OnMoveLocalSTask(TSyncTask& item, const std::string&, std::int64_t parent) override {
    calls_.Add("move local " + item.name + " " + std::to_string(parent));
    return true;
  }
  bool OnUpdateLocalSTask(TSyncTask& item, const std::string& md5, TDateTime,
                          std::int64_t size) override {
    calls_.Add("update local " + item.name + " " + md5 + " " + std::to_string(size));
    return true;
  }

 private:
  Calls& calls_;
};

// A signed-in program against the stand-in service with its sync.db, the
// sync controller holding one sync folder (the account's folder "Vexil",
// local root in the sandbox, with its root item), the server folders listed
// by the service, the real sync actions of the server side (the user's
// standing choice deletes here what the server deleted; the question itself
// is SyncActionsTest's) and the sync history, the local change actions
// recorded, and the fake clock, which moves only when the test moves it (but
// for the listing's pause between the threads it starts, and the test's own
// thread). Rows are built through Folder and File.
class AnalysisTest : public ServiceApiTest {
 protected:
  AnalysisTest() {
    CreateGlobals();  // the live-object registry
    desktop->SetServer("127.0.0.1:" + std::to_string(Service().Port()));  // the history service
    auto sync = std::make_unique<TSync>();
    this->sync = sync.get();
    gSync.Set(std::move(sync));
    accountRoot = AcquireMyWeb()->getRoot()->id;
    rootId = Service().CreateFolder(login, accountRoot, "Vexil");
    rootPath = sandbox.Dir("Vexil").string();
    folder = AddFolder(rootId, rootPath);
    paths[rootId] = rootPath;
    Store(Row(rootId, accountRoot, "Vexil", false, sandbox.Root().string()));
    gLocalChangeActions.Set(std::make_shared<RecordingLocalActions>(calls));
    UserOptions().Sync.DeleteOnLocal = TSyncDeleteLocal::sdlYes;
    clock.HoldSleepsWhere([test = std::this_thread::get_id()] {
      return std::this_thread::get_id() != test && !TGetDirItemsAsSTaskThread::PausesOnThisThread();
    });
  }
  ~AnalysisTest() override {
    // A server change of a synced file asks for its link on a thread.
    EXPECT_TRUE(Eventually([] { return gThreadCount.GetItemDirectLink.load() == 0; }));
    // A synced file's history record starts the thread that reports finished
    // files, an item's error of no known kind analyses it again and a
    // folder's check analyses the folder; they read the engine and the application state that go
    // below, so the program's stop ends them first (their sleeps are on the held clock).
    desktop->stopProcess = true;
    EXPECT_TRUE(WaitUntil([&] {
      clock.Advance(std::chrono::seconds(1));
      return gThreadCount.SyncFinished.load() == 0 && gThreadCount.AnalyzeSTask.load() == 0 &&
             gThreadCount.AnalyzeSFolder.load() == 0;
    }));
    // An analysis with work left starts the root's synchronization.
    EXPECT_TRUE(Eventually([] { return gThreadCount.StartSync.load() == 0; }));
    // A queue pass an analysis started sleeps on the held clock: it ends
    // before the folders it holds go.
    WaitUntil([&] {
      clock.Advance(std::chrono::seconds(1));
      return gThreadCount.SyncQueue.load() == 0;
    });
    gLocalChangeActions.Set(nullptr);
    gSync.Free();
    gCheckObjectList.Free();
    // The folders' sweepers sleep on the fake clock: they end before it goes.
    WaitUntil([&] {
      clock.Advance(std::chrono::seconds(1));
      return gThreadCount.IgnoreEventsAutoClean.load() == 0;
    });
  }

  TSyncFolder* AddFolder(std::int64_t id, const std::string& path, std::int64_t parent = 0) {
    auto* added = new TSyncFolder();
    added->ID = id;
    added->ParentID = parent;
    added->PCFolder = path;
    sync->List.Add(added);
    return added;
  }

  // A folder or file row below `parent`, with its local path remembered.
  TOwnedRef<TSyncTask> Folder(std::int64_t id, std::int64_t parent, const std::string& name,
                              TSyncTaskStatus status = TSyncTaskStatus::stsSynced) {
    auto item = Row(id, parent, name, false, paths.at(parent));
    item->Status = status;
    paths[id] = paths.at(parent) + "/" + name;
    return Store(std::move(item));
  }
  TOwnedRef<TSyncTask> File(std::int64_t id, std::int64_t parent, const std::string& name,
                            const std::string& md5 = "", std::int64_t size = 0,
                            TSyncTaskStatus status = TSyncTaskStatus::stsSynced,
                            TSyncTaskAction action = TSyncTaskAction::staNone) {
    auto item = Row(id, parent, name, true, paths.at(parent));
    item->md5 = md5;
    item->size = size;
    item->date = kDate;
    item->Status = status;
    item->Action = action;
    return Store(std::move(item));
  }
  // The date the listing of `parent` gives its item `id`, as an analysis
  // meets it.
  TDateTime ListedDate(std::int64_t parent, std::int64_t id) {
    int code = -1;
    const auto items = GetDirItemsAsSTasks(paths.at(parent), code, parent);
    for (int i = 0; items && i < items->Count(); ++i) {
      if (items->GetItems(i)->id == id) return items->GetItems(i)->date;
    }
    ADD_FAILURE() << id << " not listed in " << parent;
    return 0;
  }
  // How often this account's computer asked the service for a folder's items.
  std::size_t Listings() const {
    const auto asked = Identities("getItems");
    return static_cast<std::size_t>(std::count(asked.begin(), asked.end(), IdentityOf(login)));
  }

  // How many entries of that item and action the sync history holds.
  static int HistoryRecords(const std::string& name, TSyncHistoryTaskAction action) {
    const TMyOwnedList<TSyncHistoryTask>& entries = SyncHistory()->Tasks;
    int found = 0;
    for (int i = 0; i < entries.Count(); ++i) {
      const TSyncHistoryTask& e = *entries.GetItems(i);
      if (e.name == name && e.Action == action) ++found;
    }
    return found;
  }

  // Writes a local file below the root; its MD5.
  std::string Write(const std::string& relative, const std::string& content) {
    const std::filesystem::path path = std::filesystem::path(rootPath) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return TLocalProc::GetStringMD5(content);
  }

  TOwnedRef<TSyncTask> Read(std::int64_t id, bool isFile) {
    return GlobalDB()->GetSTaskById(0, id, isFile);
  }
  TOwnedRef<TSyncTask> Root() { return Read(rootId, false); }

  // How often one analysis asks for an item that the server answers with
  // errors (its retries).
  static constexpr std::size_t kItemInfoAsks = 5;
  static constexpr TDateTime kDate = 45000.5;
  static constexpr TDateTime kSecond = 1.0 / 86400;

  // Whatever waits on another thread waits until the test moves the clock on
  // (held), but for the listing threads' pause; the test's own thread, which
  // nobody else moves on (a deletion's pause before the Trash), does not wait.
  FakeClock clock{FakeClock::Mode::Auto};
  UserDatabase database{*desktop, sandbox};
  TSync* sync = nullptr;
  TSyncFolder* folder = nullptr;
  std::int64_t accountRoot = 0;
  std::int64_t rootId = 0;
  std::string rootPath;
  std::map<std::int64_t, std::string> paths;
  ::vexil::test::Calls calls;

 private:
  TOwnedRef<TSyncTask> Row(std::int64_t id, std::int64_t parent, const std::string& name,
                           bool isFile, const std::string& directory) const {
    return SyncedRow(id, parent, name, isFile, directory, rootId);
  }
  static TOwnedRef<TSyncTask> Store(TOwnedRef<TSyncTask> item) {
    EXPECT_TRUE(item->Save({}, true)) << item->name;
    return item;
  }
};

}  // namespace vexil::test
