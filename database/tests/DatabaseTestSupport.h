/*
 * Gives a test a SQLite connection together with two records of what happens on it: the statements
 * SQLite starts and the errors the connection reports. The constructor sets up the log and the
 * database file first, then hooks both callbacks. They append to vectors under one mutex, which
 * the reading helpers lock too.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "database/LumoSqlBase.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/Globals.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil::test {

// A real database file in a sandbox with the program's log: a connection
// of its own manager, the statements it sends and the failures it reports.
class ConnectionTest : public LogTest {
 protected:
  ConnectionTest() {
    desktop->Params.debugMode = true;
    desktop->FLoggedIn = true;
    Log().SetLogFileName(logFile);
    dbFile = (sandbox.Dir("data") / "test.db").string();
    db = DBConnectMgr(dbFile)->GetDefaultConnection();
    db->SetOnError([this](int code, const std::string& text, const std::string& query) {
      std::lock_guard lock(errorsMutex);
      errors.emplace_back(code, text, query);
    });
    sqlite3_trace_v2(db->Handle(), SQLITE_TRACE_STMT, &ConnectionTest::Trace, this);
  }
  // Runs while the mutex and both vectors still exist, since members are destroyed after this
  // body.
  ~ConnectionTest() override { DBResetAll(true); }

  static int Trace(unsigned, void* self, void* stmt, void*) {
    auto* test = static_cast<ConnectionTest*>(self);
    // The text has the bound values filled in; SQLite allocates it and it can be null, hence the
    // empty string and sqlite3_free.
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    std::lock_guard lock(test->errorsMutex);
    test->sent.emplace_back(sql ? sql : "");
    sqlite3_free(sql);
    return 0;
  }
  // Statements sent that start with `prefix`.
  std::vector<std::string> Sent(const std::string& prefix) {
    std::lock_guard lock(errorsMutex);
    std::vector<std::string> out;
    for (const auto& s : sent) {
      // Searching back from position 0 can match at the start alone.
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    }
    return out;
  }
  size_t ErrorCount() {
    std::lock_guard lock(errorsMutex);
    return errors.size();
  }

  std::string dbFile;
  std::shared_ptr<TLumoSqlBase> db;
  std::mutex errorsMutex;
  std::vector<std::tuple<int, std::string, std::string>> errors;
  std::vector<std::string> sent;
};

}  // namespace vexil::test
