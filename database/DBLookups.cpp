// Lookups that sit with the facade: the statements that find transfer
// tasks, finished segments and sync-history entries.
#include <algorithm>

#include "database/DB.h"
#include "foundation/Exceptions.h"

namespace vexil {

std::string TSQLiteDB::DTaskByIdQuery(std::int64_t Id, bool IsFile) const {
  const auto& t = DTaskTable();
  return "SELECT * FROM " + t.GetTableName() + " WHERE " + t.Id + " = " + std::to_string(Id) +
         " AND " + t.IsFile + " = " + (IsFile ? "-1" : "0");
}

std::string TSQLiteDB::DTaskByUploadIdQuery(std::int64_t FUploadId) const {
  const auto& t = DTaskTable();
  return "SELECT * FROM " + t.GetTableName() + " WHERE " + t.UploadId + " = " +
         std::to_string(FUploadId);
}

std::string TSQLiteDB::SegmentOkQuery(std::int64_t DTaskId) const {
  const auto& t = SegmentOkTable();
  if (DTaskId == 0) return "SELECT * FROM " + t.GetTableName();
  return "SELECT DISTINCT * FROM " + t.GetTableName() + " WHERE " + t.Id + " = " +
         std::to_string(DTaskId) + " order by " + t.Finish;
}

std::string TSQLiteDB::SHistoryQuery(int Start, int Stop, bool IsDescSort,
                                     const std::string& OrderByColumn, std::int64_t Id) const {
  const auto& t = SHistoryTable();
  const std::string& item = STaskTable().Id;
  if (Id != 0) {
    return "SELECT * FROM " + t.GetTableName() + " WHERE " + item + " = " + std::to_string(Id);
  }
  // The sort column is a name of the table, never text from elsewhere.
  const auto& fields = t.GetFieldNames();
  if (OrderByColumn != item &&
      std::find(fields.begin(), fields.end(), OrderByColumn) == fields.end()) {
    throw TDBException("Unknown sort column \"" + OrderByColumn + "\"");
  }
  std::string sql = "Select * from " + t.GetTableName() + " order by " + OrderByColumn + " ";
  if (IsDescSort) sql += "desc ";
  if (Start < Stop) {
    sql += "Limit " + std::to_string(Stop - Start);
    if (Start > 0) sql += " Offset " + std::to_string(Start);
  }
  return sql;
}

}  // namespace vexil
