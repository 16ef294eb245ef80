#pragma once

#include <memory>
#include <utility>

#include "model/ItemOperation.h"

namespace vexil {

class TSQLiteDB;

// One named immediate transaction on sync.db for an operation of a synced
// item that changes several rows; it nests inside the caller's transaction.
// Called on the item's thread. Unless committed it is cancelled when the
// scope ends, so a failure midway leaves none of the operation's rows
// changed. Raises what beginning raises (no database: TDBException).
class TItemTransaction {
 public:
  explicit TItemTransaction(const char* name);
  ~TItemTransaction();
  TItemTransaction(const TItemTransaction&) = delete;
  TItemTransaction& operator=(const TItemTransaction&) = delete;

  // Ends the transaction; false when the commit failed (rolled back and logged).
  bool Commit();

 private:
  std::shared_ptr<TSQLiteDB> FDB;  // the file the transaction is open on
  const char* FName;
  bool FOpen = true;
};

}  // namespace vexil
