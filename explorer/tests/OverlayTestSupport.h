#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "database/LumoSqlConnectMgr.h"
#include "explorer/OverlayIconCommon.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Sync.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil::test {

// The overlay-icon object as the writers see it: every redraw asked for.
class RecordingShell : public IOverlayIcon {
 public:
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

  void Exec(const std::string& sql) { ASSERT_TRUE(owner->sldb()->ExecSQL(sql)) << sql; }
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
