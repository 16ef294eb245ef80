/*
 * Runs SQL on one SQLite connection: it opens and closes the file, prepares, binds and steps
 * statements, and nests transactions as savepoints. Run takes a statement from the kept ones or
 * prepares it, binds and steps it, then gives it to a table object with the first row or puts it
 * back. Work that needs both the transaction gate and the connection lock takes the gate first.
 * Database errors go through CheckResult, which reports them and answers false, while a constraint
 * failure can also raise.
 */
#include "database/LumoSqlBase.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "database/LumoSqlConnectMgr.h"
#include "database/LumoSqlTable.h"
#include "database/SqlFunctions.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace VEXIL_LUMO_NAMESPACE {
namespace {

constexpr int kBusyTimeoutMs = 2000;
constexpr auto kStepRetryPause = std::chrono::milliseconds(100);
constexpr auto kStepRetryLimit = std::chrono::milliseconds(10000);

// The library's own lock of a connection: a call and the reading of its
// error text or row counts happen under one hold, so another thread's
// statement cannot replace them in between.
class TDbMutex {
 public:
  // A closed connection has no mutex and the guard then does nothing. The library's mutex is
  // recursive, so sqlite3 calls made under the hold can enter it again on the same thread.
  explicit TDbMutex(sqlite3* db) : FMutex(db ? sqlite3_db_mutex(db) : nullptr) {
    if (FMutex) sqlite3_mutex_enter(FMutex);
  }
  ~TDbMutex() {
    if (FMutex) sqlite3_mutex_leave(FMutex);
  }
  TDbMutex(const TDbMutex&) = delete;
  TDbMutex& operator=(const TDbMutex&) = delete;

 private:
  sqlite3_mutex* FMutex;
};

// Row counts of the calling thread's last write, per connection.
struct TLastChanges {
  const TLumoSqlBase* db = nullptr;
  std::int64_t lastRowId = 0;
  int rows = 0;
};
thread_local TLastChanges tLastChanges;
// A body on a reused thread reads only its own writes' counts.
[[maybe_unused]] const bool kLastChangesReset =
    (AddThreadStateReset([] { tLastChanges = {}; }), true);

// The SQL words of the modes, by their order.
const char* const kJournalWords[] = {"DELETE", "DELETE", "TRUNCATE", "PERSIST",
                                     "MEMORY", "WAL",    "OFF"};
const char* const kSynchronousWords[] = {"FULL", "OFF", "NORMAL", "FULL"};
// The enum's number picks the word: 2 gives IMMEDIATE, while 0 and 3 both give EXCLUSIVE.
// Reordering the enum would change the SQL sent.
const char* const kBeginWords[] = {"EXCLUSIVE", "DEFERRED", "IMMEDIATE", "EXCLUSIVE"};

// The index is not checked, so an enum passed here must have no value beyond the end of its array.
template <class E, size_t N>
const char* Word(const char* const (&words)[N], E value) {
  return words[static_cast<size_t>(value)];
}

// The extension only reads the files it opens: it never makes one.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (kShellBuild ? 0 : SQLITE_OPEN_CREATE);

using lumo::LogCurrent;
using lumo::LogDbg;
using lumo::LogError;
using lumo::LogText;

}  // namespace

// Opening is kept out of the constructor because statements that return a table call
// shared_from_this, which works only once a shared_ptr owns the connection.
std::shared_ptr<TLumoSqlBase> TLumoSqlBase::Create(const std::shared_ptr<TLumoSqlConnectMgr>& mgr) {
  auto connection = std::make_shared<TLumoSqlBase>(Private{}, mgr);
  connection->Open();
  connection->AfterOpen();
  return connection;
}

TLumoSqlBase::TLumoSqlBase(Private, const std::shared_ptr<TLumoSqlConnectMgr>& mgr)
    : FConnectMgr(mgr), FFileName(mgr ? mgr->DBFileName() : std::string()) {}

TLumoSqlBase::~TLumoSqlBase() {
  LogText("Close connection: \"" + FFileName + "\"");
  Close();
}

// The manager is held weakly. Once it is gone, the name copied at construction or at the last
// opening still answers, which the destructor's log line and error texts rely on.
std::string TLumoSqlBase::GetFileName() const {
  if (auto mgr = FConnectMgr.lock()) return mgr->DBFileName();
  return FFileName;
}

void TLumoSqlBase::SetOnError(TOnErrorEvent handler) {
  std::lock_guard lock(FErrorMutex);
  FOnError = std::move(handler);
}

void TLumoSqlBase::SetActiveState(bool Value) {
  if (Value == IsActive()) return;
  if (Value) {
    Open();
  } else {
    Close();
  }
}

void TLumoSqlBase::Open() {
  TConnectionLock lock(*this, TLockType::ltLockForWrite);
  // A thread that waited here while another opened the file finds the handle set and leaves it
  // alone.
  if (FDB) return;
  FFileName = GetFileName();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(FFileName.c_str(), &db, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand out a handle even when opening fails. Its message is read before the handle
    // is closed, because the text belongs to the handle.
    const TSqlResult result{rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    sqlite3_close(db);
    CheckResult(result, {kSqliteOk}, "");
    // The extension goes on with a closed connection, on which every
    // statement then fails.
    if constexpr (kShellBuild) return;
    throw TDBException("Fail open DB: " + FFileName);
  }
  FDB = db;
  // Lets a thread pausing in PauseOutsideHolds notice a close followed by a reopening, which a
  // look at FDB alone would miss.
  ++FOpenCount;
  const int registered =
      RegisterCaseFunctions(db, kShellBuild ? TEmptyUpper::euNull : TEmptyUpper::euEmptyText);
  if (registered != SQLITE_OK)
    CheckResult({registered, sqlite3_errstr(registered)}, {kSqliteOk}, "");
  const int timeout = sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (timeout != SQLITE_OK) CheckResult({timeout, sqlite3_errstr(timeout)}, {kSqliteOk}, "");
}

// Lets no exception out, since the destructor calls it; failures are logged and the handle is
// given up all the same.
void TLumoSqlBase::Close() {
  try {
    if (IsActive() && (FGate.Levels() > 0 || InTransaction())) {
      LogError("TLumoSqlBase.Close(1)", "Open transactions: " + std::to_string(FGate.Levels()));
    }
    // Waits until no other thread has a transaction open here.
    TStatementHold hold(FGate);
    TConnectionLock lock(*this, TLockType::ltLockForWrite);
    if (!FDB) return;
    // Half-done work of the closing thread is never kept (the extension's
    // build says so; closing rolls back in the program's build as well).
    if (kShellBuild && InTransaction()) ExecSQL("ROLLBACK TRANSACTION;");
    // Statements must go first: sqlite3_close answers SQLITE_BUSY while one is not finalized, and
    // a statement still reading also prevents the change out of WAL.
    ClosePreparedStatements();
    if (FJournalModeType == TSQLJournalModeType::ttWAL) {
      SetJournalModeType(TSQLJournalModeType::ttDelete);
    }
    // The journal's statements above were kept like any other.
    DropKeptStatements();
    try {
      sqlite3* db = FDB;
      const int rc = sqlite3_close(db);
      if (rc != SQLITE_OK) {
        const TSqlResult result{rc, sqlite3_errmsg(db)};
        sqlite3_close_v2(db);  // freed once its last statement ends
        // Cleared before the failure is reported, so an error handler that looks at this
        // connection finds it closed.
        FDB = nullptr;
        CheckResult(result, {kSqliteOk}, "");
      }
    } catch (...) {
      LogCurrent("TLumoSqlBase.Close(3)");
    }
    FDB = nullptr;
  } catch (...) {
    LogCurrent("TLumoSqlBase.Close");
    FDB = nullptr;
  }
}

void TLumoSqlBase::CheckActive() const {
  if (!FDB) throw TDBException("Active = false");
}

// Answers false with a null statement for an empty query, a refused one or one without any SQL in
// it. Only the first statement of the text is compiled, as the rest is not asked for, so a query
// must hold just one.
bool TLumoSqlBase::PrepareQuery(const std::string& Query, sqlite3_stmt*& Stmt) {
  Stmt = nullptr;
  if (Query.empty()) return false;
  try {
    TSqlResult result;
    {
      TDbMutex mutex(FDB);
      result.code =
          sqlite3_prepare_v2(FDB, Query.data(), static_cast<int>(Query.size()), &Stmt, nullptr);
      if (result.code != SQLITE_OK) result.text = sqlite3_errmsg(FDB);
    }
    if (!CheckResult(result, {kSqliteOk}, Query)) return false;
    if (Stmt) ++FPrepared;
    // Only blanks or comments: nothing to run.
    return Stmt != nullptr;
  } catch (const TDBException&) {
    throw;
  } catch (const std::exception& e) {
    LogText("TLumoSqlBase.PrepareQuery: \"" + std::string(e.what()) + "\"; Query: \"" + Query +
            "\"");
    return false;
  }
}

// AHolds is how many pairs of gate hold and read lock the caller has; they are released during
// each pause. The last result is returned unjudged, so a file still busy at the limit comes back
// as that error code.
TSqlResult TLumoSqlBase::Step(sqlite3_stmt* Stmt, int AHolds) {
  const auto start = Clock().SteadyNow();
  for (;;) {
    TSqlResult result;
    {
      TDbMutex mutex(FDB);
      result.code = sqlite3_step(Stmt);
      // Read-only statements end with SQLITE_DONE too and must not replace the counts of the last
      // write. COMMIT is read-only in this sense, so the row id of an insert can still be asked
      // for after it.
      if (result.code == SQLITE_DONE && !sqlite3_stmt_readonly(Stmt)) {
        tLastChanges = {this, sqlite3_last_insert_rowid(FDB), sqlite3_changes(FDB)};
      } else if (result.code != SQLITE_ROW && result.code != SQLITE_DONE) {
        result.text = sqlite3_errmsg(FDB);
      }
    }
    const bool busy = result.code == SQLITE_BUSY || result.code == SQLITE_LOCKED;
    if (!busy || Clock().SteadyNow() - start >= kStepRetryLimit) return result;
    // A reset makes the statement start from its beginning and keeps the bound values, so the
    // retry needs no new binding.
    sqlite3_reset(Stmt);
    PauseOutsideHolds(AHolds);
  }
}

// The other threads' transactions, closes and statement refreshes go on
// while this one waits for the file. A close meanwhile has finalized the
// statement, so the step cannot go on.
void TLumoSqlBase::PauseOutsideHolds(int AHolds) {
  const std::uint64_t opened = FOpenCount;
  // The lock is released before the gate and taken again after it. Waiting at the gate with the
  // lock held could block for good against a transaction whose thread needs the write lock.
  for (int i = 0; i < AHolds; ++i) {
    UnLock(TLockType::ltLockForRead);
    FGate.Release();
  }
  Clock().Sleep(kStepRetryPause);
  for (int i = 0; i < AHolds; ++i) {
    FGate.Hold();
    Lock(TLockType::ltLockForRead);
  }
  // Raised only after the holds are taken back, because the caller's scope guards release them
  // while the exception passes.
  if (FOpenCount != opened || !FDB) throw TDBException("Active = false");
}

bool TLumoSqlBase::CheckResult(const TSqlResult& result, std::initializer_list<int> accepted,
                               const std::string& Query) {
  // Codes above 255 are SQLite's extended ones and are never accepted, even when listed.
  if (result.code <= 255 &&
      std::find(accepted.begin(), accepted.end(), result.code) != accepted.end()) {
    return true;
  }
  ErrorMsg(result.text, result.code, Query);
  return false;
}

void TLumoSqlBase::ErrorMsg(const std::string& ErrorText, int ErrorCode, const std::string& Query) {
  const std::string queryPart = Query.empty() ? std::string() : "; Query: \"" + Query + "\"";
  TOnErrorEvent handler;
  {
    std::lock_guard lock(FErrorMutex);
    // Copied so that the handler runs without the mutex and may itself call SetOnError.
    handler = FOnError;
  }
  try {
    if (handler) handler(ErrorCode, ErrorText, Query);
  } catch (const std::exception& e) {
    // The extension lets only the handler's answer to a constraint through.
    if (kShellBuild && ErrorCode == kSqliteConstraint) throw;
    LogError("TLumoSqlBase.ErrorMsg", std::string(e.what()) + queryPart);
  }
  if constexpr (kShellBuild) return;
  const std::string message =
      "SQL Error [" + std::to_string(ErrorCode) + "]: \"" + ErrorText + "\"" + queryPart;
  LogError("TLumoSqlBase.ErrorMsg", message);
  // Of the errors reported here only a constraint failure raises; for others the caller sees just
  // the false from CheckResult.
  if (ErrorCode == kSqliteConstraint) throw TDBException(message);
}

// The caller owns the result and must pass it to KeepStatement or to a table. A null stmt means
// that preparing failed or there was nothing to run.
TKeptStatement TLumoSqlBase::TakeStatement(const std::string& Query) {
  if (TKeptStatement kept = FStatements.Take(Query); kept.stmt) return kept;
  TKeptStatement made;
  if (!PrepareQuery(Query, made.stmt)) made.stmt = nullptr;
  return made;
}

// The reset ends any read the statement still has open. A statement the store does not retain
// comes back and is finalized here, or it would later stop the file from closing.
void TLumoSqlBase::KeepStatement(const std::string& Query, TKeptStatement Kept) {
  sqlite3_reset(Kept.stmt);  // repeats the last step's failure, reported then
  sqlite3_clear_bindings(Kept.stmt);
  if (sqlite3_stmt* dropped = FStatements.Keep(Query, std::move(Kept))) sqlite3_finalize(dropped);
}

void TLumoSqlBase::SetKeptStatementLimit(std::size_t ALimit) {
  for (sqlite3_stmt* stmt : FStatements.SetCapacity(ALimit)) sqlite3_finalize(stmt);
}

void TLumoSqlBase::DropKeptStatements() {
  for (sqlite3_stmt* stmt : FStatements.TakeAll()) sqlite3_finalize(stmt);
}

bool TLumoSqlBase::BindParams(sqlite3_stmt* Stmt, const TSqlParams& AParams,
                              const std::string& Query) {
  // SQLite would run a parameter without a value as NULL, so a wrong count raises before anything
  // is bound.
  if (std::cmp_not_equal(AParams.size(), sqlite3_bind_parameter_count(Stmt))) {
    throw TDBException("Statement takes " + std::to_string(sqlite3_bind_parameter_count(Stmt)) +
                       " parameters, given " + std::to_string(AParams.size()) + ": \"" + Query +
                       "\"");
  }
  for (size_t i = 0; i < AParams.size(); ++i) {
    if (AParams[i].IsEmpty()) {
      throw TDBException("Invalid value type for parameter \"" + std::to_string(i + 1) + "\"");
    }
  }
  // One hold of the connection for all values: the text of a refusal is
  // still read before another thread's call can replace it.
  TSqlResult bound;
  {
    TDbMutex mutex(FDB);
    for (size_t i = 0; i < AParams.size() && bound.code == SQLITE_OK; ++i) {
      // SQLite numbers parameters from 1, so value 0 goes to parameter 1.
      bound.code = BindSqlValue(Stmt, static_cast<int>(i + 1), AParams[i]);
    }
    if (bound.code != SQLITE_OK) bound.text = sqlite3_errmsg(FDB);
  }
  return CheckResult(bound, {kSqliteOk}, Query);
}

// With ATable, true means that a first row waits in it; an empty result and a failure both give
// false and no table. Without ATable, a row and a plain end both count as success. A null AParams
// skips binding and its count check.
bool TLumoSqlBase::Run(const std::string& AQuery, const TSqlParams* AParams,
                       std::unique_ptr<TLumoSqlTable>* ATable) {
  // Fails at once on a closed connection; the second check is needed because a close may have
  // finished while this thread waited at the gate or for the lock.
  CheckActive();
  TStatementHold hold(FGate);
  TConnectionLock lock(*this, TLockType::ltLockForRead);
  CheckActive();
  TKeptStatement kept = TakeStatement(AQuery);
  sqlite3_stmt* stmt = kept.stmt;
  if (!stmt) return false;
  if (AParams) {
    bool bound = false;
    try {
      bound = BindParams(stmt, *AParams, AQuery);
    } catch (...) {
      // A refused value does not spoil the compiled statement, so it goes back for the next use.
      KeepStatement(AQuery, std::move(kept));
      throw;
    }
    if (!bound) {
      KeepStatement(AQuery, std::move(kept));
      return false;
    }
  }
  // A close while the step waited for the file has finalized the statement
  // (TDBException): it is not kept then.
  const TSqlResult result = Step(stmt, 1);
  // The statement now belongs to the table and stands on its first row, so it must not be put back
  // or reset here.
  if (ATable && result.code == SQLITE_ROW) {
    *ATable = std::make_unique<TLumoSqlTable>(shared_from_this(), std::move(kept), AQuery);
    return true;
  }
  // The step's code and text are already copied, so the reset done here cannot change what is
  // reported next.
  KeepStatement(AQuery, std::move(kept));
  return CheckResult(result, {kSqliteRow, kSqliteDone}, AQuery) && !ATable;
}

bool TLumoSqlBase::ExecSQL(const std::string& AQuery) {
  return Run(AQuery, nullptr, nullptr);
}

bool TLumoSqlBase::ExecSQL(const std::string& AQuery, std::unique_ptr<TLumoSqlTable>& ATable) {
  // Drops an earlier result first, so a failed call never leaves old rows in the caller's table.
  ATable.reset();
  return Run(AQuery, nullptr, &ATable);
}

bool TLumoSqlBase::ExecSQL(const std::string& AQuery, const TSqlParams& AParams) {
  return Run(AQuery, &AParams, nullptr);
}

bool TLumoSqlBase::ExecSQL(const std::string& AQuery, const TSqlParams& AParams,
                           std::unique_ptr<TLumoSqlTable>& ATable) {
  ATable.reset();
  return Run(AQuery, &AParams, &ATable);
}

// Answers -1 when there is no row or the query failed, which looks the same as a stored -1. The
// three variants below do likewise.
int TLumoSqlBase::ExecInt(const std::string& AQuery) {
  std::unique_ptr<TLumoSqlTable> table;
  return ExecSQL(AQuery, table) ? table->ReadInt(0) : -1;
}

std::int64_t TLumoSqlBase::ExecInt64(const std::string& AQuery) {
  std::unique_ptr<TLumoSqlTable> table;
  return ExecSQL(AQuery, table) ? table->ReadInt64(0) : -1;
}

int TLumoSqlBase::ExecInt(const std::string& AQuery, const TSqlParams& AParams) {
  std::unique_ptr<TLumoSqlTable> table;
  return ExecSQL(AQuery, AParams, table) ? table->ReadInt(0) : -1;
}

std::int64_t TLumoSqlBase::ExecInt64(const std::string& AQuery, const TSqlParams& AParams) {
  std::unique_ptr<TLumoSqlTable> table;
  return ExecSQL(AQuery, AParams, table) ? table->ReadInt64(0) : -1;
}

// The blob is parameter 1 and AParams follow from 2, so two further values need a statement with
// three parameters. The statement is prepared for this call alone and is not kept.
bool TLumoSqlBase::ExecInsertBlob(const std::string& AQuery, std::string_view AData,
                                  const TSqlParams& AParams) {
  CheckActive();
  TStatementHold hold(FGate);
  TConnectionLock lock(*this, TLockType::ltLockForRead);
  sqlite3_stmt* stmt = nullptr;
  if (!PrepareQuery(AQuery, stmt)) return false;
  if (const int takes = sqlite3_bind_parameter_count(stmt);
      std::cmp_not_equal(AParams.size() + 1, takes)) {
    // Nothing else owns this statement, so it is finalized before the exception leaves.
    sqlite3_finalize(stmt);
    throw TDBException("Statement takes " + std::to_string(takes) +
                       " parameters, given a blob and " + std::to_string(AParams.size()) + ": \"" +
                       AQuery + "\"");
  }
  TSqlResult bound;
  {
    TDbMutex mutex(FDB);
    bound.code =
        sqlite3_bind_blob(stmt, 1, AData.data(), static_cast<int>(AData.size()), SQLITE_STATIC);
    for (size_t i = 0; bound.code == SQLITE_OK && i < AParams.size(); ++i) {
      // An empty value becomes an error code instead of an exception, so the statement is still
      // finalized on the way out.
      bound.code = AParams[i].IsEmpty() ? SQLITE_MISUSE
                                        : BindSqlValue(stmt, static_cast<int>(i + 2), AParams[i]);
    }
    if (bound.code != SQLITE_OK) bound.text = sqlite3_errmsg(FDB);
  }
  TSqlResult result = bound;
  // If a close during the wait has finalized the statement, Step raises and the finalize below is
  // skipped, so it is not freed twice.
  if (bound.code == SQLITE_OK) result = Step(stmt, 1);
  // Finalized before the result is checked, since a constraint failure raises there.
  sqlite3_finalize(stmt);
  if (bound.code != SQLITE_OK) return CheckResult(bound, {kSqliteOk}, AQuery);
  return CheckResult(result, {kSqliteRow, kSqliteDone}, AQuery);
}

std::unique_ptr<TLumoSqlView> TLumoSqlBase::CreateView(const std::string& AQuery) {
  return std::make_unique<TLumoSqlView>(shared_from_this(), AQuery);
}

// The first level sends BEGIN, deeper ones a savepoint: the second sends SAVEPOINT level_2. The
// type given for a deeper level has no effect. Each successful call needs one EndTransaction or
// CancelTransaction on the same thread.
void TLumoSqlBase::BeginTransaction(TSQLBeginTransactionType ATransactionType) {
  CheckActive();
  const int level = FGate.Enter();
  try {
    if (level > 1) {
      SendOrRaise("SAVEPOINT " + SavepointName(level) + ";");
      return;
    }
    FInGlobalTransaction = ATransactionType == TSQLBeginTransactionType::btGlobal;
    FOuterType = ATransactionType;
    // A transaction already begun by a plain statement is joined, because SQLite refuses a BEGIN
    // inside another; ending level 1 then ends it too.
    if (!InTransaction()) {
      SendOrRaise(std::string("BEGIN ") + Word(kBeginWords, ATransactionType) + " TRANSACTION;");
    }
  } catch (...) {
    if (level == 1) FInGlobalTransaction = false;
    // Gives the level back when nothing was begun, otherwise other threads would go on waiting at
    // the gate.
    FGate.Leave();
    throw;
  }
}

void TLumoSqlBase::SendOrRaise(const std::string& AQuery) {
  // Raising keeps the caller from running its changes without the transaction it counts on.
  if (!ExecSQL(AQuery)) throw TDBException("Transaction not begun; Query: \"" + AQuery + "\"");
}

std::string TLumoSqlBase::SavepointName(int ALevel) {
  return "level_" + std::to_string(ALevel);
}

void TLumoSqlBase::BeginTransaction(const std::string& AMethodName,
                                    TSQLBeginTransactionType ATransactionType) {
  LogDbg("BEGIN TRANSACTION: " + AMethodName);
  BeginTransaction(ATransactionType);
}

bool TLumoSqlBase::EndTransaction(const std::string& AMethodName) {
  LogDbg("END TRANSACTION: " + AMethodName);
  return EndTransaction();
}

bool TLumoSqlBase::CommitOrRollBack() {
  if (!InTransaction()) return NoTransaction("TLumoSqlBase.EndTransaction");
  bool committed = false;
  try {
    committed = ExecSQL("END TRANSACTION;");
  } catch (const TDBException&) {
    // A deferred constraint: reported by the connection already.
  }
  // Both the answer and SQLite's own state must agree before the commit counts as done.
  if (committed && !InTransaction()) return true;
  // A COMMIT that failed, for instance on a busy file, can leave the transaction open. Without the
  // rollback the next level 1 would join it and keep its changes.
  if (InTransaction()) {
    try {
      ExecSQL("ROLLBACK TRANSACTION;");
    } catch (const TDBException&) {
    }
  }
  LogError("TLumoSqlBase.EndTransaction", "Transaction not committed, rolled back");
  return false;
}

bool TLumoSqlBase::RollBack() {
  if (!InTransaction()) return NoTransaction("TLumoSqlBase.CancelTransaction");
  return ExecSQL("ROLLBACK TRANSACTION;") && !InTransaction();
}

// SQLite ended the transaction itself (a failure that rolls back, or a
// statement that ended it): what the level was meant to keep or undo is
// already decided, so the level cannot answer that it ended as asked.
bool TLumoSqlBase::NoTransaction(const char* context) {
  LogError(context, "No transaction open in the database");
  return false;
}

// Releasing a savepoint only merges its changes into the level around it; they reach the file when
// level 1 commits.
bool TLumoSqlBase::ReleaseLevel(int ALevel) {
  return ExecSQL("RELEASE SAVEPOINT " + SavepointName(ALevel) + ";");
}

bool TLumoSqlBase::RollBackLevel(int ALevel) {
  const bool undone = ExecSQL("ROLLBACK TRANSACTION TO SAVEPOINT " + SavepointName(ALevel) + ";");
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so it is released as well. The
  // release comes first in the expression so that it runs even when the undo failed.
  return ReleaseLevel(ALevel) && undone;
}

// Ends the innermost level: level 1 through finish, deeper ones through finishLevel with their
// number. Without a level of its own the caller gets false and the gate is left untouched.
bool TLumoSqlBase::LeaveTransaction(const char* context, bool (TLumoSqlBase::*finish)(),
                                    bool (TLumoSqlBase::*finishLevel)(int)) {
  const int level = FGate.OwnLevels();
  if (level == 0) {
    LogError(context, "No transaction open");
    return false;
  }
  bool ok = true;
  if (level == 1) {
    ok = lumo::Guarded(context, false, [&] { return (this->*finish)(); });
    FInGlobalTransaction = false;
  } else {
    ok = lumo::Guarded(context, false, [&] { return (this->*finishLevel)(level); });
  }
  // The level is left even when ending it failed, since Guarded turns exceptions into false;
  // otherwise the gate would stay shut for others.
  FGate.Leave();
  return ok;
}

bool TLumoSqlBase::EndTransaction() {
  return LeaveTransaction("TLumoSqlBase.EndTransaction", &TLumoSqlBase::CommitOrRollBack,
                          &TLumoSqlBase::ReleaseLevel);
}

bool TLumoSqlBase::CancelTransaction() {
  return LeaveTransaction("TLumoSqlBase.CancelTransaction", &TLumoSqlBase::RollBack,
                          &TLumoSqlBase::RollBackLevel);
}

// Commits every level of the caller, innermost first: with three levels it releases level_3 and
// level_2, then sends END. The work done so far can no longer be undone by a later cancel.
TLumoSqlBase::TYielded TLumoSqlBase::YieldTransaction() {
  TYielded yielded;
  yielded.levels = FGate.OwnLevels();
  // Read while the levels are still held, because the next thread's transaction overwrites it.
  if (yielded.levels > 0) yielded.type = FOuterType;
  for (int level = yielded.levels; level > 0; --level) {
    if (!EndTransaction()) yielded.committed = false;
  }
  return yielded;
}

// Opens as many levels as were yielded; the saved type matters only for the first.
void TLumoSqlBase::ResumeTransaction(const TYielded& AYielded) {
  for (int level = 0; level < AYielded.levels; ++level) BeginTransaction(AYielded.type);
}

bool TLumoSqlBase::InTransaction() {
  // SQLite turns autocommit off while a transaction is open. This concerns the whole connection,
  // so another thread's transaction shows as well.
  return FDB && sqlite3_get_autocommit(FDB) == 0;
}

void TLumoSqlBase::BeginUpdate() {
  if (FUpdateCount.fetch_add(1) + 1 == 1) SetSynchronousType(TSQLSynchronousType::stOff);
}

void TLumoSqlBase::EndUpdate() {
  if (FUpdateCount.fetch_sub(1) - 1 == 0) SetSynchronousType(TSQLSynchronousType::stFull);
}

void TLumoSqlBase::SetJournalModeType(TSQLJournalModeType Value) {
  try {
    if (Value == FJournalModeType) return;
    if (!ExecSQL(std::string("PRAGMA journal_mode = ") + Word(kJournalWords, Value) + ";")) return;
    FJournalModeType = Value;
    if (Value == TSQLJournalModeType::ttDelete || Value == TSQLJournalModeType::ttMemory) {
      SetSynchronousType(TSQLSynchronousType::stFull);
    } else if (Value == TSQLJournalModeType::ttWAL) {
      SetSynchronousType(TSQLSynchronousType::stNormal);
    }
  } catch (...) {
    LogCurrent("TLumoSqlBase.SetJournalModeType");
  }
}

void TLumoSqlBase::SetSynchronousType(TSQLSynchronousType Value) {
  try {
    if (Value == FSynchronousType) return;
    if (ExecSQL(std::string("PRAGMA synchronous = ") + Word(kSynchronousWords, Value) + ";")) {
      FSynchronousType = Value;
    }
  } catch (...) {
    LogCurrent("TLumoSqlBase.SetSynchronousType");
  }
}

void TLumoSqlBase::LinkTable(TLumoSqlTable* ATable) {
  std::lock_guard lock(FLinkMutex);
  // Only the pointer is stored, so a table must unlink itself before it is destroyed.
  FLinkedTables.push_back(ATable);
}

void TLumoSqlBase::UnlinkTable(TLumoSqlTable* ATable) {
  std::lock_guard lock(FLinkMutex);
  std::erase(FLinkedTables, ATable);
}

void TLumoSqlBase::SetLinkedActive(bool Value) {
  std::lock_guard lock(FLinkMutex);
  for (TLumoSqlTable* table : FLinkedTables) {
    // Caught for each table, so one that fails does not keep the others from being switched.
    try {
      table->SetActiveState(Value);
    } catch (...) {
      LogCurrent("TLumoSqlBase.UpdatePreparedStatements");
    }
  }
}

void TLumoSqlBase::ClosePreparedStatements() {
  try {
    CheckActive();
    TConnectionLock lock(*this, TLockType::ltLockForWrite);
    // Linked tables and kept statements give up their own first. The loop then finalizes what is
    // left, asking for the first statement each time because the previous one is gone.
    SetLinkedActive(false);
    DropKeptStatements();
    while (sqlite3_stmt* stmt = sqlite3_next_stmt(FDB, nullptr)) sqlite3_finalize(stmt);
  } catch (...) {
    LogCurrent("TLumoSqlBase.ClosePreparedStatements");
  }
}

// Takes the write lock so that no statement runs while the linked tables are switched off and on.
// Kept statements are dropped and prepared anew at their next use.
void TLumoSqlBase::UpdatePreparedStatements() {
  CheckActive();
  TConnectionLock lock(*this, TLockType::ltLockForWrite);
  SetLinkedActive(false);
  DropKeptStatements();
  SetLinkedActive(true);
}

bool TLumoSqlBase::PopulateTableNames(std::vector<std::string>& AList) {
  std::unique_ptr<TLumoSqlTable> table;
  if (!ExecSQL("SELECT name FROM sqlite_master WHERE (type='table') ORDER BY name;", table)) {
    return false;
  }
  AList.clear();
  // ExecSQL already stands on the first row, so it is read before moving on.
  do {
    AList.push_back(table->ReadStr(0));
  } while (table->NextRecord());
  return true;
}

bool TLumoSqlBase::ClearAll() {
  std::vector<std::string> names;
  if (!PopulateTableNames(names)) return false;
  bool ok = true;
  // The names were collected and their query ended beforehand, because SQLite refuses to drop a
  // table while a statement is still reading. The first failure ends the loop, yet AfterOpen runs
  // in either case.
  for (const auto& name : names) {
    if (!DeleteTable(name)) {
      ok = false;
      break;
    }
  }
  AfterOpen();
  return ok;
}

bool TLumoSqlBase::DeleteTable(const std::string& ATableName) {
  return ExecSQL("DROP TABLE IF EXISTS " + ATableName);
}

bool TLumoSqlBase::IsEmpty(const std::string& ATableName) {
  std::unique_ptr<TLumoSqlTable> table;
  // Any query without a row answers true, so a table that does not exist counts as empty too.
  return !ExecSQL("SELECT * FROM " + ATableName + " LIMIT 1;", table);
}

int TLumoSqlBase::GetColCount(const std::string& ATableName) {
  try {
    std::unique_ptr<TLumoSqlTable> table;
    // The columns are counted on a fetched row, so a table without rows answers -1 just as a
    // failed query does.
    if (!ExecSQL("SELECT * FROM " + ATableName + " LIMIT 1;", table)) return -1;
    return table->ColumnCount();
  } catch (...) {
    return -1;
  }
}

std::int64_t TLumoSqlBase::GetLastInsertRowID() const {
  // Answers 0 unless the calling thread's last write went through this connection; a write
  // elsewhere in between replaces the counts. GetRowAffected follows the same rule.
  return tLastChanges.db == this ? tLastChanges.lastRowId : 0;
}

int TLumoSqlBase::GetRowAffected() const {
  return tLastChanges.db == this ? tLastChanges.rows : 0;
}

int TLumoSqlBase::GetVersion() {
  return sqlite3_libversion_number();
}

}  // namespace VEXIL_LUMO_NAMESPACE
