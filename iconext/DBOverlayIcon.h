#pragma once

#ifndef VEXIL_LUMO_SHELL
#error "The shell extension is built with VEXIL_LUMO_SHELL: its own build of the SQLite wrapper"
#endif

#include <functional>
#include <memory>
#include <string>

#include "database/LumoSqlBase.h"
#include "database/LumoSqlConnectMgr.h"
#include "database/LumoSqlTable.h"

namespace vexil::osmira {

// A lookup that could not read the file because another connection holds
// it locked: the state is not known yet (rather than none), and asking again
// once the lock is gone answers it.
class TOverlayLocked : public TDBException {
 public:
  TOverlayLocked() : TDBException("database is locked") {}
};

// The state of an item; cisUnknnown is never produced.
enum class TCurrentIconState { cisNone, cisEnable, cisOK, cisUpdate, cisError, cisUnknnown };

// The extension's reader of the overlay state file ("overlay.db") that the
// client writes: one connection, opened when the reader is made, and the two
// prepared state statements (files, folders), prepared on the first lookup
// and reused until the reader goes. It only reads. Its answers follow the
// client's reading rule (explorer/OverlayIconCommon.h) for the paths as the
// client stores them: exact bytes, a folder with its trailing "/".
//
// One thread at a time: TShell serialises making, using and freeing it (the
// wrapper's locks keep each statement to one use at a time as well).
class TDBOverIcon {
 public:
  // Opens the file's connection (the file's own journal mode, SQL errors
  // discarded; a busy file waited for as the library's 2000 ms busy
  // timeout would, on the program's clock). A failure leaves a reader whose
  // every lookup fails.
  explicit TDBOverIcon(const std::string& AName);
  // Frees the statements, then closes the connection.
  ~TDBOverIcon();
  TDBOverIcon(const TDBOverIcon&) = delete;
  TDBOverIcon& operator=(const TDBOverIcon&) = delete;

  // The state of `Path` (with its trailing "/" when IsFolder): no overlay
  // while the client is not connected or synchronises everything; then
  // excluded (the item, or a folder above it), being transferred (the item,
  // or for a folder anything below it), in error (likewise), in sync. An SQL
  // error while stepping answers cisNone. Raises TDBException "Fail create
  // view" when a statement cannot be prepared (the next lookup tries again)
  // and "Active = false" without a working connection; TOverlayLocked when
  // the file stayed locked through the wrapper's waits.
  TCurrentIconState GetPathState(const std::string& Path, bool IsFolder);

 private:
  std::string StateQuery(bool IsFolder) const;

  std::shared_ptr<TLumoSqlBase> sldb;
  // The code of the last SQL error of the running lookup (0: none).
  std::shared_ptr<int> FLastError = std::make_shared<int>(0);
  std::unique_ptr<TLumoSqlView> FStateFileView, FStateFolderView;
};

// For tests: a function run inside every lookup, between the step and the
// end of the statement's use; empty in the module.
void SetLookupProbe(std::function<void()> probe);

}  // namespace vexil::osmira
