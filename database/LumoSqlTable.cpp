/*
 * Walks the rows of a prepared SQLite statement and reads their columns, and lets a view run one
 * statement repeatedly with new values. Steps go through StepChecked, which takes a hold at the
 * connection's gate, then the read lock, and reports failures; column reads go through ReadColumn,
 * which needs no gate. A view is used on one thread as BeginExecute, SetParam, Execute, further
 * NextRecord calls and reads, then EndExecute. The connection may close between calls, so the
 * statement is tested before use, and often again under the lock.
 */
#include "database/LumoSqlTable.h"

#include <sqlite3.h>

#include "database/LumoSqlBase.h"
#include "database/SqlDateText.h"

namespace VEXIL_LUMO_NAMESPACE {

// A cursor from ExecSQL is made right after its first step, under the
// connection's hold.
TLumoSqlTable::TLumoSqlTable(std::shared_ptr<TLumoSqlBase> ADataBase, TKeptStatement AQuery,
                             std::string AKeptAs)
    : FDataBase(std::move(ADataBase)),
      FQuery(AQuery.stmt),
      FNames(std::move(AQuery.columns)),
      FKeptAs(std::move(AKeptAs)) {
  // The first step may have prepared the statement again for a changed schema, so names kept from
  // an earlier run are tested before a lookup uses them.
  DropStaleNames();
  FDataBase->LinkTable(this);
}

TLumoSqlTable::~TLumoSqlTable() {
  // Under the read hold, so that the connection is not closing this cursor
  // at the same moment.
  TConnectionLock lock(*FDataBase, TLockType::ltLockForRead);
  // The connection keeps a bare pointer to this cursor, which must be gone before the object is.
  FDataBase->UnlinkTable(this);
  // Deactivate raises when the connection is already closed, and an exception leaving a destructor
  // would end the program.
  try {
    TLumoSqlTable::Deactivate();
  } catch (...) {
  }
}

// The extension's cursors have no state of their own: a cursor whose
// statement is gone lost it with its connection.
void TLumoSqlTable::CheckActive() const {
  if (!FQuery) throw TDBException(kShellBuild ? kLinkedDBInactive : "Table is not active");
}

void TLumoSqlTable::CheckDBActive() const {
  if (!FDataBase->IsActive()) throw TDBException(kLinkedDBInactive);
}

void TLumoSqlTable::SetActiveState(bool Value) {
  if (Value == IsActive()) return;
  if (Value) {
    Activate();
  } else {
    Deactivate();
  }
}

void TLumoSqlTable::Deactivate() {
  if (!FQuery) return;
  // The members are emptied before the connection is tested, so the cursor is inactive even when
  // CheckDBActive raises, and a second call returns at once.
  sqlite3_stmt* query = FQuery;
  FQuery = nullptr;
  FColumns.clear();
  FDataTypesFetched = false;
  std::shared_ptr<const TColumnNames> names = std::move(FNames);
  FNextColumn = 0;
  CheckDBActive();
  TConnectionLock lock(*FDataBase, TLockType::ltLockForRead);
  // The column names go back with the statement, so the next run of the same text need not collect
  // them again.
  if (!FKeptAs.empty()) {
    FDataBase->KeepStatement(FKeptAs, {query, std::move(names)});
    return;
  }
  const int rc = sqlite3_finalize(query);
  // A failure of the last step comes back here once more; it was reported then.
  (void)rc;
}

bool TLumoSqlTable::FetchDataTypes() {
  FColumns.clear();
  CheckActive();
  CheckDBActive();
  TConnectionLock lock(*FDataBase, TLockType::ltLockForRead);
  const int count = sqlite3_column_count(FQuery);
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(FQuery, i);
    FColumns.push_back(
        {static_cast<TLumoSqlColumnType>(sqlite3_column_type(FQuery, i)), name ? name : ""});
  }
  FDataTypesFetched = true;
  return true;
}

TLumoSqlColumn TLumoSqlTable::GetColumn(int Index) {
  CheckActive();
  if (!FDataTypesFetched) FetchDataTypes();
  return FColumns.at(static_cast<size_t>(Index));
}

int TLumoSqlTable::ColumnCount() {
  CheckActive();
  if (!FDataTypesFetched) FetchDataTypes();
  return static_cast<int>(FColumns.size());
}

int TLumoSqlTable::GetColumnIndex(const std::string& Name) {
  CheckActive();
  if (!FNames) {
    CheckDBActive();
    TConnectionLock lock(*FDataBase, TLockType::ltLockForRead);
    // Another thread may have deactivated the cursor between the first test and the lock.
    CheckActive();
    FNames = std::make_shared<const TColumnNames>(FQuery);
    FNextColumn = 0;
  }
  return FNames->Find(Name, FNextColumn);
}

// SQLite prepares a statement again, for a schema that changed, only as a
// run of it begins; a run's later steps keep its columns.
void TLumoSqlTable::DropStaleNames() {
  if (FNames && FQuery && !FNames->Current(FQuery)) FNames.reset();
}

bool TLumoSqlTable::FieldExists(const std::string& Name) {
  return GetColumnIndex(Name) >= 0;
}

bool TLumoSqlTable::StepChecked(bool& row) {
  CheckActive();
  CheckDBActive();
  TStatementHold hold(FDataBase->FGate);
  TConnectionLock lock(*FDataBase, TLockType::ltLockForRead);
  CheckActive();
  // Step gives back this many pairs of hold and lock while a busy file makes it pause. Within
  // BeginExecute this thread already has one pair and the two lines above add another, hence 2; a
  // plain cursor has only theirs, hence 1. Too low a count would keep the connection held through
  // the pause.
  const int holds = FExecutor.load() == std::this_thread::get_id() ? 2 : 1;
  const TSqlResult result = FDataBase->Step(FQuery, holds);
  DropStaleNames();
  row = result.code == kSqliteRow;
  return FDataBase->CheckResult(result, {kSqliteRow, kSqliteDone}, "");
}

bool TLumoSqlTable::NextRecord() {
  bool row = false;
  return StepChecked(row) && row;
}

// True for a statement that finished without a row too, where NextRecord answers false.
bool TLumoSqlTable::RunStatement() {
  bool row = false;
  return StepChecked(row);
}

template <class R, class F>
R TLumoSqlTable::ReadColumn(int AIndex, R nullValue, F read) {
  // A TRowRead in force has made the checks and taken the locks, so reading many columns of a row
  // does not repeat them.
  if (FRowReads > 0) {
    // The row's hold keeps the statement.
    if (AIndex < 0 || AIndex >= sqlite3_column_count(FQuery)) return nullValue;
    return read(AIndex);
  }
  CheckActive();
  CheckDBActive();
  TConnectionLock lock(*FDataBase, TLockType::ltLockForRead);
  CheckActive();
  // SQLite's result for a column out of range is undefined, so the index is tested first. A name
  // not found arrives as a negative index: ReadInt then gives 0 and ReadStr an empty string.
  if (AIndex < 0 || AIndex >= sqlite3_column_count(FQuery)) return nullValue;
  return read(AIndex);
}

int TLumoSqlTable::ReadInt(int AIndex) {
  return ReadColumn(AIndex, 0, [&](int i) { return sqlite3_column_int(FQuery, i); });
}

std::int64_t TLumoSqlTable::ReadInt64(int AIndex) {
  return ReadColumn(AIndex, std::int64_t{0}, [&](int i) {
    return static_cast<std::int64_t>(sqlite3_column_int64(FQuery, i));
  });
}

double TLumoSqlTable::ReadDouble(int AIndex) {
  return ReadColumn(AIndex, 0.0, [&](int i) { return sqlite3_column_double(FQuery, i); });
}

std::string TLumoSqlTable::ReadStr(int AIndex) {
  return ReadColumn(AIndex, std::string(), [&](int i) {
    // The text is asked for before its length, because sqlite3_column_text may convert the value
    // and the length must be that of the converted form. Passing the length keeps zero bytes
    // inside the text; NULL gives an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FQuery, i));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(FQuery, i)))
                : std::string();
  });
}

// Read in place: the text is SQLite's until the next step or read.
TDateTime TLumoSqlTable::ReadDateTime(int AIndex) {
  return ReadColumn(AIndex, TDateTime{0}, [&](int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FQuery, i));
    return text ? SQLStrToDateTimeDef(
                      std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(FQuery, i))),
                      0)
                : TDateTime{0};
  });
}

// Answers the size in bytes; a null AData asks for the size alone. AData is emptied first, so a
// NULL or a missing column leaves nothing of an earlier read.
int TLumoSqlTable::ReadBlob(int AIndex, std::string* AData) {
  if (AData) AData->clear();
  return ReadColumn(AIndex, 0, [&](int i) {
    const void* bytes = sqlite3_column_blob(FQuery, i);
    const int size = sqlite3_column_bytes(FQuery, i);
    if (AData && bytes) AData->assign(static_cast<const char*>(bytes), static_cast<size_t>(size));
    return size;
  });
}

int TLumoSqlTable::ReadInt(const std::string& AName) {
  return ReadInt(GetColumnIndex(AName));
}
std::int64_t TLumoSqlTable::ReadInt64(const std::string& AName) {
  return ReadInt64(GetColumnIndex(AName));
}
double TLumoSqlTable::ReadDouble(const std::string& AName) {
  return ReadDouble(GetColumnIndex(AName));
}
std::string TLumoSqlTable::ReadStr(const std::string& AName) {
  return ReadStr(GetColumnIndex(AName));
}
TDateTime TLumoSqlTable::ReadDateTime(const std::string& AName) {
  return ReadDateTime(GetColumnIndex(AName));
}
int TLumoSqlTable::ReadBlob(const std::string& AName, std::string* AData) {
  return ReadBlob(GetColumnIndex(AName), AData);
}

TSqlValue TLumoSqlTable::GetValue(const std::string& ColumnName) {
  CheckActive();
  const int index = GetColumnIndex(ColumnName);
  // The Read methods answer a neutral value for an unknown name; here it raises.
  if (index < 0) throw TDBException("Field \"" + ColumnName + "\" not found");
  if (!FDataTypesFetched) FetchDataTypes();
  const TLumoSqlColumnType type = FColumns[static_cast<size_t>(index)].FDataType;
  switch (type) {
    case TLumoSqlColumnType::sctInteger:
      return ReadInt64(index);
    case TLumoSqlColumnType::sctFloat:
      return ReadDouble(index);
    case TLumoSqlColumnType::sctText:
    case TLumoSqlColumnType::sctBlob:
      return ReadStr(index);
    case TLumoSqlColumnType::sctNull:
      return TSqlNull{};
    default:
      throw TDBException("Unknown type " + std::to_string(static_cast<int>(type)) +
                         " for field \"" + ColumnName + "\"");
  }
}

// The same checks and holds as a single read, in the same order (the read
// hold before SQLite's mutex, as a step takes them).
TRowRead::TRowRead(TLumoSqlTable& row) : FRow(row) {
  FRow.CheckActive();
  FRow.CheckDBActive();
  TLumoSqlBase& db = *FRow.FDataBase;
  db.Lock(TLockType::ltLockForRead);
  // A constructor that raises runs no destructor, so the lock is given back by hand before
  // CheckActive raises.
  if (!FRow.IsActive()) {
    db.UnLock(TLockType::ltLockForRead);
    FRow.CheckActive();
  }
  // Held for the whole row, the connection's mutex keeps other threads' SQLite calls on it from
  // running between two column reads. It is recursive, so the column functions can enter it again;
  // it is null when the connection is not serialized.
  FMutex = sqlite3_db_mutex(db.Handle());
  if (FMutex) sqlite3_mutex_enter(FMutex);
  ++FRow.FRowReads;
}

TRowRead::~TRowRead() {
  // Undone in reverse order: reads return to their own checks before the mutex and the lock are
  // let go.
  --FRow.FRowReads;
  if (FMutex) sqlite3_mutex_leave(FMutex);
  FRow.FDataBase->UnLock(TLockType::ltLockForRead);
}

// Views.

TLumoSqlView::TLumoSqlView(std::shared_ptr<TLumoSqlBase> ADataBase, const std::string& AQueryStr)
    : TLumoSqlTable(ADataBase, {}), FQueryStr(AQueryStr) {
  // The base part is already linked, still without a statement; if anything here raises, the base
  // destructor unlinks it.
  FDataBase->CheckActive();
  {
    TConnectionLock lock(*FDataBase, TLockType::ltLockForRead);
    if (!FDataBase->PrepareQuery(FQueryStr, FQuery)) {
      throw TDBException("Fail create view: \"" + FQueryStr + "\"");
    }
  }
  UpdateParamCount();
}

TLumoSqlView::~TLumoSqlView() = default;

void TLumoSqlView::UpdateParamCount() {
  CheckActive();
  CheckDBActive();
  FParamCount = sqlite3_bind_parameter_count(FQuery);
}

void TLumoSqlView::Activate() {
  CheckDBActive();
  TConnectionLock lock(*FDataBase, TLockType::ltLockForRead);
  Deactivate();
  if (!FDataBase->PrepareQuery(FQueryStr, FQuery)) {
    throw TDBException("Fail update view: \"" + FQueryStr + "\"");
  }
  UpdateParamCount();
}

void TLumoSqlView::SetParam(const std::string& ParamName, const TSqlValue& Value) {
  CheckActive();
  CheckDBActive();
  const int index = sqlite3_bind_parameter_index(FQuery, ParamName.c_str());
  if (index <= 0) throw TDBException("Parameter \"" + ParamName + "\" not found in view");
  SetParam(index, Value);
}

void TLumoSqlView::SetParam(int ParamIdx, const TSqlValue& Value) {
  CheckActive();
  CheckDBActive();
  // Parameters count from 1: with an FParamCount of 2, indexes 1 and 2 pass while 0 and 3 raise.
  if (ParamIdx < 1 || ParamIdx > FParamCount) {
    throw TDBException("Parameter \"" + std::to_string(ParamIdx) + "\" not found for view");
  }
  if (Value.IsEmpty()) {
    throw TDBException("Invalid value type for parameter \"" + std::to_string(ParamIdx) + "\"");
  }
  Bind(ParamIdx, Value);
}

// The held type is matched exactly, so a bool is not taken for an integer: true is bound as the
// text "-1", false as "0". A type not named in the branches is bound as NULL.
int BindSqlValue(sqlite3_stmt* stmt, int index, const TSqlValue& value) {
  return std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        auto text = [&](const std::string& s) {
          // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the date text is a temporary
          // that is gone when this call returns.
          return sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()),
                                   SQLITE_TRANSIENT);
        };
        if constexpr (std::is_same_v<V, std::int64_t>) {
          return sqlite3_bind_int64(stmt, index, v);
        } else if constexpr (std::is_same_v<V, double>) {
          return sqlite3_bind_double(stmt, index, v);
        } else if constexpr (std::is_same_v<V, TSqlDate>) {
          return text(DateTimeToSQLStr(v.value));
        } else if constexpr (std::is_same_v<V, bool>) {
          return text(v ? "-1" : "0");
        } else if constexpr (std::is_same_v<V, std::string>) {
          return text(v);
        } else {
          return sqlite3_bind_null(stmt, index);
        }
      },
      value.Value());
}

void TLumoSqlView::Bind(int ParamIdx, const TSqlValue& Value) {
  sqlite3* db = FDataBase->Handle();
  TSqlResult result;
  {
    // The mutex spans the bind and the reading of its error text, so that another thread's failure
    // cannot replace the text in between. It is left before CheckResult, which may run the
    // application's error handler.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    if (mutex) sqlite3_mutex_enter(mutex);
    result.code = BindSqlValue(FQuery, ParamIdx, Value);
    if (result.code != SQLITE_OK) result.text = sqlite3_errmsg(db);
    if (mutex) sqlite3_mutex_leave(mutex);
  }
  FDataBase->CheckResult(result, {kSqliteOk}, FQueryStr);
}

void TLumoSqlView::ResetStatement() {
  CheckActive();
  CheckDBActive();
  TConnectionLock lock(*FDataBase, TLockType::ltLockForRead);
  sqlite3_reset(FQuery);  // repeats the last step's failure, reported then
  // A reset alone keeps the bound values; once cleared, parameters read as NULL until they are set
  // again.
  sqlite3_clear_bindings(FQuery);
}

// The wait for another thread's transaction comes before the view lock, so
// that the transaction's own thread can still use the view.
void TLumoSqlView::BeginExecute() {
  CheckActive();
  // Taken in the order gate, view lock, connection lock, and released in reverse. Each successful
  // call needs one EndExecute on the same thread; when this raises, nothing stays held.
  FDataBase->FGate.Hold();
  FLock.Enter(TLockType::ltLockForWrite);
  FDataBase->Lock(TLockType::ltLockForRead);
  try {
    CheckDBActive();
    CheckActive();
    // EndExecute reset the statement already, unless a run ended without it.
    if (sqlite3_stmt_busy(FQuery)) sqlite3_reset(FQuery);
    sqlite3_clear_bindings(FQuery);
    // From here StepChecked counts two pairs for this thread.
    FExecutor = std::this_thread::get_id();
  } catch (...) {
    FDataBase->UnLock(TLockType::ltLockForRead);
    FLock.Leave(TLockType::ltLockForWrite);
    FDataBase->FGate.Release();
    throw;
  }
}

void TLumoSqlView::EndExecute() {
  // Cleared while the view lock is still held, so that it cannot wipe out the mark of the next
  // thread to enter BeginExecute.
  FExecutor = std::thread::id();
  // ResetStatement raises when the connection has closed; the exception stops here so that the
  // three releases below still run.
  try {
    ResetStatement();
  } catch (...) {
  }
  FDataBase->UnLock(TLockType::ltLockForRead);
  FLock.Leave(TLockType::ltLockForWrite);
  FDataBase->FGate.Release();
}

// Makes only the first step; further rows come from NextRecord. False can mean a success without
// rows as well as a reported failure, which RunStatement tells apart.
bool TLumoSqlView::Execute() {
  lumo::LogDbg(FQueryStr);
  return NextRecord();
}

}  // namespace VEXIL_LUMO_NAMESPACE
