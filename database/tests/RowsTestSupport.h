#pragma once

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "database/STaskRows.h"
#include "database/tests/DBTestSupport.h"

namespace vexil::test {

// A created database of a signed-in user whose synced items save through
// its rows, with the statements sent to sync.db recorded.
class RowsTest : public DBTest {
 protected:
  RowsTest() : stasks(*db) {
    db->CreateDB();
    SetSyncTaskStoreGetter(
        [this] { return std::shared_ptr<ISyncTaskStore>(std::shared_ptr<void>(), &stasks); });
    sqlite3_trace_v2(Sync()->Handle(), SQLITE_TRACE_STMT, &RowsTest::Trace, this);
    sqlite3_trace_v2(Queue()->Handle(), SQLITE_TRACE_STMT, &RowsTest::Trace, this);
  }
  ~RowsTest() override {
    SetSyncTaskStoreGetter(nullptr);
    sqlite3_trace_v2(Sync()->Handle(), 0, nullptr, nullptr);
    sqlite3_trace_v2(Queue()->Handle(), 0, nullptr, nullptr);
  }

  // `text` is the statement as prepared, or a "--" comment for each trigger
  // it runs (once per row: not recorded). The statement is recorded with its
  // bound values in place, as it would read with the values written in.
  static int Trace(unsigned, void* self, void* stmt, void* text) {
    auto* test = static_cast<RowsTest*>(self);
    if (text && std::string_view(static_cast<const char*>(text)).starts_with("--")) return 0;
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    const std::string sql = expanded ? expanded : "";
    sqlite3_free(expanded);
    const std::lock_guard lock(test->sentMutex);
    test->sent.push_back(sql);
    return 0;
  }
  // The statements sent since the last call that start with `prefix`.
  std::vector<std::string> Sent(const std::string& prefix) {
    const std::lock_guard lock(sentMutex);
    std::vector<std::string> out;
    for (const auto& s : sent) {
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    }
    sent.clear();
    return out;
  }
  size_t SentCount() {
    const std::lock_guard lock(sentMutex);
    return sent.size();
  }
  void ForgetSent() {
    const std::lock_guard lock(sentMutex);
    sent.clear();
  }

  std::int64_t Count(const std::string& sql) { return Sync()->ExecInt64(sql); }

  TSTaskRows& stasks;
  std::mutex sentMutex;
  std::vector<std::string> sent;
};

}  // namespace vexil::test
