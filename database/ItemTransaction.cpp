/*
 * Begins an immediate transaction on construction and ends it once, by Commit or by the
 * destructor's cancel.
 */
#include "database/ItemTransaction.h"

#include "database/DB.h"

namespace vexil {

TItemTransaction::TItemTransaction(const char* name) : FDB(GlobalDB()), FName(name) {
  FDB->BeginTransaction(FName, TTableList::tlConfig, TSQLBeginTransactionType::btImmediate);
}

TItemTransaction::~TItemTransaction() {
  if (!FOpen) return;
  try {
    FDB->CancelTransaction(TTableList::tlConfig);
  } catch (...) {
    LogCurrentException(FName);
  }
}

bool TItemTransaction::Commit() {
  // Cleared first, so the destructor does not cancel after a failed commit.
  FOpen = false;
  return FDB->EndTransaction(FName, TTableList::tlConfig);
}

}  // namespace vexil
