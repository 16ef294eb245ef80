/*
 * Sets up a sync controller with one folder in the global gSync and an overlay database at the
 * given path, then drives both for tests. Writes go through three status objects constructed on
 * the same file, while switches, raw SQL and state queries use the owner object. The owner opens
 * the file and runs CreateDB before the writers are constructed. After Close the four objects are
 * gone, so only Close and the destructor may still be called.
 */
#include "iconext/tests/client/ClientOverlay.h"

#include <gtest/gtest.h>

#include "database/LumoSqlConnectMgr.h"
#include "explorer/OverlayIconCommon.h"
#include "foundation/AppRegistry.h"
#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"

namespace vexil::test {

struct TClientOverlay::TImpl {
  std::string dbFile;
  TSyncFolder* folder = nullptr;
  std::unique_ptr<TDBOverIcon> owner;
  std::unique_ptr<TStatusUpdate> update;
  std::unique_ptr<TStatusError> error;
  std::unique_ptr<TStatusEnable> enable;
};

TClientOverlay::TClientOverlay(const std::string& dbFile, const std::string& syncRoot)
    : impl_(std::make_unique<TImpl>()) {
  impl_->dbFile = dbFile;
  auto sync = std::make_unique<TSync>();
  auto* folder = new TSyncFolder();
  folder->ID = 1;
  folder->PCFolder = syncRoot;
  // The list and impl_->folder hold the same pointer; TImpl never deletes it.
  sync->List.Add(folder);
  impl_->folder = folder;
  gSync.Set(std::move(sync));
  impl_->owner = std::make_unique<TDBOverIcon>(dbFile);
  impl_->owner->Open();
  impl_->owner->CreateDB();
  impl_->update = std::make_unique<TStatusUpdate>(dbFile);
  impl_->error = std::make_unique<TStatusError>(dbFile);
  impl_->enable = std::make_unique<TStatusEnable>(dbFile);
}

TClientOverlay::~TClientOverlay() {
  Close();
  gSync.Free();
}

void TClientOverlay::AddUpdating(const std::string& path) {
  impl_->update->Add(path, impl_->folder, true, true);
}

void TClientOverlay::RemoveUpdating(const std::string& path) {
  impl_->update->Delete(path, true);
}

void TClientOverlay::AddError(const std::string& path, const std::string& hint) {
  impl_->error->Add(path, hint, false, impl_->folder);
}

void TClientOverlay::AddExcluded(const std::string& path) {
  impl_->enable->Add(path, "");
}

void TClientOverlay::RemoveExcluded(const std::string& path) {
  impl_->enable->Delete(path);
}

void TClientOverlay::SetSwitch(const std::string& key, const std::string& value) {
  // On failure ASSERT_TRUE returns from this function only, so the calling test records the
  // failure and runs on.
  ASSERT_TRUE(impl_->owner->SetConfigValue(key, value));
}

void TClientOverlay::Exec(const std::string& sql) {
  ASSERT_TRUE(impl_->owner->sldb()->ExecSQL(sql)) << sql;
}

int TClientOverlay::ReadingRule(const std::string& path, bool isFolder) {
  return static_cast<int>(impl_->owner->GetPathState(path, isFolder));
}

void TClientOverlay::Close() {
  // The destructor calls Close again after an explicit call, and the empty owner makes that second
  // run a no-op.
  if (!impl_->owner) return;
  impl_->update.reset();
  impl_->error.reset();
  impl_->enable.reset();
  impl_->owner.reset();
  DBResetAll(true);
}

void SetSyncFolderPath(const std::string& path, std::int64_t id) {
  TAppRegistry([] { return std::string(); }).SetSyncFolderPath(path, id);
}

void ClearSyncFolderPaths() {
  TAppRegistry([] { return std::string(); }).ClearSyncFolderPath();
}

}  // namespace vexil::test
