/*
 * Keeps a list of schema steps sorted by version and runs the ones above the version stored in the
 * database. The constructor fills the list, so it is complete before CheckDBUpdate can walk it.
 * Each pending step runs in a transaction of its own that also stores the step's version, so the
 * schema and db_version move together. A failing step ends the run but leaves the earlier steps
 * committed, and the next run resumes after them.
 */
#include "database/DBUpdater.h"

#include <algorithm>
#include <charconv>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"

namespace vexil {
namespace {

int ToNumber(const std::string& part) {
  int value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars stops at the first character that is no digit, so the end pointer is checked too:
  // "12a" would otherwise pass as 12.
  if (error != std::errc() || end != part.data() + part.size() || part.empty()) {
    throw Exception("'" + part + "' is not a valid integer value");
  }
  return value;
}

std::vector<std::string> SplitAtUnderscore(const std::string& text) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == '_') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

void LogText(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddText(text, "<no>", true);
}

}  // namespace

TDBUpdater::TDBUpdater(TSQLiteDB& ADB) : FDB(ADB) {
  RegisterUpdateProcs();
}

// The steps, each named after its version; nothing is looked up at run time.
void TDBUpdater::RegisterUpdateProcs() {
  AddUpdateProc("Update_0_1", [](TSQLiteDB&) { return true; });
  AddUpdateProc("Update_1", [](TSQLiteDB& db) { return db.Update_DTaskTable(); });
  AddUpdateProc("Update_2", [](TSQLiteDB& db) { return db.Update_GetDirItems(); });
  AddUpdateProc("Update_3", [](TSQLiteDB& db) { return db.Update_STaskTable_IdxParentID(); });
  AddUpdateProc("Update_4", [](TSQLiteDB& db) { return db.Update_STaskTable_ErrorType(); });
  AddUpdateProc("Update_5", [](TSQLiteDB& db) { return db.Update_STaskTable_Reanalyze(); });
  AddUpdateProc("Update_6", [](TSQLiteDB& db) { return db.Update_HistoryTable_HasMembers(); });
  AddUpdateProc("Update_7", [](TSQLiteDB& db) { return db.Update_ListingKeys(); });
}

// "Update_0_1" splits into three parts and gives 0.1, "Update_7" into two and gives major 7 with
// the default minor. The first part is not checked.
void TDBUpdater::AddUpdateProc(const std::string& Name, bool (*Proc)(TSQLiteDB& db)) {
  const auto parts = SplitAtUnderscore(Name);
  TProgramVersion version;
  if (parts.size() == 2) {
    version.MajorVer = ToNumber(parts[1]);
  } else if (parts.size() == 3) {
    version.MajorVer = ToNumber(parts[1]);
    version.MinorVer = ToNumber(parts[2]);
  } else {
    throw Exception("Bad proc name: " + Name);
  }
  FUpdateProcList.push_back({Name, version, Proc});
  // DoCheckUpdate and GetLastDBVer both rely on this order. Of two steps with one version only the
  // first added would run, since the second is no longer above the version reached.
  std::stable_sort(FUpdateProcList.begin(), FUpdateProcList.end(),
                   [](const auto& a, const auto& b) {
                     return TMyProc::CompareVersion(a.Version, b.Version, false) < 0;
                   });
}

TProgramVersion TDBUpdater::GetLastDBVer() const {
  return FUpdateProcList.empty() ? TProgramVersion{} : FUpdateProcList.back().Version;
}

TProgramVersion TDBUpdater::GetCurrentDBVer() {
  return FDB.GetConfigValue("db_version");
}

void TDBUpdater::SaveDBVer(const TProgramVersion& Ver) {
  if (!FDB.SetConfigValue("db_version", TMyProc::VersionToStr(Ver, false, true, false))) {
    throw TDBException("Unable to save db_version");
  }
}

bool TDBUpdater::CheckDBUpdate() {
  try {
    DoCheckUpdate();
    return true;
  } catch (...) {
    LogCurrentException("TDBUpdater.CheckDBUpdate");
    return false;
  }
}

void TDBUpdater::DoCheckUpdate() {
  FNewVer = GetLastDBVer();
  FOldVer = GetCurrentDBVer();
  // An up-to-date database returns here, without the table check at the end.
  if (FOldVer == FNewVer) return;
  if (TMyProc::CompareVersion(FOldVer, FNewVer, false) > 0) {
    // Written by a newer program: left as it is.
    LogText("Database schema " + TMyProc::VersionToStr(FOldVer, false, true, false) +
            " is newer than the program's " + TMyProc::VersionToStr(FNewVer, false, true, false));
  }
  TProgramVersion current = FOldVer;
  for (const TUpdateProcInfo& info : FUpdateProcList) {
    // A stored version 4 skips the steps 0.1 to 4 and runs 5, 6 and 7. With a newer database no
    // step qualifies, and only the table check is left.
    if (TMyProc::CompareVersion(info.Version, current, false) <= 0) continue;
    LogText("Execute update: " + info.Name + " ...");
    FDB.BeginTransaction("TDBUpdater.DoCheckUpdate", TTableList::tlConfig,
                         TSQLBeginTransactionType::btGlobal);
    try {
      // A step that returns false gives no reason, so the failure text built below ends with an
      // empty error.
      if (!info.Proc(FDB)) throw TDBException("");
      LogText("Execute update: " + info.Name + " - ok");
      SaveDBVer(info.Version);
      if (!FDB.EndTransaction("TDBUpdater.DoCheckUpdate", TTableList::tlConfig)) {
        throw TDBException("Not committed");
      }
      current = info.Version;
    } catch (const std::exception& e) {
      const TDBException failure("Execute update: " + info.Name + " - fail. Error: \"" + e.what() +
                                 "\"");
      if (TLog* log = gLog.Get()) log->AddException("TDBUpdater.DoCheckUpdate", failure);
      // The failure can come from EndTransaction itself, so the transaction is cancelled only if a
      // level is still open.
      if (FDB.GetConnection(TTableList::tlConfig)->TransactionLevels() > 0) {
        FDB.CancelTransaction(TTableList::tlConfig);
      }
      throw failure;
    }
  }
  if (!FDB.CheckAllTables()) throw TDBException("Fail CheckTables");
}

}  // namespace vexil
