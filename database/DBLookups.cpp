// Lookups that sit with the facade: the statement that finds sync-history
// entries.
#include <algorithm>

#include "database/DB.h"
#include "foundation/Exceptions.h"

namespace vexil {

std::string TSQLiteDB::SHistoryQuery(int Start, int Stop, bool IsDescSort,
                                     const std::string& OrderByColumn, std::int64_t Id) const {
  const auto& t = SHistoryTable();
  const std::string& item = STaskTable().Id;
  if (Id != 0) {
    return "SELECT * FROM " + t.GetTableName() + " WHERE " + item + " = " + std::to_string(Id);
  }
  // The sort column is a name of the table (or its row id, the order of
  // insertion), never text from elsewhere.
  const auto& fields = t.GetFieldNames();
  if (OrderByColumn != item && OrderByColumn != "rowid" &&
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
