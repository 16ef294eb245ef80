#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "serverapi/ApiDataClasses.h"

namespace vexil {

// What the file versions list shows, without a window. Plain values.

// One row: the current file first (no icons), then one per stored version.
struct TFileVersionRow {
  std::string name;
  std::string size;
  std::string date;
  bool icons = false;
  bool operator==(const TFileVersionRow&) const = default;
};

// The file as the list names it.
struct TVersionedFile {
  std::string name;
  std::int64_t size = 0;
  TDateTime date = 0;           // 0: unknown
  bool syncTask = false;        // a synced item with a local file
  TDateTime localFileTime = 0;  // its modification time, 0 when unknown
};

// The rows for the file and the service's versions (nil: none could be
// had). A version's row is dated with the next entry's upload time, the
// current row with the first entry's, the last version with the file's own
// date (else a synced file's local time when earlier than the latest date
// seen); dates of 0 show nothing.
std::vector<TFileVersionRow> FileVersionRows(const TVersionedFile& AFile,
                                             const std::vector<fileVersionEntity>* AVersions);

// The date text of a row: the date and time, empty for 0 or less.
std::string VersionDateText(TDateTime ADate);

// The icon cell under a point of the list: 0 delete, 1 restore, -1 none. Only
// rows after the first, only when there are more, strictly inside the 16
// pixels from the column's left edge.
int VersionIconAt(int ARow, int ARowCount, int AX, int ADeleteLeft, int ARestoreLeft);

}  // namespace vexil
