#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "database/LumoSqlBuild.h"
#include "database/SqlValue.h"
#include "database/StatementCache.h"
#include "database/TransactionGate.h"
#include "foundation/MyCriticalSection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace VEXIL_LUMO_NAMESPACE {

class TLumoSqlConnectMgr;
class TLumoSqlTable;
class TLumoSqlView;

enum class TSQLJournalModeType {
  ttDefault,
  ttDelete,
  ttTruncate,
  ttPersist,
  ttMemory,
  ttWAL,
  ttOff
};
enum class TSQLSynchronousType { stDefault, stOff, stNormal, stFull };
enum class TSQLBeginTransactionType : int {
  btGlobal = 0,
  btDeferred = 1,
  btImmediate = 2,
  btExclusive = 3
};

// The application's database error handler: SQLite code, the library's text
// and the statement (empty when none applies).
using TOnErrorEvent =
    std::function<void(int ErrorCode, const std::string& ErrorText, const std::string& Query)>;

// Result codes the wrapper tests for.
inline constexpr int kSqliteOk = 0;
inline constexpr int kSqliteAbort = 4;
inline constexpr int kSqliteBusy = 5;
inline constexpr int kSqliteLocked = 6;
inline constexpr int kSqliteIOErr = 10;
inline constexpr int kSqliteCorrupt = 11;
inline constexpr int kSqliteFull = 13;
inline constexpr int kSqliteConstraint = 19;
inline constexpr int kSqliteRow = 100;
inline constexpr int kSqliteDone = 101;

// A code and the library's text, read together right after the call that
// produced them.
struct TSqlResult {
  int code = kSqliteOk;
  std::string text;
};

// One connection to a database file, shared by the threads of the process.
// Statements of several threads run on it at once (SQLite in serialized
// mode); a transaction belongs to the thread that began it, and the others
// wait until it ends. Cursors and views keep their connection alive.
// A statement run through ExecSQL is prepared once per SQL text and kept
// (reset, its values cleared) for the next call of the same text; the kept
// statements are finalized when the connection closes or prepares its
// statements again. Values given as parameters ("?" or ":name" in the text)
// are bound, so a statement that differs only in its values is one text.
class TLumoSqlBase : public std::enable_shared_from_this<TLumoSqlBase> {
  struct Private {};

 public:
  // Opens the manager's file; raises TDBException "Fail open DB: ..." when
  // it cannot.
  static std::shared_ptr<TLumoSqlBase> Create(const std::shared_ptr<TLumoSqlConnectMgr>& mgr);
  TLumoSqlBase(Private, const std::shared_ptr<TLumoSqlConnectMgr>& mgr);
  virtual ~TLumoSqlBase();
  TLumoSqlBase(const TLumoSqlBase&) = delete;
  TLumoSqlBase& operator=(const TLumoSqlBase&) = delete;

  // Runs a statement to its first step.
  bool ExecSQL(const std::string& AQuery);
  // Runs a query; true with a cursor standing on the first row.
  bool ExecSQL(const std::string& AQuery, std::unique_ptr<TLumoSqlTable>& ATable);
  // The same with `AParams` bound to the statement's parameters in order:
  // a count that differs from the statement's, or an empty value, raises
  // TDBException; a value SQLite refuses is reported and answers false.
  bool ExecSQL(const std::string& AQuery, const TSqlParams& AParams);
  bool ExecSQL(const std::string& AQuery, const TSqlParams& AParams,
               std::unique_ptr<TLumoSqlTable>& ATable);
  // Column 0 of the first row; -1 without a row.
  int ExecInt(const std::string& AQuery);
  std::int64_t ExecInt64(const std::string& AQuery);
  int ExecInt(const std::string& AQuery, const TSqlParams& AParams);
  std::int64_t ExecInt64(const std::string& AQuery, const TSqlParams& AParams);
  // Runs a statement whose first parameter is bound to `AData` as a blob and
  // the others to `AParams` in order (a count that differs raises).
  bool ExecInsertBlob(const std::string& AQuery, std::string_view AData,
                      const TSqlParams& AParams = {});
  // A prepared statement with parameters (TDBException when it fails).
  std::unique_ptr<TLumoSqlView> CreateView(const std::string& AQuery);

  // Nested transactions of the calling thread: the outermost level sends
  // BEGIN and END, each deeper level is a savepoint, so that a level that
  // cancels undoes exactly its own writes. A level that cannot begin leaves
  // nothing behind and raises TDBException. The named forms write debug
  // lines with the name.
  void BeginTransaction(TSQLBeginTransactionType ATransactionType);
  void BeginTransaction(const std::string& AMethodName, TSQLBeginTransactionType ATransactionType);
  // True only when the level ended as asked: false when the commit failed
  // (it was then rolled back and reported) or SQLite had already ended the
  // transaction.
  bool EndTransaction();
  bool EndTransaction(const std::string& AMethodName);
  bool CancelTransaction();
  // SQLite is inside a transaction on this connection.
  bool InTransaction();
  // The calling thread's open levels, given up before it waits for another
  // thread that may need the connection: each level ends as EndTransaction
  // ends it (the outermost commits). Resume begins as many levels again,
  // the outermost of the same type. `committed` is false when a level did
  // not end as asked (what it held is then rolled back and reported).
  struct TYielded {
    int levels = 0;
    TSQLBeginTransactionType type = TSQLBeginTransactionType::btDeferred;
    bool committed = true;
  };
  TYielded YieldTransaction();
  void ResumeTransaction(const TYielded& AYielded);
  // Levels the calling thread has open.
  int TransactionLevels() const { return FGate.OwnLevels(); }
  // Who may run statements now; a caller that takes a lock of its own
  // under which it runs statements holds a statement here first, so that
  // the gate always comes before that lock.
  TTransactionGate& Gate() { return FGate; }
  bool InGlobalTransaction() const { return FInGlobalTransaction; }

  void BeginUpdate();
  void EndUpdate();

  void UpdatePreparedStatements();
  void ClosePreparedStatements();
  // Statements prepared on this connection since it was made (every open),
  // and those kept for reuse now.
  std::uint64_t PreparedCount() const { return FPrepared; }
  std::size_t KeptStatements() const { return FStatements.Size(); }
  // How many statements the connection keeps for reuse (64 unless set; 0
  // prepares every statement for each call, as a reference to measure the
  // kept ones against). Those beyond the new limit are finalized.
  void SetKeptStatementLimit(std::size_t ALimit);

  bool PopulateTableNames(std::vector<std::string>& AList);
  virtual bool ClearAll();
  bool DeleteTable(const std::string& ATableName);
  bool IsEmpty(const std::string& ATableName);
  int GetColCount(const std::string& ATableName);

  // Of the calling thread's last statement on this connection.
  std::int64_t GetLastInsertRowID() const;
  int GetRowAffected() const;
  static int GetVersion();
  void Compress() {}

  void Lock(TLockType LockType) { FLock.Enter(LockType); }
  void UnLock(TLockType LockType) { FLock.Leave(LockType); }
  void GlobalLock() { FLock.Enter(TLockType::ltLockForRead); }
  void GlobalUnLock() { FLock.Leave(TLockType::ltLockForRead); }
  // Threads held back by another thread's open transaction right now.
  int TransactionWaiters() const { return FGate.Waiting(); }

  bool IsActive() const { return FDB != nullptr; }
  void SetActiveState(bool Value);
  std::shared_ptr<TLumoSqlConnectMgr> ConnectMgr() const { return FConnectMgr.lock(); }
  std::string GetFileName() const;
  void SetOnError(TOnErrorEvent handler);
  TSQLJournalModeType JournalModeType() const { return FJournalModeType; }
  void SetJournalModeType(TSQLJournalModeType Value);
  TSQLSynchronousType SynchronousType() const { return FSynchronousType; }
  void SetSynchronousType(TSQLSynchronousType Value);
  // The library handle (nil while closed), for what the wrapper does not cover.
  sqlite3* Handle() const { return FDB; }

  // Reports one failure: handler, log; raises only for a constraint violation.
  virtual void ErrorMsg(const std::string& ErrorText, int ErrorCode, const std::string& Query);

 protected:
  virtual void AfterOpen() {}

 private:
  friend class TLumoSqlTable;
  friend class TLumoSqlView;

  void Open();
  void Close();
  void CheckActive() const;
  // Prepares `Query`; a failure is reported (empty text: false, silent).
  // Prepares and steps once; with `ATable`, true only with a row, for which
  // it receives a cursor.
  bool Run(const std::string& AQuery, const TSqlParams* AParams,
           std::unique_ptr<TLumoSqlTable>* ATable);
  bool PrepareQuery(const std::string& Query, sqlite3_stmt*& Stmt);
  // A kept statement of `Query` or a new one (nil: the preparation failed,
  // reported); the caller gives it back with KeepStatement.
  TKeptStatement TakeStatement(const std::string& Query);
  // Resets the statement and keeps it for the next run of `Query` (or
  // finalizes what the cache lets go).
  void KeepStatement(const std::string& Query, TKeptStatement Kept);
  // Binds `AParams` in order; false when SQLite refused one (reported).
  bool BindParams(sqlite3_stmt* Stmt, const TSqlParams& AParams, const std::string& Query);
  // Finalizes every kept statement.
  void DropKeptStatements();
  // Steps, retrying every 100 ms for up to 10 s while the file is busy. The
  // caller holds `AHolds` pairs of statement hold and read lock for the
  // statement; they are given back during each pause (TDBException when the
  // connection was closed meanwhile).
  TSqlResult Step(sqlite3_stmt* Stmt, int AHolds);
  void PauseOutsideHolds(int AHolds);
  // True when `result` is among `accepted`; otherwise reports it.
  bool CheckResult(const TSqlResult& result, std::initializer_list<int> accepted,
                   const std::string& Query);
  void Finalize(sqlite3_stmt* Stmt, const std::string& Query);
  void NoteChanges();
  void LinkTable(TLumoSqlTable* ATable);
  void UnlinkTable(TLumoSqlTable* ATable);
  void SetLinkedActive(bool Value);
  void RegisterFunctions();
  void SendOrRaise(const std::string& AQuery);
  static std::string SavepointName(int ALevel);
  bool CommitOrRollBack();
  bool RollBack();
  bool NoTransaction(const char* context);
  bool ReleaseLevel(int ALevel);
  bool RollBackLevel(int ALevel);
  // Leaves one level of the calling thread's transaction: the outermost
  // level ends it with `finish`, a deeper one its savepoint with `finishLevel`.
  bool LeaveTransaction(const char* context, bool (TLumoSqlBase::*finish)(),
                        bool (TLumoSqlBase::*finishLevel)(int));

  sqlite3* FDB = nullptr;
  // Counts the opens, so that a step that paused sees a close meanwhile.
  std::atomic<std::uint64_t> FOpenCount{0};
  std::atomic<std::uint64_t> FPrepared{0};
  TStatementCache FStatements;
  std::weak_ptr<TLumoSqlConnectMgr> FConnectMgr;
  std::string FFileName;
  mutable std::mutex FLinkMutex;
  std::vector<TLumoSqlTable*> FLinkedTables;
  TMyCriticalSection FLock;
  TTransactionGate FGate;
  std::atomic<int> FUpdateCount{0};
  mutable std::mutex FErrorMutex;
  TOnErrorEvent FOnError;
  TSQLJournalModeType FJournalModeType = TSQLJournalModeType::ttDefault;
  TSQLSynchronousType FSynchronousType = TSQLSynchronousType::stDefault;
  std::atomic<bool> FInGlobalTransaction{false};
  // The type the outermost open level began with (written by its owner).
  TSQLBeginTransactionType FOuterType = TSQLBeginTransactionType::btDeferred;
};

// Binds one value to parameter `index` (from 1) of `stmt` as the databases
// store it (Booleans and dates as their text); answers SQLite's code.
int BindSqlValue(sqlite3_stmt* stmt, int index, const TSqlValue& value);

// Holds the connection lock in one mode for a scope.
class TConnectionLock {
 public:
  TConnectionLock(TLumoSqlBase& db, TLockType type) : FDB(db), FType(type) { FDB.Lock(FType); }
  ~TConnectionLock() { FDB.UnLock(FType); }
  TConnectionLock(const TConnectionLock&) = delete;
  TConnectionLock& operator=(const TConnectionLock&) = delete;

 private:
  TLumoSqlBase& FDB;
  TLockType FType;
};

}  // namespace VEXIL_LUMO_NAMESPACE
