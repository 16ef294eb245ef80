/*
 * Turns the column names collected by the table classes into SQL and runs it on the connection of
 * each table's kind. The constructors only set FTableType, on which both the table name and the
 * connection depend. The one query here that hands back a row goes through a prepared view that is
 * kept between calls and made anew when the connection object changes.
 */
#include "database/DBTables.h"

#include "database/DB.h"
#include "database/LumoSqlTable.h"
#include "database/RowSql.h"

namespace vexil {

std::string TSQLTable::GetFieldList() const {
  std::string list;
  for (const auto& name : FFieldNames) {
    if (!list.empty()) list += ",";
    list += name;
  }
  return list;
}

std::shared_ptr<TLumoSqlBase> TSQLTable::GetConnection() const {
  return FDB->GetConnection(FTableType);
}

// SQLite resolves the column names while preparing the statement, so a missing one fails even
// though LIMIT 0 reads no row.
bool TSQLTable::CheckTable() {
  return GetConnection()->ExecSQL("SELECT " + GetFieldList() + " FROM " + GetTableName() +
                                  " LIMIT 0;");
}

#define VEXIL_TABLE_KIND(Class, Kind)             \
  Class::Class(TSQLiteDB* ADB) : TSQLTable(ADB) { \
    FTableType = TTableList::Kind;                \
  }
VEXIL_TABLE_KIND(TConfigTable, tlConfig)
VEXIL_TABLE_KIND(TSFolderTable, tlSFolder)
VEXIL_TABLE_KIND(TSTaskTable, tlSTask)
VEXIL_TABLE_KIND(TDTaskTable, tlDTask)
VEXIL_TABLE_KIND(TSegmentOkTable, tlSegmentOk)
VEXIL_TABLE_KIND(TSHistoryTable, tlSHistory)
VEXIL_TABLE_KIND(TLocalItemTable, tlLocalItem)
VEXIL_TABLE_KIND(TSyncQueueTable, tlSyncQueue)
VEXIL_TABLE_KIND(TSiteTaskTable, tlSiteTask)
VEXIL_TABLE_KIND(THistoryItemTable, tlHistoryItem)
VEXIL_TABLE_KIND(TFileUploadInfoTable, tlFileUploadInfo)
VEXIL_TABLE_KIND(TFolderPermissionTable, tlFolderPermission)
VEXIL_TABLE_KIND(TCancelQueueTable, tlCancelQueue)
#undef VEXIL_TABLE_KIND

TDeleteQueueTable::TDeleteQueueTable(TSQLiteDB* ADB) : TQueueTable(ADB) {
  FTableType = TTableList::tlDeleteQueue;
}
TMoveQueueTable::TMoveQueueTable(TSQLiteDB* ADB) : TQueueTable(ADB) {
  FTableType = TTableList::tlMoveQueue;
}

bool TConfigTable::CheckTable() {
  // The && keeps the count from running on a table whose columns already failed the check.
  return TSQLTable::CheckTable() &&
         GetConnection()->ExecInt("SELECT Count(*) FROM " + GetTableName()) > 0;
}

TLocalItemTable::~TLocalItemTable() = default;

std::shared_ptr<TLumoSqlView> TLocalItemTable::PrepareLocalItemView() {
  TScopedLock lock(FLock, TLockType::ltLockForWrite);
  auto connection = GetConnection();
  if (!FGetLocalItemView || FGetLocalItemView->DataBase() != connection) {
    // A view of an earlier connection object goes with it.
    FGetLocalItemView = connection->CreateView(
        "SELECT * FROM " + GetTableName() + " WHERE " + RowSql::ExactMatch(name, ":name") +
        " AND " + RowSql::ExactMatch(directory, ":dir") + " AND " + isFile + " = :is_file;");
  }
  return FGetLocalItemView;
}

bool TLocalItemTable::FindLocalItem(const std::string& Name, const std::string& Directory,
                                    bool IsFile,
                                    const std::function<void(TLumoSqlTable&)>& readRow) {
  // This copy of the pointer keeps the view alive even if another call replaces the cached one
  // meanwhile.
  const auto held = PrepareLocalItemView();
  TLumoSqlView& view = *held;
  TViewExecution run(view);
  view.SetParam(":name", Name);
  view.SetParam(":dir", Directory);
  view.SetParam(":is_file", IsFile);
  // Only the first match is handed over, and readRow must take its values during the call.
  if (!view.NextRecord()) return false;
  readRow(view);
  return true;
}

}  // namespace vexil
