#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "database/LumoSqlTable.h"
#include "database/SqlFunctions.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil::test {

// The per-user database of a signed-in user in a sandbox, with the log.
class DBTest : public LogTest {
 protected:
  DBTest() {
    desktop->FLoggedIn = true;
    desktop->Params.debugMode = true;
    Log().SetLogFileName(logFile);
    userDir = sandbox.Dir("home/.local/share/Vexil/user@example.com").string();
    desktop->Path.myUserDir = userDir;
    db = std::make_unique<TSQLiteDB>(SyncDb());
  }
  ~DBTest() override {
    db.reset();
    DBResetAll(true);
  }

  std::string SyncDb() const { return userDir + "/sync.db"; }
  std::string QueueDb() const { return userDir + "/sync_queue.db"; }
  std::shared_ptr<TLumoSqlBase> Sync() { return db->GetConnection(TTableList::tlConfig); }
  std::shared_ptr<TLumoSqlBase> Queue() { return db->GetConnection(TTableList::tlSyncQueue); }

  // Runs SQL on a file through a connection of its own (not the program's).
  static void RawExec(const std::string& file, const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    RegisterCaseFunctions(raw);
    char* error = nullptr;
    const int rc =
        sqlite3_exec(raw, ("PRAGMA synchronous = OFF;" + sql).c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << sql;
    sqlite3_free(error);
    sqlite3_close(raw);
  }

  // name -> SQL of every table and index of a connection's file.
  static std::map<std::string, std::string> Schema(TLumoSqlBase& connection) {
    std::map<std::string, std::string> schema;
    std::unique_ptr<TLumoSqlTable> rows;
    if (connection.ExecSQL("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL", rows)) {
      do {
        schema[rows->ReadStr(0)] = rows->ReadStr(1);
      } while (rows->NextRecord());
    }
    return schema;
  }

  // A Config entry as stored (empty when missing).
  std::string ConfigText(const std::string& key) {
    std::unique_ptr<TLumoSqlTable> row;
    if (!Sync()->ExecSQL("SELECT Value FROM Config WHERE Key = " + TSQLiteDB::PrepareStr(key),
                         row)) {
      return {};
    }
    return row->ReadStr(0);
  }

  std::string userDir;
  std::unique_ptr<TSQLiteDB> db;
};

}  // namespace vexil::test
