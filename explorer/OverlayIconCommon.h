#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/LumoSqlBase.h"
#include "database/LumoSqlConnectMgr.h"
#include "database/LumoSqlTable.h"
#include "foundation/MyCriticalSection.h"

namespace vexil {

class IOverlayIcon;
class TSyncFolder;
class TSyncFolderRef;

// The answer of the reading rule; cisUnknnown is never produced.
enum class TCurrentIconState { cisNone, cisEnable, cisOK, cisUpdate, cisError, cisUnknnown };

// The overlay state file ("overlay.db") that the shell extension reads to
// choose an item's overlay: its schema, its two switches, the count lookups
// and the reading rule. The subclasses below write one table each.
//
// All objects over one file share the file's connection (the connection
// manager of the database layer); one of them (the owner) calls Open and
// CreateDB before the others are used, and none of the others opens it.
// Any thread may call; the wrapper serialises the statements, and each
// public operation holds the connection's transaction gate before any lock of
// its own, so that another thread's open transaction (BeginTransaction)
// never waits for a lock that a waiting operation holds. Every public
// operation logs its failure under its own name and answers a neutral value
// (TFolderPath::Delete alone passes its failure on).
//
// A critical SQLite error on the file (I/O error, corrupt file, disk full)
// rebuilds the file once the operation that met it has left the wrapper,
// and republishes it as "synchronising everything" ("UpdateAll" = "true"),
// so that nothing reads "in sync" until the sync engine has written the state
// again; the owner hears of it through SetOnReset. A rebuild that fails in
// its turn (a full disk fails the new file too) is tried again by the first
// operation after a pause of 10 s, never from within itself; a full disk is
// also told to the program's free-space guard.
//
// A statement that another process's lock on the file refuses beyond the
// wrapper's own waits (2 s, then 10 s of retries) leaves no change undone:
// the public operation that met it is run again whole after a pause, and so
// is the beginning of a transaction, until the file lets them or the
// program stops (its stop ends the waits; the failure is logged as before).
// Every operation can be run again: each writes its rows as they are to end
// up. Within the thread's own transaction nothing is run again (it was
// begun once the file let it, and no lock refuses its statements).
class TDBOverIcon {
 public:
  enum class TTableList { tlConfig, tlPath, tlUpdate, tlError, tlEnable };
  struct TConfigTable {
    std::string Key, Value;
  };
  struct TPathTable {
    std::string Path, shortcut;
  };
  struct TUpdateTable {
    std::string Path;
  };
  struct TErrorTable {
    std::string Path, Hint;
  };
  struct TEnableTable {
    std::string Path;
  };

  // Keeps the file name; opens nothing.
  explicit TDBOverIcon(std::string AName);
  // Closes the file's connection manager.
  virtual ~TDBOverIcon();
  TDBOverIcon(const TDBOverIcon&) = delete;
  TDBOverIcon& operator=(const TDBOverIcon&) = delete;

  static const char* TableName(TTableList table);

  // Activates the file's connections with the error handler, the file in
  // write-ahead-log mode (readers never wait for the writers), synchronous OFF.
  void Open();
  void Close();
  // Close, delete the file, Open, CreateDB.
  void ResetDB();
  std::shared_ptr<TLumoSqlConnectMgr> GetDBConnectMgr() const;
  // The active default connection; raises when there is none.
  std::shared_ptr<TLumoSqlBase> sldb() const;
  void CreateDB();

  std::string GetConfigValue(const std::string& AKey);
  bool SetConfigValue(const std::string& AKey, const std::string& AValue);
  bool ConfigKeyExists(const std::string& AKey);
  // Empties Path, Updating, Error or Enable (Config: nothing).
  void ClearTable(TTableList tbName);
  // Empties any of the five tables.
  void ClearItems(TTableList TableName);
  bool ClearAllTable();
  bool CheckPathInTable(TTableList TableName, const std::string& APath);
  // The table holds exactly this text (no "/" added); false for Config.
  bool IsPresent(const std::string& Path, TTableList Table);
  // "Active" is "false": no overlay until the client is connected.
  bool WaitConnect();
  // "UpdateAll" is "true": no overlay while everything is being synchronised.
  bool WaitSynchronize();
  // The first root, empty when none.
  std::string GetPath();
  // The reading rule, binding for every reader of the file: Path is the
  // stored form (a folder with its trailing "/"). Switched off or
  // synchronising everything > excluded > updating > error > in sync; any
  // failure: cisNone.
  TCurrentIconState GetPathState(const std::string& Path, bool IsFolder);

  // One transaction of the calling thread over its operations on the file
  // until EndTransaction (pairs nest as savepoints); the other threads'
  // operations wait for its end, whole. Begun once the file lets it (see
  // above). A rebuild that a critical error
  // asks for meanwhile is carried out after the outermost EndTransaction,
  // never under the open transaction. Neither raises: a failure is logged
  // (a commit that fails has rolled the transaction back).
  void BeginTransaction();
  void EndTransaction();
  // The calling thread has a transaction open on the file.
  bool InOwnTransaction() const;
  void Compress() {}
  // The wrapper's bulk mode.
  void BeginUpdate();
  void EndUpdate();

  // The overlay-icon object that redraws what the writers change (its
  // owner); without one nothing is redrawn and the log says so once.
  void SetShell(IOverlayIcon* AShell) { FShell = AShell; }
  // Called after a critical error has rebuilt the file (on the thread that
  // met the error).
  void SetOnReset(std::function<void()> AOnReset);

 protected:
  // Runs one public operation: a failure is logged under `context` and
  // answers `neutral`; then a reset asked for meanwhile is carried out.
  template <class R, class F>
  R Guarded(const char* context, R neutral, F&& body);
  // The same for an operation that passes its failure on.
  template <class F>
  void Passing(F&& body);
  // The count of this thread's statements refused for a lock, and whether
  // the attempt begun at `before` is to run again (it met a refusal, the
  // thread has no transaction open, the program is not stopping), after
  // the pause; the refusals it met are then forgotten.
  static unsigned LockRefusals();
  bool RetryAfterLock(unsigned before);
  // Carries out a rebuild asked for, unless the calling thread has a
  // transaction open on the file (its EndTransaction does it then).
  void ResetIfRequested();
  // The transaction gate of the file's connection, held for one public
  // operation (nothing while the file has no connection).
  class TGateHold {
   public:
    explicit TGateHold(const TDBOverIcon& file);
    ~TGateHold();
    TGateHold(const TGateHold&) = delete;
    TGateHold& operator=(const TGateHold&) = delete;

   private:
    std::shared_ptr<TLumoSqlBase> FConnection;
  };
  // The view prepared on the current connection (again when the connection
  // changed or closed it).
  TLumoSqlView& Prepared(std::unique_ptr<TLumoSqlView>& view, const std::string& query);
  // Count(*) of a prepared count view with its text parameters.
  int CountOf(std::unique_ptr<TLumoSqlView>& view, const std::string& query,
              std::initializer_list<std::pair<const char*, std::string>> params);
  // A statement with its values bound to its "?" in order: no path or text
  // is ever written into the SQL, so each statement is one text that the
  // connection prepares once. A text with a NUL or that is not UTF-8 raises
  // TDBException before anything runs.
  bool Exec(const std::string& query, const TSqlParams& params = {});
  int ExecInt(const std::string& query, const TSqlParams& params = {});
  // UpdateShell of the owner; under csShareMem unless `unlocked`.
  void RefreshShell(const std::string& path, bool toUpdate, bool unlocked = false);
  // The sync folder given, or the one holding the path.
  static TSyncFolderRef FolderOf(TSyncFolder* PSFolder, const std::string& path);
  // The step to the parent of a walk to the sync root: the parent, or empty
  // when path is the root (or has no parent).
  static std::string ParentBelowRoot(const std::string& path, const TSyncFolder* folder);

  TMyCriticalSection FLock;
  TConfigTable FConfigTable;
  std::string FDBName;
  std::recursive_mutex csShareMem;
  TUpdateTable FUpdatingTable;
  TErrorTable FErrorTable;
  TEnableTable FEnableTable;
  std::unique_ptr<TLumoSqlView> FConfigView, FUpdatingView, FErrorView, FEnableView, FPathView;
  std::unique_ptr<TLumoSqlView> FStateFileView, FStateFolderView;
  // The exclusion lookup alone, for paths deeper than the reading statement takes.
  std::unique_ptr<TLumoSqlView> FStateDeepView;
  TPathTable FPathTable;

 private:
  std::unique_ptr<TLumoSqlView>& CountView(TTableList table);
  std::string ColumnOf(TTableList table) const;
  void Republish();
  bool ExcludedBelowKeys(const std::vector<std::string>& keys);

  IOverlayIcon* FShell = nullptr;
};

// The sync roots embedded in the shell.
class TFolderPath : public TDBOverIcon {
 public:
  using TDBOverIcon::TDBOverIcon;
  ~TFolderPath() override;
  // Inserts or replaces the root (with its linked item's own path, or empty)
  // and redraws it.
  void Add(const std::string& APath, const std::string& ShortCutSource);
  // Removes the root and everything below it from every table; failures
  // reach the caller.
  void Delete(const std::string& APath);
  // Some root names this path as its linked item.
  bool IsShortCut(const std::string& Path);

 private:
  std::unique_ptr<TLumoSqlView> FAddCmd;
};

// Items being transferred.
class TStatusUpdate : public TDBOverIcon {
 public:
  using TDBOverIcon::TDBOverIcon;
  ~TStatusUpdate() override;
  // With addParent also every folder above the item up to its sync root
  // (PSFolder, or the one holding the path).
  void Add(const std::string& APath, TSyncFolder* PSFolder, bool addParent, bool toUpdate);
  // The item's row only (parents stay).
  void Delete(const std::string& APath, bool toUpdate);

 private:
  std::unique_ptr<TLumoSqlView> FAddCmd;
};

// Items in error, with the error text as hint.
class TStatusError : public TDBOverIcon {
 public:
  using TDBOverIcon::TDBOverIcon;
  // A path already in error keeps its first hint; `recursive` is not read.
  void Add(const std::string& APath, const std::string& AHint, bool recursive,
           TSyncFolder* PSFolder);
  // The item's row, then DeleteDir of its folder.
  void Delete(const std::string& APath, TSyncFolder* PSFolder);
  // The folder's row goes only when no error lies below it; the walk goes on
  // to the sync root in any case.
  void DeleteDir(const std::string& APath, TSyncFolder* PSFolder);

 private:
  void DeleteDirWalk(const std::string& APath, const TSyncFolder* folder);
};

// Items excluded from sync; a folder row covers everything below it.
class TStatusEnable : public TDBOverIcon {
 public:
  using TDBOverIcon::TDBOverIcon;
  // AComment is not stored.
  void Add(const std::string& APath, const std::string& AComment);
  void Delete(const std::string& APath);
};

}  // namespace vexil

#include "foundation/CatchAndLog.h"

namespace vexil {

template <class R, class F>
R TDBOverIcon::Guarded(const char* context, R neutral, F&& body) {
  R result = neutral;
  for (const unsigned before = LockRefusals();;) {
    {
      const TGateHold hold(*this);
      result = CatchAndLog(context, neutral, body);
    }
    if (!RetryAfterLock(before)) break;
  }
  ResetIfRequested();
  return result;
}

template <class F>
void TDBOverIcon::Passing(F&& body) {
  try {
    for (const unsigned before = LockRefusals();;) {
      {
        const TGateHold hold(*this);
        body();
      }
      if (!RetryAfterLock(before)) break;
    }
  } catch (...) {
    ResetIfRequested();
    throw;
  }
  ResetIfRequested();
}

}  // namespace vexil
