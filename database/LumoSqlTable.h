#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/ColumnNames.h"
#include "database/LumoSqlBuild.h"
#include "database/SqlValue.h"
#include "database/StatementCache.h"
#include "foundation/DateTime.h"
#include "foundation/MyCriticalSection.h"

struct sqlite3_mutex;
struct sqlite3_stmt;

namespace VEXIL_LUMO_NAMESPACE {

class TLumoSqlBase;

enum class TLumoSqlColumnType : int {
  sctUnknown = 0,
  sctInteger = 1,
  sctFloat = 2,
  sctText = 3,
  sctBlob = 4,
  sctNull = 5
};

struct TLumoSqlColumn {
  TLumoSqlColumnType FDataType = TLumoSqlColumnType::sctUnknown;
  std::string FName;
};

// A cursor on one prepared statement of a connection. A cursor handed out by
// ExecSQL stands on the first row, and gives its statement back to the
// connection for reuse when it ends, with the names of its columns, so that
// the next cursor on it does not read them again. Once deactivated (the
// connection closed or prepared its statements again) a plain cursor stays
// inactive.
class TLumoSqlTable {
 public:
  // `AQuery`: the statement, and the names of its columns when a cursor on
  // it read them before. `AKeptAs`: the SQL text under which the connection
  // keeps the statement when the cursor ends; empty: the statement is
  // finalized then.
  TLumoSqlTable(std::shared_ptr<TLumoSqlBase> ADataBase, TKeptStatement AQuery,
                std::string AKeptAs = {});
  virtual ~TLumoSqlTable();
  TLumoSqlTable(const TLumoSqlTable&) = delete;
  TLumoSqlTable& operator=(const TLumoSqlTable&) = delete;

  // Steps to the next row; true while there is one.
  bool NextRecord();
  // Steps a statement that gives no row (an insert, an update); true when it
  // ran, false when it failed (reported).
  bool RunStatement();

  // Values of the current row; NULL reads as 0, the empty text, the zero
  // date or no bytes. A name that is not a column of the result reads as NULL;
  // a name the result has twice (a join) reads its first column.
  int ReadInt(int AIndex);
  std::int64_t ReadInt64(int AIndex);
  double ReadDouble(int AIndex);
  std::string ReadStr(int AIndex);
  TDateTime ReadDateTime(int AIndex);
  // The value's size in bytes; with `AData` also its bytes.
  int ReadBlob(int AIndex, std::string* AData);
  int ReadInt(const std::string& AName);
  std::int64_t ReadInt64(const std::string& AName);
  double ReadDouble(const std::string& AName);
  std::string ReadStr(const std::string& AName);
  TDateTime ReadDateTime(const std::string& AName);
  int ReadBlob(const std::string& AName, std::string* AData);

  bool FieldExists(const std::string& Name);
  TLumoSqlColumn GetColumn(int Index);
  // The value by its column's type; TDBException for an unknown name.
  TSqlValue GetValue(const std::string& ColumnName);
  int GetColumnIndex(const std::string& Name);
  int ColumnCount();

  bool IsActive() const { return FQuery != nullptr; }
  void SetActiveState(bool Value);
  const std::shared_ptr<TLumoSqlBase>& DataBase() const { return FDataBase; }

 protected:
  // A plain cursor cannot be reopened.
  virtual void Activate() {}
  virtual void Deactivate();
  void CheckActive() const;
  void CheckDBActive() const;
  bool FetchDataTypes();
  // One step; true unless it failed (reported); `row` tells whether a row came.
  bool StepChecked(bool& row);
  // Forgets the names read before SQLite prepared the statement again
  // (after a step, under the connection's hold).
  void DropStaleNames();

  std::shared_ptr<TLumoSqlBase> FDataBase;
  sqlite3_stmt* FQuery = nullptr;
  // The thread inside a view's execution, which holds one statement hold and
  // read lock more, given back too while a step waits for a busy file.
  std::atomic<std::thread::id> FExecutor{};

 private:
  friend class TLumoSqlBase;
  friend class TRowRead;
  template <class R, class F>
  R ReadColumn(int AIndex, R nullValue, F read);

  std::vector<TLumoSqlColumn> FColumns;
  // TRowRead scopes open on this cursor (its one reading thread's).
  int FRowReads = 0;
  bool FDataTypesFetched = false;
  std::shared_ptr<const TColumnNames> FNames;
  // Where the next search by name begins.
  std::size_t FNextColumn = 0;
  std::string FKeptAs;
};

// Holds a cursor's connection while the values of its current row are read:
// one read hold and one entry of SQLite's mutex for the row instead of one of
// each per value (a row reader takes tens of values). Raises as a read does
// when the cursor or its connection is not active. Only the cursor's reads
// may run inside: a statement run there may wait for another thread's
// transaction, whose thread would then wait for this mutex.
class TRowRead {
 public:
  explicit TRowRead(TLumoSqlTable& row);
  ~TRowRead();
  TRowRead(const TRowRead&) = delete;
  TRowRead& operator=(const TRowRead&) = delete;

 private:
  TLumoSqlTable& FRow;
  sqlite3_mutex* FMutex = nullptr;
};

// A statement prepared once and run many times with new parameters
// (":name" or by position from 1). Used by one thread at a time between
// BeginExecute and EndExecute; the connection prepares it again after a
// change of the schema.
class TLumoSqlView : public TLumoSqlTable {
 public:
  TLumoSqlView(std::shared_ptr<TLumoSqlBase> ADataBase, const std::string& AQueryStr);
  ~TLumoSqlView() override;

  void SetParam(const std::string& ParamName, const TSqlValue& Value);
  void SetParam(int ParamIdx, const TSqlValue& Value);
  void BeginExecute();
  void EndExecute();
  // Logs the query as a debug line, then steps.
  bool Execute();
  const std::string& QueryStr() const { return FQueryStr; }
  int ParamCount() const { return FParamCount; }

 protected:
  void Activate() override;

 private:
  void UpdateParamCount();
  void ResetStatement();
  void Bind(int ParamIdx, const TSqlValue& Value);

  int FParamCount = 0;
  std::string FQueryStr;
  TMyCriticalSection FLock;
};

// BeginExecute and EndExecute of a view for one scope.
class TViewExecution {
 public:
  explicit TViewExecution(TLumoSqlView& view) : FView(view) { FView.BeginExecute(); }
  ~TViewExecution() { FView.EndExecute(); }
  TViewExecution(const TViewExecution&) = delete;
  TViewExecution& operator=(const TViewExecution&) = delete;

 private:
  TLumoSqlView& FView;
};

}  // namespace VEXIL_LUMO_NAMESPACE
