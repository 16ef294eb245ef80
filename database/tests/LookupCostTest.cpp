// The lookups the sync engine makes once per item (a history event, a
// transfer's item, an item by its path) use an index: their work stays the
// same however many rows the table holds, so that a folder of ten thousand
// items is not synced in quadratic time. The work is counted in SQLite's
// virtual-machine steps, which do not depend on the machine's speed.
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>

#include "database/tests/RowsTestSupport.h"

namespace vexil::test {
namespace {

// Rows [from, to) of one table, through one statement.
using TFill = std::function<void(TLumoSqlBase&, int from, int to)>;
// One lookup among the first `rows` rows; whether it found a row.
using TLookup = std::function<bool(TSQLiteDB&, TSTaskRows&, int rows)>;

std::string Numbers(int from, int to) {
  return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) +
         " UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(to) + ") ";
}

// Transfer tasks of files, 40 to a folder, with upload ids of their own.
void FillTasks(TLumoSqlBase& sync, int from, int to) {
  ASSERT_TRUE(sync.ExecSQL(Numbers(from, to) +
                           "INSERT INTO DTask (DT_id, DT_Name, DT_Directory, IsFile, DT_UploadId) "
                           "SELECT -i, 'f' || i || '.txt', '/s/d' || (i / 40) || '/', -1, "
                           "1000000 + i FROM n"));
}

// Items of one sync folder, 40 files to a folder; the first hundred are in
// transfer, as the folder's items are while the synced ones pile up.
void FillItems(TLumoSqlBase& sync, int from, int to) {
  ASSERT_TRUE(sync.ExecSQL(Numbers(from, to) +
                           "INSERT INTO STask (ST_id, SF_id, ST_Name, ST_Directory, ST_isFile, "
                           "ST_Status, DT_id) SELECT i, 1, 'f' || i || '.txt', '/s/d' || (i / 40), "
                           "-1, 1, -i FROM n"));
  if (from < 100) FillTasks(sync, from, std::min(to, 100));
}

// The monitor's new files of one folder, waiting in the queue.
void FillQueue(TLumoSqlBase& queue, int from, int to) {
  ASSERT_TRUE(queue.ExecSQL(Numbers(from, to) +
                            "INSERT INTO SyncQueue (SQ_Id, SQ_Name, SQ_Directory, SQ_isFile, "
                            "SQ_Action, SQ_Time, SQ_Source, SQ_SFolderID) SELECT i, 'f' || i || "
                            "'.txt', '/s/d', -1, 1, 0, '0', 1 FROM n"));
}

// Unchecked events of another computer, one per item.
void FillEvents(TLumoSqlBase& sync, int from, int to) {
  ASSERT_TRUE(sync.ExecSQL(Numbers(from, to) +
                           "INSERT INTO SiteTask (SiteTask_ID, SiteTask_FileId, SiteTask_IsFile, "
                           "SiteTask_Operation, SiteTask_ComputerName, SiteTask_Checked) "
                           "SELECT i, i, -1, 0, 'alpha||', 0 FROM n"));
}

// An item the engine looks up is often not there yet (an item new on the
// server or on the disk): a lookup that reads the table stops only at its end.
struct CostCase {
  const char* name;
  TTableList table;  // of the rows filled
  TFill fill;
  TLookup lookup;
  bool finds;
};

const CostCase kCases[] = {
    {"the next unchecked event of the other computers", TTableList::tlSiteTask, FillEvents,
     [](TSQLiteDB& db, TSTaskRows&, int rows) {
       return db.GetSHTNextOfID(rows / 2, "beta", {}) != nullptr;
     },
     true},
    {"the first unchecked event", TTableList::tlSiteTask, FillEvents,
     [](TSQLiteDB& db, TSTaskRows&, int) { return db.GetSHTFirst("beta", {}) != nullptr; }, true},
    {"the active item of a server id or upload id", TTableList::tlSTask, FillItems,
     [](TSQLiteDB& db, TSTaskRows&, int rows) {
       return static_cast<bool>(db.GetActiveSTask(900000 + rows, true));
     },
     false},
    {"an item by its exact path", TTableList::tlSTask, FillItems,
     [](TSQLiteDB&, TSTaskRows& stasks, int rows) {
       return static_cast<bool>(stasks.GetSTaskByName("F" + std::to_string(rows / 2) + ".txt",
                                                      "/s/d" + std::to_string(rows / 80), true,
                                                      nullptr, TSyncAnalysisType::satNone, 0));
     },
     false},
    {"a transfer task by its exact path", TTableList::tlDTask, FillTasks,
     [](TSQLiteDB& db, TSTaskRows&, int rows) {
       TOwnedRef<TDownloadTask> task;
       return db.GetTaskByName(TSyncTaskAction::staNone, "/s/d" + std::to_string(rows / 80),
                               "F" + std::to_string(rows / 2) + ".txt", true, task);
     },
     false},
    {"the queue's later rows of the same item", TTableList::tlSyncQueue, FillQueue,
     [](TSQLiteDB& db, TSTaskRows&, int rows) {
       const auto near = db.GetSQTNear(rows / 2, TSyncHistoryTaskAction::shtaAdded, 0,
                                       TSyncQueueSource::sqsLocal, "g.txt");
       return near && near->Count() > 0;
     },
     false},
    {"the queue's next row of an item", TTableList::tlSyncQueue, FillQueue,
     [](TSQLiteDB& db, TSTaskRows&, int rows) {
       return db.GetSQTask(rows / 2, TSyncHistoryTaskAction::shtaAdded, TSyncQueueSource::sqsLocal,
                           "/s/d", "g.txt") != nullptr;
     },
     false},
};

int CountStep(void* steps) {
  ++*static_cast<long*>(steps);
  return 0;
}

class LookupCostTest : public RowsTest {
 protected:
  // The virtual-machine steps of one lookup among the first `rows` rows.
  long StepsOf(const CostCase& c, int rows) {
    sqlite3* handle = db->GetConnection(c.table)->Handle();
    long steps = 0;
    sqlite3_progress_handler(handle, 1, CountStep, &steps);
    const bool found = c.lookup(*db, stasks, rows);
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    EXPECT_EQ(found, c.finds);
    return steps;
  }
};

TEST_F(LookupCostTest, OneLookupDoesNotGrowWithTheTable) {
  constexpr int kFew = 100, kMany = 4000;
  for (const CostCase& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const char* table : {"STask", "DTask", "SiteTask"}) {
      ASSERT_TRUE(Sync()->ExecSQL(std::string("DELETE FROM ") + table));
    }
    ASSERT_TRUE(Queue()->ExecSQL("DELETE FROM SyncQueue"));
    TLumoSqlBase& rows = *db->GetConnection(c.table);
    c.fill(rows, 1, kFew);
    const long few = StepsOf(c, kFew);
    c.fill(rows, kFew, kMany);
    const long many = StepsOf(c, kFew);
    // A lookup that reads every row takes some forty times as many steps.
    EXPECT_LT(many, 2 * few + 200)
        << few << " steps among " << kFew << " rows, " << many << " among " << kMany;
  }
}

}  // namespace
}  // namespace vexil::test
