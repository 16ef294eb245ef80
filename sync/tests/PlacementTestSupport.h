#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/AppRegistry.h"
#include "foundation/InterfaceController.h"
#include "foundation/ShellIcon.h"
#include "foundation/UserOptions.h"
#include "foundation/tests/FakeSystem.h"
#include "model/SyncQueueRow.h"
#include "platform/FolderSettings.h"
#include "platform/System.h"
#include "serverapi/Account.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncQueue.h"
#include "sync/tests/SyncedItemTestSupport.h"

namespace vexil::test {

// The overlay object as the sync folders use it: what they asked, one line
// per call, and the two switches. Any thread.
class RecordingOverlay : public IOverlayIcon {
 public:
  void AddToIconsList(const std::string&) override {}
  bool GetActive() override { return active; }
  TDBOverIcon* GetDB() override { return nullptr; }
  TFolderPath* GetFolderPath() override { return nullptr; }
  TStatusEnable* GetSEnable() override { return nullptr; }
  TStatusError* GetSError() override { return nullptr; }
  TStatusUpdate* GetSUpdate() override { return nullptr; }
  bool GetUpdateAll() override { return updateAll; }
  void SetActive(bool Value) override {
    active = Value;
    Add("Active " + std::to_string(Value));
  }
  void SetUpdateAll(bool Value) override {
    updateAll = Value;
    Add("UpdateAll " + std::to_string(Value));
  }
  void UpdateIconsList() override {}
  void UpdateShell(const std::string&, bool, bool) override {}
  void UpdateShellItemsInOpenFolder(const std::string& APath) override { Add("Redraw " + APath); }
  void RemoveFolder(const std::string& APath) override { Add("RemoveFolder " + APath); }
  void AddFolderPath(const std::string& APath, const std::string& ShortCutSource) override {
    Add("Root " + APath + " | " + ShortCutSource);
  }
  void DeleteFolderPath(const std::string& APath) override { Add("Unroot " + APath); }
  void SetState(TOverlayIconType, const std::string&, const std::string&, bool, bool) override {}
  void RemoveState(TOverlayIconType, const std::string&, bool) override {}

  std::vector<std::string> Take() {
    const std::lock_guard guard(lock_);
    return std::exchange(calls_, {});
  }

  std::atomic<bool> active{false};
  std::atomic<bool> updateAll{false};

 private:
  void Add(std::string call) {
    const std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
  }
  std::mutex lock_;
  std::vector<std::string> calls_;
};

// A signed-in user's sync root (kRootId, named "Vexil", new) over a real
// sync.db and registry hive in a sandbox, on a newer desktop, with the
// recording overlay as the run's overlay object, the folder-icon record
// emptied.
class PlacementTest : public SyncedItemTest {
 protected:
  PlacementTest() {
    system.version = OsVersionRecord{true, 6, 1};
    auto options = std::make_unique<TUserOptions>();
    options->SetComputerName("desk");
    gUserOptions.Set(std::move(options));
    auto account = std::make_unique<TAccount>();
    account->FLogin = "user@example.com";
    this->account = account.get();
    gAccount.Set(std::move(account));
    desktop->Path.userDir = sandbox.Dir("home/.local/share/Vexil").string();
    desktop->Registry =
        std::make_shared<TAppRegistry>([] { return std::string("user@example.com"); });
    gInterfaceController.Get()->OverlayIcons.Bind(
        [this](const std::string&) -> std::shared_ptr<IOverlayIcon> { return overlay; });
    desktop->ShellIcon.Set(std::make_shared<TShellIcon>());
    overlay->Take();
    FolderSettings::Reset();
    folder = sync->List.GetSFolder(kRootId);
    folder->Name = "Vexil";
  }
  ~PlacementTest() override {
    desktop->ShellIcon.Set(nullptr);
    gInterfaceController.Get()->OverlayIcons.Bind(nullptr);
    gAccount.Free();
    gUserOptions.Free();
  }

  // The guide document beside the program, which the getting-started
  // shortcut points at. Left there: every test of this program may use it.
  static std::string GuideDocument() {
    const std::string path =
        std::filesystem::path(ExecutablePath()).parent_path() / "Getting Started with Vexil.pdf";
    if (!std::filesystem::exists(path)) std::ofstream(path) << "%PDF-1.4 guide";
    return path;
  }
  std::string In(const std::string& relative) const { return rootPath + "/" + relative; }
  // A linked folder of the root at `target` (made), with its shortcut row
  // "<name>.lnk" in the root, listed and embedded.
  TSyncFolder* Linked(std::int64_t id, const std::string& target, const std::string& name) {
    std::filesystem::create_directories(target);
    auto* linked = new TSyncFolder();
    linked->ID = id;
    linked->ParentID = kRootId;
    linked->PCFolder = target;
    linked->Name = name;
    sync->List.Add(linked);
    paths[id] = target;
    auto row = SyncedRow(id, kRootId, name + ".lnk", false, rootPath, id);
    row->shortcutTarget = target;
    EXPECT_TRUE(row->Save({}, true));
    EXPECT_TRUE(Embed(*linked, false, false));
    return linked;
  }
  // A queued local change of the folder.
  void Queue(TSyncFolder& owner, const std::string& name) {
    TSyncQueueTask row;
    row.Name = name;
    row.Directory = owner.PCFolder;
    row.isFile = true;
    row.Action = row.FirstAction = TSyncHistoryTaskAction::shtaAdded;
    row.SFolderID = owner.ID;
    EXPECT_TRUE(SyncQueueOf(owner).SaveTask(row));
  }
  std::string RegistryPath(std::int64_t id) { return desktop->Registry->GetSyncFolderPath(id); }
  std::string FavouriteLink() const { return (sandbox.Home() / "Links" / "Vexil.lnk").string(); }

  FakeSystem system;
  std::shared_ptr<RecordingOverlay> overlay = std::make_shared<RecordingOverlay>();
  TAccount* account = nullptr;
  TSyncFolder* folder = nullptr;
};

}  // namespace vexil::test
