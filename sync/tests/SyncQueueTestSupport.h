#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/Globals.h"
#include "model/LocalProcNames.h"
#include "model/SyncQueueRow.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncQueue.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncQueueThread.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil::test {

// The local change actions, recorded as "<call> <path>[ <more>]", the
// paths shown as the tests write them. Each answers `answer` of its call
// (true unless told), after `during` has run for it.
class RecordingActions : public ILocalChangeActions {
 public:
  RecordingActions(Calls& calls, std::function<std::string(const std::string&)> shown)
      : calls_(calls), shown_(std::move(shown)) {}

  bool OnAddLocalSTask(TSyncFolder* folder, TSyncTask& item, bool handleShortcut, bool,
                       bool) override {
    EXPECT_TRUE(handleShortcut);
    return Call("add " + Shown(item) + (folder ? "" : " (no folder)"), item);
  }
  bool OnDeleteLocalSTask(TSyncTask& item, const std::string& tag, bool reload) override {
    EXPECT_EQ(tag, "SyncQueue");
    EXPECT_FALSE(reload);
    return Call("delete " + Shown(item), item);
  }
  bool OnRenameLocalSTask(TSyncTask& item, const std::string& newName) override {
    return Call("rename " + Shown(item) + " " + newName, item);
  }
  bool OnMoveLocalSTask(TSyncTask& item, const std::string& dir, std::int64_t parent) override {
    return Call("move " + Shown(item) + " " + shown_(dir) + " " + std::to_string(parent), item);
  }
  bool OnUpdateLocalSTask(TSyncTask& item, const std::string& md5, TDateTime date,
                          std::int64_t size) override {
    EXPECT_EQ(md5, "");
    EXPECT_EQ(date, 0);
    EXPECT_EQ(size, -1);
    return Call("update " + Shown(item), item);
  }

  std::map<std::string, bool> answer;
  std::function<void(const std::string&, TSyncTask&)> during;

 private:
  std::string Shown(const TSyncTask& item) { return shown_(item.directory + "/" + item.name); }
  bool Call(const std::string& call, TSyncTask& item) {
    calls_.Add(call);
    if (during) during(call, item);
    const auto told = answer.find(call);
    return told == answer.end() || told->second;
  }
  Calls& calls_;
  std::function<std::string(const std::string&)> shown_;
};

// Writes the file `name` in `directory` and queues its addition in the
// queue of `folder`, as the folder's monitor does.
inline void QueueAddedFile(TSyncFolder& folder, const std::string& directory,
                           const std::string& name) {
  std::filesystem::create_directories(directory);
  std::ofstream(directory + "/" + name) << "content";
  TSyncQueueTask row;
  row.Name = name;
  row.Directory = directory;
  row.isFile = true;
  row.Action = row.FirstAction = TSyncHistoryTaskAction::shtaAdded;
  row.SFolderID = folder.ID;
  row.Time = EncodeDateTime(2026, 3, 29, 10, 0, 0);
  EXPECT_TRUE(SyncQueueOf(folder).SaveTask(row)) << name;
}

// The rest of the engine around the queue, recorded: "moving",
// "progress <done>" (a long pass), "idle" (the end of a pass),
// "icon <kind> <path>", "content <path>".
class RecordingQueueHost : public ISyncQueueHost {
 public:
  RecordingQueueHost(Calls& calls, std::function<std::string(const std::string&)> shown)
      : calls_(calls), shown_(std::move(shown)) {}
  void StartMoving() override { calls_.Add("moving"); }
  void SetAnalysisStatus(TSyncFolder&, TAnalyzeFolderStatus status, int done) override {
    if (status == TAnalyzeFolderStatus::afsNone) {
      ++idle;
    } else if (status == TAnalyzeFolderStatus::afsProcessLocalQueue) {
      progress.push_back(done);
    }
  }
  void SetIcon(TOverlayIconType kind, TSyncFolder*, bool addParent, bool, const std::string& path,
               const std::string& comment) override {
    EXPECT_TRUE(addParent);
    EXPECT_EQ(comment, "");
    calls_.Add("icon " + std::to_string(static_cast<int>(kind)) + " " + shown_(path));
  }
  bool AddLocalSubltemsOnSite(TSyncTask& item) override {
    calls_.Add("content " + shown_(item.directory + "/" + item.name));
    return true;
  }

  std::atomic<int> idle{0};
  std::vector<int> progress;

 private:
  Calls& calls_;
  std::function<std::string(const std::string&)> shown_;
};

// A signed-in program's sync.db and sync_queue.db with the sync folder
// kRootId (and a second folder kOtherId beside it), the local change
// actions and the queue's host recorded; the folders start real queue passes.
//
// Paths are written relative to the first folder's root ("docs/a.txt");
// one that starts with "/" is relative to the sandbox ("/Other/a.txt").
// A row is "<action> <kind> <path>[ #<flag>...]": actions add, del, old,
// new, upd; kinds f (file), d (folder), u (nothing was there); flags tmp,
// hid, +<seconds after the first row>, @<sync folder id>.
class SyncQueueTest : public SyncedItemTest {
 public:
  static constexpr std::int64_t kOtherId = 200;

  SyncQueueTest() {
    TLocalProc::InitLocalProc();
    folder = sync->List.GetSFolder(kRootId);
    folder->SetStatus(TSyncFolderStatus::sfsAnalyzed);
    other = new TSyncFolder();
    other->ID = kOtherId;
    other->PCFolder = sandbox.Dir("Other").string();
    other->SetStatus(TSyncFolderStatus::sfsAnalyzed);
    sync->List.Add(other);
    gLocalChangeActions.Set(actions);
    gSyncQueueHost.Set(host);
  }
  ~SyncQueueTest() override {
    EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
    gLocalChangeActions.Set(nullptr);
    gSyncQueueHost.Set(nullptr);
    // The folders' sweepers sleep on the test's clock: they must end first.
    EndEngineThreads();
    gSync.Free();
    EXPECT_TRUE(Eventually([] { return gThreadCount.IgnoreEventsAutoClean.load() == 0; }));
  }

  std::string Abs(const std::string& path) const {
    if (path == ".") return rootPath;
    if (!path.empty() && path[0] == '/') return sandbox.Root().string() + path;
    return rootPath + "/" + path;
  }
  std::string Shown(const std::string& abs) const {
    if (abs == rootPath) return ".";
    if (abs.rfind(rootPath + "/", 0) == 0) return abs.substr(rootPath.size() + 1);
    const std::string top = sandbox.Root().string();
    return abs.rfind(top, 0) == 0 ? abs.substr(top.size()) : abs;
  }

  // Queues a row; its id.
  std::int64_t Queue(const std::string& spec) {
    std::string body = spec;
    std::vector<std::string> flags;
    if (const auto hash = spec.find(" #"); hash != std::string::npos) {
      body = spec.substr(0, hash);
      std::istringstream in(spec.substr(hash + 2));
      for (std::string flag; in >> flag;)
        flags.push_back(flag.front() == '#' ? flag.substr(1) : flag);
    }
    const std::string action = body.substr(0, 3);
    const char kind = body.at(4);
    const std::string abs = Abs(body.substr(6));
    TSyncQueueTask row;
    row.Name = abs.substr(abs.rfind('/') + 1);
    row.Directory = abs.substr(0, abs.rfind('/'));
    row.isFile = kind == 'f';
    row.Unknown = kind == 'u';
    row.Action = row.FirstAction = ActionOf(action);
    row.SFolderID = kRootId;
    row.Time = base;
    for (const std::string& flag : flags) {
      if (flag == "tmp") row.isTempFile = true;
      if (flag == "hid") row.isHidden = true;
      if (flag[0] == '+') row.Time = base + std::stoi(flag.substr(1)) / 86400.0;
      if (flag[0] == '@') row.SFolderID = std::stoll(flag.substr(1));
    }
    EXPECT_TRUE(SyncQueueOf(*folder).SaveTask(row)) << spec;
    return db->GetConnection(TTableList::tlSyncQueue)->GetLastInsertRowID();
  }
  static TSyncHistoryTaskAction ActionOf(const std::string& word) {
    using A = TSyncHistoryTaskAction;
    const std::map<std::string, A> words = {{"add", A::shtaAdded},      {"del", A::shtaDeleted},
                                            {"old", A::shtaRenamedOld}, {"new", A::shtaRenamedNew},
                                            {"upd", A::shtaUpdated},    {"non", A::shtaNone}};
    return words.at(word);
  }
  static std::string WordOf(TSyncHistoryTaskAction action) {
    for (const char* word : {"add", "del", "old", "new", "upd", "non"}) {
      if (ActionOf(word) == action) return word;
    }
    return "?";
  }

  // "f <path>" makes a file, "d <path>" a folder.
  void Disk(const std::string& spec) {
    const std::string abs = Abs(spec.substr(2));
    if (spec[0] == 'd') {
      std::filesystem::create_directories(abs);
      return;
    }
    std::filesystem::create_directories(std::filesystem::path(abs).parent_path());
    std::ofstream(abs) << "content";
  }
  // "f <path>" or "d <path>": a synced item there (with synced folders
  // above it); its id.
  std::int64_t Synced(const std::string& spec) { return Item(Abs(spec.substr(2)), spec[0] == 'f'); }
  std::int64_t Item(const std::string& abs, bool isFile) {
    if (abs == rootPath) return kRootId;
    if (abs == other->PCFolder) return kOtherId;
    if (const auto known = ids.find(abs); known != ids.end() && !isFile) return known->second;
    const std::string dir = abs.substr(0, abs.rfind('/'));
    const std::int64_t parent = Item(dir, false);
    TOwnedRef<TSyncTask> item(new TSyncTask);
    item->id = nextId++;
    item->parentId = parent;
    item->name = abs.substr(abs.rfind('/') + 1);
    item->directory = dir;
    item->isFile = isFile;
    item->SFolder_id = abs.rfind(other->PCFolder + "/", 0) == 0 ? kOtherId : kRootId;
    item->Status = TSyncTaskStatus::stsSynced;
    EXPECT_TRUE(item->Save({}, true)) << abs;
    if (!isFile) ids[abs] = item->id;
    return item->id;
  }

  // Starts a pass the way the folder starts it and waits for its end.
  void Pass() {
    StartQueue(*folder);
    EXPECT_TRUE(Eventually([&] { return !folder->QueueInProcess.load(); }));
    EXPECT_TRUE(Eventually([] { return gThreadCount.SyncQueue.load() == 0; }));
  }
  // The rows still to do, as "<action> <path>".
  std::vector<std::string> Left() {
    std::vector<std::string> left;
    auto rows = SyncQueueOf(*folder).GetTasksNextOfID(0, 100000);
    for (int i = 0; rows && i < rows->Count(); ++i) {
      const TSyncQueueTask& row = *rows->GetItems(i);
      if (row.Action != TSyncHistoryTaskAction::shtaNone) {
        left.push_back(WordOf(row.Action) + " " + Shown(row.Path()));
      }
    }
    return left;
  }

  TSyncFolder* folder = nullptr;
  TSyncFolder* other = nullptr;
  TDateTime base = EncodeDateTime(2026, 3, 29, 10, 0, 0);
  Calls calls;
  std::shared_ptr<RecordingActions> actions =
      std::make_shared<RecordingActions>(calls, [this](const std::string& p) { return Shown(p); });
  std::shared_ptr<RecordingQueueHost> host = std::make_shared<RecordingQueueHost>(
      calls, [this](const std::string& p) { return Shown(p); });

 private:
  std::map<std::string, std::int64_t> ids;
  std::int64_t nextId = 1000;
};

}  // namespace vexil::test
