#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/LocalDisk.h"
#include "foundation/tests/LocalProcTestSupport.h"
#include "model/SyncController.h"

namespace vexil::test {

// The main window on the bus, handled on the creating thread, keeping every
// message it gets.
class RecordingMainWindow : public IMainWindowState {
 public:
  RecordingMainWindow() {
    loop_.ProcessPending();  // binds the loop: sends from this thread run at once
    handle_ = Bus().CreateWindow(loop_, [this](Message& m) -> LResult {
      messages.push_back(m);
      return 0;
    });
  }
  ~RecordingMainWindow() override { Bus().DestroyWindow(handle_); }
  bool MainFormVisible() override { return true; }
  void ShowApplicationWindow() override { taskbarEntry.push_back(true); }
  void HideApplicationWindow() override { taskbarEntry.push_back(false); }
  WindowHandle GetHandle() override { return handle_; }
  // Handles what was posted.
  void Pump() { loop_.ProcessPending(); }

  std::vector<Message> messages;
  // The application window shown (true) or hidden (false), in order.
  std::vector<bool> taskbarEntry;

 private:
  MessageLoop loop_;
  WindowHandle handle_ = 0;
};

// Real folders in a sandbox, a sync controller with one sync folder (id 7)
// whose root is `root`, the program's controller and a running log.
class LocalFilesTest : public LocalProcTest {
 public:
  LocalFilesTest() {
    CreateGlobals();
    auto sync = std::make_unique<TSync>();
    sync_ = sync.get();
    gSync.Set(std::move(sync));
    root = sandbox.Dir("sync").string();
    folder = AddFolder(7, root);
  }
  ~LocalFilesTest() override {
    LocalDisk::SetDiskFault(nullptr);
    gSync.Free();
  }

  TSyncFolder* AddFolder(std::int64_t id, const std::string& pcFolder) {
    auto* made = new TSyncFolder();
    made->ID = id;
    made->PCFolder = pcFolder;
    sync_->List.Add(made);
    return made;
  }

  // A path below the sync root.
  std::string In(const std::string& relative) const { return root + "/" + relative; }
  std::string Write(const std::string& relative, const std::string& content = "x") const {
    const std::filesystem::path path = In(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
    return path.string();
  }
  static bool Exists(const std::string& path) {
    std::error_code failed;
    return std::filesystem::exists(std::filesystem::symlink_status(path, failed));
  }
  static std::string Read(const std::string& path) { return Sandbox::ReadFile(path); }

  // The folder's ignore list as "<action> <path>" lines, in order.
  static std::vector<std::string> Entries(TSyncFolder& list) {
    std::vector<std::string> lines;
    list.IgnoreEvents.Lock();
    for (int i = 0; i < list.IgnoreEvents.Count(); ++i) {
      const TIgnoreEvent* e = list.IgnoreEvents.GetItems(i);
      lines.push_back(std::to_string(static_cast<int>(e->Action)) + " " + e->Path);
    }
    list.IgnoreEvents.UnLock();
    return lines;
  }
  static std::string E(TSyncHistoryTaskAction action, const std::string& path) {
    return std::to_string(static_cast<int>(action)) + " " + path;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  std::string root;
  TSyncFolder* folder = nullptr;

 private:
  TSync* sync_ = nullptr;
};

}  // namespace vexil::test
