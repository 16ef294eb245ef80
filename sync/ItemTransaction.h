#pragma once

#include <memory>
#include <utility>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"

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

// The failure rule of the synced item's operations: anything `body` raises
// is logged under `context` (silent exceptions not) and answers `neutral`,
// except a database error, which was logged where it arose and goes on to
// the caller, so that the caller's transaction fails as a whole.
template <class R, class F>
R ItemOperation(const char* context, R neutral, F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (const TDBException&) {
    throw;
  } catch (...) {
    LogCurrentException(context);
    return neutral;
  }
}

}  // namespace vexil
