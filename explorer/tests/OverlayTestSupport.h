#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "database/LumoSqlConnectMgr.h"
#include "explorer/OverlayIconCommon.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/tests/LogTestSupport.h"
#include "model/SyncController.h"

namespace vexil::test {

// Overwrites the tables' pages with junk and tells open connections that the
// file changed, as a failing disk would leave it. The log's pages are first
// moved into the file (and the log emptied, which makes the connections
// drop what they hold of it), so that the junk is what they read next.
inline void Corrupt(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  io.seekg(0, std::ios::end);
  const auto size = static_cast<std::streamoff>(io.tellg());
  unsigned char counter[4];
  io.seekg(24);
  io.read(reinterpret_cast<char*>(counter), 4);
  counter[3] = static_cast<unsigned char>(counter[3] + 1);
  io.seekp(24);
  io.write(reinterpret_cast<const char*>(counter), 4);
  int pageSize = 0;
  unsigned char raw[2];
  io.seekg(16);
  io.read(reinterpret_cast<char*>(raw), 2);
  pageSize = raw[0] << 8 | raw[1];
  const std::string junk(static_cast<size_t>(size - pageSize), '\x5a');
  io.seekp(pageSize);
  io.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// The overlay-icon object as the writers see it: every redraw asked for;
// nothing else of it is used by them.
class RecordingShell : public IOverlayIcon {
 public:
  void AddToIconsList(const std::string&) override {}
  bool GetActive() override { return false; }
  TDBOverIcon* GetDB() override { return nullptr; }
  TFolderPath* GetFolderPath() override { return nullptr; }
  TStatusEnable* GetSEnable() override { return nullptr; }
  TStatusError* GetSError() override { return nullptr; }
  TStatusUpdate* GetSUpdate() override { return nullptr; }
  bool GetUpdateAll() override { return false; }
  void SetActive(bool) override {}
  void SetUpdateAll(bool) override {}
  void UpdateIconsList() override {}
  void UpdateShellItemsInOpenFolder(const std::string&) override {}
  void RemoveFolder(const std::string&) override {}
  void AddFolderPath(const std::string&, const std::string&) override {}
  void DeleteFolderPath(const std::string&) override {}
  void SetState(TOverlayIconType, const std::string&, const std::string&, bool, bool) override {}
  void RemoveState(TOverlayIconType, const std::string&, bool) override {}
  void UpdateShell(const std::string& APath, bool toUpdate, bool updateSubItems) override {
    std::lock_guard guard(lock_);
    calls.emplace_back(APath, toUpdate, updateSubItems);
  }
  // The paths of the redraws that would draw something.
  std::vector<std::string> Redrawn() {
    std::lock_guard guard(lock_);
    std::vector<std::string> paths;
    for (const auto& [path, toUpdate, sub] : calls) {
      if (toUpdate) paths.push_back(path);
    }
    return paths;
  }
  std::vector<std::tuple<std::string, bool, bool>> calls;

 private:
  std::mutex lock_;
};

// A real overlay.db in a sandbox, opened and built by its owner object, the
// four writers on the same file, a sync controller with one sync folder
// rooted at `root` (an existing folder), and the program's log.
class OverlayTest : public LogTest {
 protected:
  OverlayTest() {
    Log().SetLogFileName(logFile);
    dbFile = (sandbox.Dir("home/.local/share/Vexil") / "overlay.db").string();
    owner = std::make_unique<TDBOverIcon>(dbFile);
    owner->Open();
    owner->CreateDB();
    folderPath = Writer<TFolderPath>();
    update = Writer<TStatusUpdate>();
    error = Writer<TStatusError>();
    enable = Writer<TStatusEnable>();
    auto sync = std::make_unique<TSync>();
    auto* folder = new TSyncFolder();
    folder->ID = 7;
    root = sandbox.Dir("Sync").string();
    folder->PCFolder = root;
    sync->List.Add(folder);
    syncFolder = folder;
    gSync.Set(std::move(sync));
  }
  ~OverlayTest() override {
    folderPath.reset();
    update.reset();
    error.reset();
    enable.reset();
    owner.reset();
    DBResetAll(true);
    gSync.Free();
  }

  template <class W>
  std::unique_ptr<W> Writer() {
    auto writer = std::make_unique<W>(dbFile);
    writer->SetShell(&shell);
    return writer;
  }

  // A path below the sync root; Folder also creates it.
  std::string In(const std::string& relative) const { return root + "/" + relative; }
  std::string Folder(const std::string& relative) const {
    std::filesystem::create_directories(In(relative));
    return In(relative);
  }

  void Exec(const std::string& sql, const TSqlParams& values = {}) {
    ASSERT_TRUE(owner->sldb()->ExecSQL(sql, values)) << sql;
  }
  // Column 0 (and 1, after a "|") of every row of a query, sorted.
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    std::unique_ptr<TLumoSqlTable> table;
    if (owner->sldb()->ExecSQL(sql, table)) {
      do {
        std::string row = table->ReadStr(0);
        if (table->ColumnCount() > 1) row += "|" + table->ReadStr(1);
        rows.push_back(row);
      } while (table->NextRecord());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<std::string> Updating() { return Rows("SELECT UT_Path FROM Updating"); }
  std::vector<std::string> Errors() { return Rows("SELECT ET_Path, ET_Text FROM Error"); }
  std::vector<std::string> Enabled() { return Rows("SELECT EN_Path FROM Enable"); }
  std::vector<std::string> Roots() { return Rows("SELECT PT_Path, PT_Shortcut FROM Path"); }

  std::string dbFile;
  std::string root;
  TSyncFolder* syncFolder = nullptr;
  RecordingShell shell;
  std::unique_ptr<TDBOverIcon> owner;
  std::unique_ptr<TFolderPath> folderPath;
  std::unique_ptr<TStatusUpdate> update;
  std::unique_ptr<TStatusError> error;
  std::unique_ptr<TStatusEnable> enable;
};

}  // namespace vexil::test
