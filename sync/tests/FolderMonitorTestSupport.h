#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/DB.h"
#include "foundation/LocalDisk.h"
#include "model/SyncController.h"
#include "sync/FolderMonitor.h"
#include "sync/FolderMonitorHost.h"
#include "tests/support/FakeClock.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {

// The sync engine around the monitor, recorded: "<call> <folder id>[ <text>]".
class RecordingMonitorHost : public IFolderMonitorHost {
 public:
  bool ApplicationPaused() override {
    ++pauseChecks;
    return paused.load();
  }
  void StartQueue(TSyncFolder& f) override { Record("StartQueue", f); }
  void SetRootUpdated(TSyncFolder& f) override { Record("RootUpdated", f); }
  void SetLoadingIcon(TSyncFolder& f, const std::string& path) override {
    Record("Icon", f, path.substr(f.PCFolder.size() + 1));
  }
  void StartLocalAnalysis(TSyncFolder& f) override { Record("Analysis", f); }
  void ShowMonitorError(TSyncFolder& f, const std::string& text) override {
    Record("Error", f, text);
    if (text.empty() && onRecovered) onRecovered();
  }
  void FolderMissing(TSyncFolder& f) override { Record("Missing", f); }

  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls that begin with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& c : Calls()) {
      if (c.rfind(prefix, 0) == 0) found.push_back(c);
    }
    return found;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  std::atomic<bool> paused{false};
  std::atomic<int> pauseChecks{0};
  std::function<void()> onRecovered;  // runs on the watcher

 private:
  void Record(const std::string& call, TSyncFolder& f, const std::string& text = "") {
    std::lock_guard lock(mutex_);
    calls_.push_back(call + " " + std::to_string(f.ID) + (text.empty() ? "" : " " + text));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// A signed-in program with its sync database, a sync controller with the
// sync folder 7 at `root`, and the monitor's host recorded.
class FolderMonitorTest : public TransferTest {
 protected:
  FolderMonitorTest() {
    // The real clock: on the log's fake one, which runs ahead with every
    // sleep, the ignore lists' sweepers would age every entry at once.
    SetClock(nullptr);
    CreateGlobals();  // the registry of live objects, which the file layer asks
    gFolderMonitorHost.Set(monitorHost);
    auto sync = std::make_unique<TSync>();
    sync_ = sync.get();
    gSync.Set(std::move(sync));
    root = sandbox.Dir("sync").string();
    folder = AddFolder(7, root);
    RegisterFolderMonitor(*gInterfaceController.Get());
  }
  ~FolderMonitorTest() override {
    monitors_.clear();
    LocalDisk::SetDiskFault(nullptr);
    gSync.Free();
    gFolderMonitorHost.Set(nullptr);
    // The folders' sweepers end within their one-second sleep on the real
    // clock; none may outlive the test program's end.
    WaitUntil([&] { return gThreadCount.IgnoreEventsAutoClean.load() <= sweepers_; });
  }

  TSyncFolder* AddFolder(std::int64_t id, const std::string& pcFolder, std::int64_t parent = 0) {
    auto* made = new TSyncFolder();
    made->ID = id;
    made->ParentID = parent;
    made->PCFolder = pcFolder;
    made->SetStatus(TSyncFolderStatus::sfsAnalyzed);
    sync_->List.Add(made);
    return made;
  }

  // A started monitor of the folder, watching once `watching` is asked.
  TFolderMonitorThread& Monitor(TSyncFolder* f, bool watching = true) {
    auto made = gInterfaceController.Get()->CreateFolderMonitorInstance(f);
    auto* thread = dynamic_cast<TFolderMonitorThread*>(made.get());
    monitors_.push_back(made);
    made->Start();
    if (watching) {
      EXPECT_TRUE(WaitUntil([&] { return thread->Watching(); }));
    }
    return *thread;
  }
  // Also waits until the monitors' threads have ended, so that nothing they
  // still had in hand reaches the next case.
  void StopMonitors() {
    monitors_.clear();
    EXPECT_TRUE(WaitUntil([&] {
      return gThreadCount.FolderMonitor.load() <= watchers_ &&
             gThreadCount.HandleMonitorEvents.load() <= handlers_;
    })) << "a monitor's threads did not end";
  }

  std::string In(const std::string& relative) const { return root + "/" + relative; }
  void Write(const std::string& path, const std::string& content = "x") const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << content;
  }
  static void Touch(const std::string& path) {
    close(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }

  // Every queued row as "<action> <path below its folder's root> <flags>"
  // (f file, d folder, u unknown; h hidden; t temporary; @<folder id>
  // when not 7).
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    auto list = GlobalDB()->GetSQTNextOfID2(0, 10000000);
    if (!list) return rows;
    for (int i = 0; i < list->Count(); ++i) {
      const TSyncQueueTask& t = *list->GetItems(i);
      TSyncFolder* owner = sync_->List.GetSFolder(t.SFolderID);
      const std::string base = owner ? owner->PCFolder + "/" : "";
      std::string path = t.Path();
      if (!base.empty() && path.rfind(base, 0) == 0) path = path.substr(base.size());
      std::string flags = t.isFile ? "f" : t.Unknown ? "" : "d";
      if (t.Unknown) flags += "u";
      if (t.isHidden) flags += "h";
      if (t.isTempFile) flags += "t";
      if (t.Action != t.FirstAction) flags += "!";
      rows.push_back(std::to_string(static_cast<int>(t.Action)) + " " + path + " " + flags +
                     (t.SFolderID == 7 ? "" : " @" + std::to_string(t.SFolderID)));
    }
    return rows;
  }
  int RowCount() { return GlobalDB()->SQTCount(); }
  // Makes a marker file in the folder's root and waits for its row; the rows
  // before it. The marker's rows are cleared with the others.
  std::vector<std::string> RowsUpToMarker(TSyncFolder* f = nullptr) {
    const std::string marker = "zz-end-" + std::to_string(++markers_);
    // A folder: one change only, where a file's writing would bring a
    // second row after the one awaited.
    std::filesystem::create_directory((f ? f->PCFolder : root) + "/" + marker);
    std::vector<std::string> rows;
    const bool seen = WaitUntil([&] {
      rows = Rows();
      for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].find(" " + marker + " ") != std::string::npos) {
          rows.resize(i);
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(seen) << "no row for the marker";
    return rows;
  }
  void ClearRows() { GlobalDB()->ClearTable(TTableList::tlSyncQueue, 0); }

  std::shared_ptr<RecordingMonitorHost> monitorHost = std::make_shared<RecordingMonitorHost>();
  std::string root;
  TSyncFolder* folder = nullptr;
  // A test's fake clock, made by the test: a member, so that it outlives the
  // destructor's wait for the folders' sweepers, which sleep on it.
  std::optional<test::FakeClock> clock;

 private:
  TSync* sync_ = nullptr;
  int sweepers_ = gThreadCount.IgnoreEventsAutoClean.load();
  int watchers_ = gThreadCount.FolderMonitor.load();
  int handlers_ = gThreadCount.HandleMonitorEvents.load();
  std::vector<std::shared_ptr<IFolderMonitor>> monitors_;
  int markers_ = 0;
};

}  // namespace vexil::test
