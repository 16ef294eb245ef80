#pragma once

#include <memory>

#include "database/DB.h"
#include "database/LumoSqlBase.h"
#include "database/TransactionGate.h"
#include "foundation/MyCriticalSection.h"

namespace vexil {

// The transfer-task table's lock for a reader or writer that runs
// statements under it. It first holds a statement at the database's
// transaction gate: a thread that took the table's lock and then waited at
// the gate for another thread's transaction would wait forever when that
// transaction itself waits for the table (the history pass starts
// transfers inside its transaction). The caller keeps the database alive
// for as long as the lock.
class TDTaskTableLock {
 public:
  TDTaskTableLock(TSQLiteDB& db, TLockType type)
      : FConnection(db.GetConnection(TTableList::tlDTask)),
        FHold(FConnection->Gate()),
        FLock(db.DTaskTable().Lock(), type) {}
  TDTaskTableLock(const TDTaskTableLock&) = delete;
  TDTaskTableLock& operator=(const TDTaskTableLock&) = delete;

 private:
  std::shared_ptr<TLumoSqlBase> FConnection;
  TStatementHold FHold;
  TScopedLock FLock;
};

}  // namespace vexil
