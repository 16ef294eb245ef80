/*
 * Turns a file and its stored versions into list rows, and maps a mouse position to a row's icon.
 * Dates are shifted by one entry against the versions, so FileVersionRows looks one version ahead.
 */
#include "app/fileversions/FileVersionRows.h"

#include <algorithm>

#include "foundation/MyProcTexts.h"
#include "serverapi/ResponseConverters.h"

namespace vexil {
namespace {

constexpr int kIconZone = 16;

TDateTime UploadTime(const fileVersionEntity& AVersion) {
  return AVersion.uploadTime ? ServerDateTime(*AVersion.uploadTime) : 0;
}

// Both ends are excluded: with a left edge of 100, 101 to 115 hit.
bool Inside(int AX, int ALeft) {
  return AX > ALeft && AX < ALeft + kIconZone;
}

}  // namespace

std::string VersionDateText(TDateTime ADate) {
  return TMyProc::DateTimeToStr(ADate);
}

std::vector<TFileVersionRow> FileVersionRows(const TVersionedFile& AFile,
                                             const std::vector<fileVersionEntity>* AVersions) {
  std::vector<TFileVersionRow> rows;
  rows.push_back({AFile.name + " (Current)", TMyProc::BytesToText(AFile.size), "", false});
  if (AVersions == nullptr) {
    rows[0].date = VersionDateText(AFile.date);
    return rows;
  }
  TDateTime latest = 0;
  // A list that is empty but not nil leaves the current row undated.
  if (!AVersions->empty()) {
    latest = UploadTime(AVersions->front());
    rows[0].date = VersionDateText(latest);
  }
  for (std::size_t i = 0; i < AVersions->size(); ++i) {
    const fileVersionEntity& version = (*AVersions)[i];
    TFileVersionRow row{version.name.value_or(""), TMyProc::BytesToText(version.fileSize), "",
                        true};
    // With upload times 30, 20, 10 the current row shows 30 and the versions 20, 10 and then the
    // file's date. If that date is 0, a synced file's local time of 25 is shown because it is
    // below latest, 30; 35 would leave the row empty.
    if (i + 1 < AVersions->size()) {
      const TDateTime next = UploadTime((*AVersions)[i + 1]);
      row.date = VersionDateText(next);
      latest = std::max(latest, next);
    } else if (AFile.date != 0) {
      row.date = VersionDateText(AFile.date);
    } else if (AFile.syncTask && AFile.localFileTime < latest) {
      row.date = VersionDateText(AFile.localFileTime);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

int VersionIconAt(int ARow, int ARowCount, int AX, int ADeleteLeft, int ARestoreLeft) {
  if (ARow <= 0 || ARowCount <= 1) return -1;
  if (Inside(AX, ADeleteLeft)) return 0;
  if (Inside(AX, ARestoreLeft)) return 1;
  return -1;
}

}  // namespace vexil
