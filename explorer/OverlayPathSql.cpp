// The range conditions with quoted texts, apart from the path rules: the
// shell extension builds those rules in and binds its values instead.
#include "database/RowSql.h"
#include "explorer/OverlayPath.h"

namespace vexil::OverlayPath {

std::string StartsWithCondition(const std::string& column, const std::string& prefix,
                                bool strictlyBelow) {
  return RangeCondition(column, RowSql::Quoted(prefix), RowSql::Quoted(PrefixEnd(prefix)),
                        strictlyBelow);
}

}  // namespace vexil::OverlayPath
