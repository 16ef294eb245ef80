#include "explorer/OverlayIconCommon.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <variant>

#include "database/DB.h"
#include "explorer/OverlayPath.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "model/SyncController.h"
#include "platform/Clock.h"
#include "sync/SizeManager.h"

namespace vexil {
namespace {

// SQLite codes after which the file cannot be trusted: I/O error, corrupt
// file, disk full. A plain SQL error (code 1) says nothing about the file.
bool IsCritical(int code) {
  return code == 10 || code == kSqliteCorrupt || code == kSqliteFull;
}

// What the objects over one file share beyond its connection: a reset that
// an error handler asked for, whether one runs, and whom to tell when it has
// been done. The handler runs inside the wrapper, in the middle of a
// statement, where the file cannot be closed; the reset waits until the
// operation has left it. A reset that meets a critical error itself (a full
// disk fails the new file too) is not retried from within: the request
// stays, and the first operation after a pause tries again.
struct TFileState {
  bool resetRequested = false;
  bool resetting = false;
  IClock::SteadyTime retryAt{};
  std::function<void()> onReset;
};
std::mutex gFileStatesLock;
std::map<std::string, TFileState> gFileStates;

constexpr std::chrono::seconds kResetRetryPause{10};

// The statements of this thread refused because another process held the
// file locked beyond the wrapper's own waits for it (its error handler
// counts them): an operation that met one is run again.
thread_local unsigned tLockRefusals = 0;
constexpr std::chrono::milliseconds kLockRetryPause{250};

bool IsLockRefusal(int code) {
  return code == kSqliteBusy || code == kSqliteLocked;
}

// True when neither a reset was asked for yet nor one runs.
bool RequestReset(const std::string& file) {
  std::lock_guard guard(gFileStatesLock);
  TFileState& state = gFileStates[file];
  return !std::exchange(state.resetRequested, true) && !state.resetting;
}

// Takes a request that is due: none while a reset runs or before the pause
// after a failed one is over.
bool TakeResetRequest(const std::string& file) {
  std::lock_guard guard(gFileStatesLock);
  const auto it = gFileStates.find(file);
  if (it == gFileStates.end()) return false;
  TFileState& state = it->second;
  if (!state.resetRequested || state.resetting || Clock().SteadyNow() < state.retryAt) return false;
  state.resetRequested = false;
  state.resetting = true;
  return true;
}

// Whether the running reset has met a critical error so far.
bool ResetFailing(const std::string& file) {
  std::lock_guard guard(gFileStatesLock);
  return gFileStates[file].resetRequested;
}

// Ends the running reset; a failed one is tried again after the pause.
void EndReset(const std::string& file) {
  std::lock_guard guard(gFileStatesLock);
  TFileState& state = gFileStates[file];
  state.resetting = false;
  if (state.resetRequested) state.retryAt = Clock().SteadyNow() + kResetRetryPause;
}

std::function<void()> OnResetOf(const std::string& file) {
  std::lock_guard guard(gFileStatesLock);
  const auto it = gFileStates.find(file);
  return it == gFileStates.end() ? nullptr : it->second.onReset;
}

void LogCritical() {
  if (TLog* log = gLog.Get()) {
    log->AddException("TDesktop.OnDBError", TDBException("Critical DB exception"));
  }
}

// The values of a statement, its texts checked as every text entering the
// databases is: one with a NUL or that is not UTF-8 raises TDBException
// before anything runs.
const TSqlParams& Checked(const TSqlParams& params) {
  for (const TSqlValue& value : params) {
    if (const auto* text = std::get_if<std::string>(&value.Value())) TSQLiteDB::CheckSqlText(*text);
  }
  return params;
}

// How many exclusion keys one statement takes; deeper paths take further
// runs of the key lookup alone.
constexpr size_t kKeySlots = 24;

// "column IN (:a1, ..., :aN)" with the key slots.
std::string KeyList(const std::string& column) {
  std::string list = column + " IN (";
  for (size_t i = 1; i <= kKeySlots; ++i) {
    list += (i > 1 ? ", :a" : ":a") + std::to_string(i);
  }
  return list + ")";
}

std::string ExcludedQuery() {
  return "SELECT EXISTS (SELECT 1 FROM Enable WHERE " + KeyList("EN_Path") + ")";
}

// The reading rule, one step per request: one row of scalar lookups (no
// derived tables to fill). Existence instead of counting, so that a folder
// with many rows below it answers at the first; the keys of the exclusion
// rule and ranges on the keys instead of LIKE patterns, so that "_" and "%"
// in names stay themselves and each lookup uses the key's index.
std::string StateQuery(bool folder) {
  auto exists = [&](const char* alias, const char* table, const std::string& column) {
    const std::string condition =
        folder ? column + " >= :path2 AND " + column + " < :path2end" : column + " = :path2";
    return std::string("EXISTS (SELECT 1 FROM ") + table + " WHERE " + condition + ") AS " + alias;
  };
  return "SELECT "
         "(SELECT Count(*) FROM Config WHERE Key = 'Active' AND Value = 'false') AS WaitConnect, "
         "(SELECT Count(*) FROM Config WHERE Key = 'UpdateAll' AND Value = 'true') "
         "AS WaitSynchronize, (" +
         ExcludedQuery() + ") AS IsDisable, " + exists("IsUpdate", "Updating", "UT_Path") + ", " +
         exists("IsError", "Error", "ET_Path");
}

const std::string& FileStateQuery() {
  static const std::string query = StateQuery(false);
  return query;
}

const std::string& FolderStateQuery() {
  static const std::string query = StateQuery(true);
  return query;
}

// Binds keys [from, from + kKeySlots) to the key slots (the rest stay NULL);
// the slots come first in each statement, so their positions are 1..N.
void BindKeys(TLumoSqlView& view, const std::vector<std::string>& keys, size_t from) {
  for (size_t i = 0; i < kKeySlots && from + i < keys.size(); ++i) {
    view.SetParam(static_cast<int>(i + 1), keys[from + i]);
  }
}

}  // namespace

TDBOverIcon::TDBOverIcon(std::string AName)
    : FConfigTable{"Key", "Value"},
      FDBName(std::move(AName)),
      FUpdatingTable{"UT_Path"},
      FErrorTable{"ET_Path", "ET_Text"},
      FEnableTable{"EN_Path"},
      FPathTable{"PT_Path", "PT_Shortcut"} {}

TDBOverIcon::~TDBOverIcon() {
  FConfigView.reset();
  FUpdatingView.reset();
  FErrorView.reset();
  FEnableView.reset();
  FPathView.reset();
  FStateFileView.reset();
  FStateFolderView.reset();
  FStateDeepView.reset();
  Close();
}

const char* TDBOverIcon::TableName(TTableList table) {
  static const char* const kNames[] = {"Config", "Path", "Updating", "Error", "Enable"};
  return kNames[static_cast<int>(table)];
}

std::string TDBOverIcon::ColumnOf(TTableList table) const {
  switch (table) {
    case TTableList::tlPath:
      return FPathTable.Path;
    case TTableList::tlUpdate:
      return FUpdatingTable.Path;
    case TTableList::tlError:
      return FErrorTable.Path;
    case TTableList::tlEnable:
      return FEnableTable.Path;
    case TTableList::tlConfig:
      break;
  }
  return FConfigTable.Key;
}

std::unique_ptr<TLumoSqlView>& TDBOverIcon::CountView(TTableList table) {
  switch (table) {
    case TTableList::tlPath:
      return FPathView;
    case TTableList::tlUpdate:
      return FUpdatingView;
    case TTableList::tlError:
      return FErrorView;
    case TTableList::tlEnable:
      return FEnableView;
    case TTableList::tlConfig:
      break;
  }
  return FConfigView;
}

void TDBOverIcon::Open() {
  auto mgr = GetDBConnectMgr();
  if (!mgr) throw Exception("TDBOverIcon.Open: no connection manager");
  mgr->SetActiveState(true);
  auto db = mgr->GetDefaultConnection();
  if (!db) throw Exception("TDBOverIcon.Open: no connection");
  // The handler keeps only the file name: it may outlive this object.
  db->SetOnError([file = FDBName](int ErrorCode, const std::string&, const std::string&) {
    if (IsLockRefusal(ErrorCode)) ++tLockRefusals;
    if (!IsCritical(ErrorCode)) return;
    // Once per reset, however many statements fail until it is done.
    if (RequestReset(file)) LogCritical();
    if (ErrorCode == kSqliteFull) ReportDataDiskFull();
  });
  db->SetActiveState(true);
  // The file manager reads the file while the sync engine writes it: in
  // write-ahead-log mode a reader never waits for a writer's transaction and
  // a reader's open transaction never holds up a write. The mode is the
  // file's own and stays after the program closes it, so the pragma is run as
  // it stands rather than through the wrapper's journal setting, which would
  // turn the mode back at the close and then wait for the file manager's
  // readers to let go.
  db->ExecSQL("PRAGMA journal_mode = WAL;");
  // The file is a cache of what the sync engine knows, never the only copy
  // of anything: the program empties and writes it again at every start and
  // rebuilds it after any critical error. So its commits are not synced to
  // the disk (synchronous OFF): a crash of the machine may leave it torn,
  // which the rebuild after the error it then raises repairs; a sync per
  // commit would buy nothing but a disk flush.
  db->SetSynchronousType(TSQLSynchronousType::stOff);
}

void TDBOverIcon::Close() {
  CatchAndLog("TDBOverIcon.Close", false, [&] {
    if (auto mgr = GetDBConnectMgr()) mgr->SetActiveState(false);
    return true;
  });
}

void TDBOverIcon::ResetDB() {
  CatchAndLog("TDBOverIcon.ResetDB", false, [&] {
    Close();
    // The log and its index go with the file: a new file must never take
    // the pages of the old one's log.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::error_code failed;
      std::filesystem::remove(FDBName + suffix, failed);
    }
    Open();
    CreateDB();
    return true;
  });
}

TDBOverIcon::TGateHold::TGateHold(const TDBOverIcon& file) {
  if (const auto mgr = file.GetDBConnectMgr()) FConnection = mgr->GetDefaultConnection();
  if (FConnection) FConnection->Gate().Hold();
}

TDBOverIcon::TGateHold::~TGateHold() {
  if (FConnection) FConnection->Gate().Release();
}

void TDBOverIcon::BeginTransaction() {
  for (const unsigned before = LockRefusals();;) {
    CatchAndLog("TDBOverIcon.BeginTransaction", false, [&] {
      sldb()->BeginTransaction(TSQLBeginTransactionType::btImmediate);
      return true;
    });
    if (!RetryAfterLock(before)) break;
  }
}

unsigned TDBOverIcon::LockRefusals() {
  return tLockRefusals;
}

bool TDBOverIcon::RetryAfterLock(unsigned before) {
  if (tLockRefusals == before) return false;
  // What the attempt met is settled here: by its run again, or it stands.
  tLockRefusals = before;
  if (InOwnTransaction() || CheckExit(false)) return false;
  Clock().Sleep(kLockRetryPause);
  return !CheckExit(false);
}

void TDBOverIcon::EndTransaction() {
  CatchAndLog("TDBOverIcon.EndTransaction", false, [&] { return sldb()->EndTransaction(); });
  ResetIfRequested();
}

bool TDBOverIcon::InOwnTransaction() const {
  const auto mgr = GetDBConnectMgr();
  const auto db = mgr ? mgr->GetDefaultConnection() : nullptr;
  return db && db->TransactionLevels() > 0;
}

void TDBOverIcon::ResetIfRequested() {
  if (InOwnTransaction()) return;
  if (!TakeResetRequest(FDBName)) return;
  ResetDB();
  if (!ResetFailing(FDBName)) Republish();
  EndReset(FDBName);
}

void TDBOverIcon::Republish() {
  CatchAndLog("TDBOverIcon.Republish", false, [&] {
    SetConfigValue("UpdateAll", "true");
    if (auto onReset = OnResetOf(FDBName)) onReset();
    return true;
  });
}

void TDBOverIcon::SetOnReset(std::function<void()> AOnReset) {
  std::lock_guard guard(gFileStatesLock);
  gFileStates[FDBName].onReset = std::move(AOnReset);
}

std::shared_ptr<TLumoSqlConnectMgr> TDBOverIcon::GetDBConnectMgr() const {
  return DBConnectMgr(FDBName);
}

std::shared_ptr<TLumoSqlBase> TDBOverIcon::sldb() const {
  const auto mgr = GetDBConnectMgr();
  if (!mgr) throw Exception(Format("TDBOverIcon.sldb(\"%s\"): DBConnectMgr = Nil", {FDBName}));
  auto db = mgr->GetDefaultConnection();
  if (!db) throw Exception(Format("TDBOverIcon.sldb(\"%s\") = Nil", {FDBName}));
  if (!db->IsActive()) {
    throw Exception(Format("TDBOverIcon.sldb(\"%s\").Active = False", {FDBName}));
  }
  return db;
}

void TDBOverIcon::CreateDB() {
  CatchAndLog("TDBOverIcon.CreateDB", false, [&] {
    const auto db = sldb();
    const std::string statements[] = {
        "DROP TABLE IF EXISTS PATH",
        Format("CREATE TABLE IF NOT EXISTS %s (%s TEXT, %s TEXT, PRIMARY KEY(%s));",
               {"Path", FPathTable.Path, FPathTable.shortcut, FPathTable.Path}),
        Format("CREATE TABLE IF NOT EXISTS %s (%s TEXT, PRIMARY KEY(%s));",
               {"Updating", FUpdatingTable.Path, FUpdatingTable.Path}),
        Format("CREATE TABLE IF NOT EXISTS %s (%s TEXT,%s TEXT, PRIMARY KEY(%s));",
               {"Error", FErrorTable.Path, FErrorTable.Hint, FErrorTable.Path}),
        Format("CREATE TABLE IF NOT EXISTS %s (%s TEXT, PRIMARY KEY(%s));",
               {"Enable", FEnableTable.Path, FEnableTable.Path}),
        Format("CREATE TABLE IF NOT EXISTS %s (%s TEXT,%s TEXT, PRIMARY KEY(%s));",
               {"Config", FConfigTable.Key, FConfigTable.Value, FConfigTable.Key}),
        "INSERT OR REPLACE INTO Config (Key,Value) values('Active','0');",
        "INSERT OR REPLACE INTO Config (Key,Value) values('UpdateAll','0');",
    };
    db->BeginTransaction(TSQLBeginTransactionType::btExclusive);
    try {
      for (const auto& statement : statements) db->ExecSQL(statement);
    } catch (...) {
      db->EndTransaction();
      throw;
    }
    db->EndTransaction();
    db->UpdatePreparedStatements();
    return true;
  });
}

bool TDBOverIcon::Exec(const std::string& query, const TSqlParams& params) {
  return sldb()->ExecSQL(query, Checked(params));
}

int TDBOverIcon::ExecInt(const std::string& query, const TSqlParams& params) {
  return sldb()->ExecInt(query, Checked(params));
}

bool TDBOverIcon::ConfigKeyExists(const std::string& AKey) {
  return Guarded("ConfigKeyExists", false, [&] {
    std::unique_ptr<TLumoSqlTable> row;
    return sldb()->ExecSQL("SELECT Key FROM Config WHERE Key = ?", Checked({AKey}), row);
  });
}

std::string TDBOverIcon::GetConfigValue(const std::string& AKey) {
  return Guarded("TDBOverIcon.GetConfigValue", std::string(), [&] {
    std::unique_ptr<TLumoSqlTable> row;
    if (!sldb()->ExecSQL("SELECT Value FROM Config WHERE Key = ?", Checked({AKey}), row)) {
      return std::string();
    }
    return row->ReadStr(0);
  });
}

bool TDBOverIcon::SetConfigValue(const std::string& AKey, const std::string& AValue) {
  return Guarded("TDBOverIcon.SetConfigValue", false, [&] {
    if (ConfigKeyExists(AKey)) {
      return Exec("UPDATE Config SET Value = ? WHERE Key = ?", {AValue, AKey});
    }
    return Exec("INSERT OR REPLACE INTO Config (Key,Value) VALUES (?, ?);", {AKey, AValue});
  });
}

void TDBOverIcon::ClearTable(TTableList tbName) {
  if (tbName == TTableList::tlConfig) return;
  ClearItems(tbName);
}

void TDBOverIcon::ClearItems(TTableList TableName) {
  Guarded("TDBOverIcon.ClearItems", false,
          [&] { return Exec(std::string("DELETE FROM ") + TDBOverIcon::TableName(TableName)); });
}

bool TDBOverIcon::ClearAllTable() {
  return Guarded("TDBOverIcon.ClearAllTable", false, [&] { return sldb()->ClearAll(); });
}

bool TDBOverIcon::CheckPathInTable(TTableList TableName, const std::string& APath) {
  return IsPresent(APath, TableName);
}

TLumoSqlView& TDBOverIcon::Prepared(std::unique_ptr<TLumoSqlView>& view, const std::string& query) {
  const auto db = sldb();
  if (!view || view->DataBase() != db || !view->IsActive()) {
    view.reset();
    view = db->CreateView(query);
  }
  return *view;
}

int TDBOverIcon::CountOf(std::unique_ptr<TLumoSqlView>& view, const std::string& query,
                         std::initializer_list<std::pair<const char*, std::string>> params) {
  // Held through the use as well: a view is prepared again only between uses.
  TScopedLock lock(FLock, TLockType::ltLockForWrite);
  TLumoSqlView& prepared = Prepared(view, query);
  TViewExecution run(prepared);
  for (const auto& [name, value] : params) prepared.SetParam(name, value);
  return prepared.NextRecord() ? prepared.ReadInt(0) : 0;
}

bool TDBOverIcon::IsPresent(const std::string& Path, TTableList Table) {
  if (Table == TTableList::tlConfig) return false;
  return Guarded("TDBOverIcon.IsPresent", false, [&] {
    const std::string query =
        Format("SELECT Count(*) FROM %s WHERE %s = :path", {TableName(Table), ColumnOf(Table)});
    return CountOf(CountView(Table), query, {{":path", Path}}) > 0;
  });
}

bool TDBOverIcon::WaitConnect() {
  return Guarded("TOverIcon.WaitConnect", false, [&] {
    const std::string query = Format("SELECT Count(*) FROM %s WHERE %s = :key AND %s = :value",
                                     {"Config", FConfigTable.Key, FConfigTable.Value});
    return CountOf(FConfigView, query, {{":key", "Active"}, {":value", "false"}}) == 1;
  });
}

bool TDBOverIcon::WaitSynchronize() {
  return Guarded("TOverIcon.WaitSynchronize", false, [&] {
    const std::string query = Format("SELECT Count(*) FROM %s WHERE %s = :key AND %s = :value",
                                     {"Config", FConfigTable.Key, FConfigTable.Value});
    return CountOf(FConfigView, query, {{":key", "UpdateAll"}, {":value", "true"}}) == 1;
  });
}

std::string TDBOverIcon::GetPath() {
  return Guarded("TDBOverIcon.GetPath", std::string(), [&] {
    std::unique_ptr<TLumoSqlTable> row;
    if (!sldb()->ExecSQL("SELECT Path.PT_Path FROM Path", row)) return std::string();
    return row->ReadStr(0);
  });
}

TCurrentIconState TDBOverIcon::GetPathState(const std::string& Path, bool IsFolder) {
  using S = TCurrentIconState;
  return Guarded("TDBOverIcon.GetPathState", S::cisNone, [&] {
    const std::string path = IsFolder ? OverlayPath::WithSlash(Path) : Path;
    const std::vector<std::string> keys = OverlayPath::ExclusionKeys(path);
    TScopedLock lock(FLock, TLockType::ltLockForWrite);
    TLumoSqlView& view = IsFolder ? Prepared(FStateFolderView, FolderStateQuery())
                                  : Prepared(FStateFileView, FileStateQuery());
    int state[5] = {};
    {
      TViewExecution run(view);
      BindKeys(view, keys, 0);
      view.SetParam(":path2", path);
      if (IsFolder) view.SetParam(":path2end", OverlayPath::PrefixEnd(path));
      if (!view.NextRecord()) return S::cisNone;
      for (int i = 0; i < 5; ++i) state[i] = view.ReadInt(i);
    }
    if (state[0] != 0 || state[1] != 0) return S::cisNone;
    if (state[2] > 0 || ExcludedBelowKeys(keys)) return S::cisEnable;
    if (state[3] > 0) return S::cisUpdate;
    if (state[4] > 0) return S::cisError;
    return S::cisOK;
  });
}

// The exclusion keys beyond the first statement's slots (deep paths only).
bool TDBOverIcon::ExcludedBelowKeys(const std::vector<std::string>& keys) {
  for (size_t from = kKeySlots; from < keys.size(); from += kKeySlots) {
    static const std::string query = ExcludedQuery();
    TLumoSqlView& view = Prepared(FStateDeepView, query);
    TViewExecution run(view);
    BindKeys(view, keys, from);
    if (view.NextRecord() && view.ReadInt(0) > 0) return true;
  }
  return false;
}

void TDBOverIcon::BeginUpdate() {
  Guarded("TDBOverIcon.BeginUpdate", false, [&] {
    sldb()->BeginUpdate();
    return true;
  });
}

void TDBOverIcon::EndUpdate() {
  Guarded("TDBOverIcon.EndUpdate", false, [&] {
    sldb()->EndUpdate();
    return true;
  });
}

void TDBOverIcon::RefreshShell(const std::string& path, bool toUpdate, bool unlocked) {
  IOverlayIcon* shell = FShell;
  if (!shell) {
    static std::once_flag said;
    std::call_once(said, [] {
      if (TLog* log = gLog.Get()) log->AddText("TDBOverIcon: no overlay-icon object to redraw");
    });
    return;
  }
  if (unlocked) {
    shell->UpdateShell(path, toUpdate, false);
    return;
  }
  std::lock_guard hold(csShareMem);
  shell->UpdateShell(path, toUpdate, false);
}

TSyncFolderRef TDBOverIcon::FolderOf(TSyncFolder* PSFolder, const std::string& path) {
  if (PSFolder) return TSyncFolderRef(PSFolder);
  return Sync().List.GetSFolderRef(path);
}

std::string TDBOverIcon::ParentBelowRoot(const std::string& path, const TSyncFolder* folder) {
  const std::string item = OverlayPath::WithoutSlash(path);
  if (!folder || item == OverlayPath::WithoutSlash(folder->PCFolder)) return {};
  const std::string parent = TMyProc::MyExtractFileDir(item);
  return parent == item ? std::string() : parent;
}

}  // namespace vexil
