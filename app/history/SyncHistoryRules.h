#pragma once

#include <string>
#include <vector>

#include "model/SyncHistoryRow.h"

namespace vexil {

// The rules of the sync history window that need no window: what a record
// shows, the table column a list column orders by, and which commands a
// record allows. Texts come from the translation table. Any thread.

// "File renamed 'old.txt'", "Folder added", ...; empty for an action the
// window does not name.
std::string HistoryActionText(const TSyncHistoryTask& ARecord);
// The picture of the record's action in the window's pictures; -1 for none.
int HistoryActionImage(const TSyncHistoryTask& ARecord);

// One row of the details list: the parameter's name and its value.
struct THistoryDetail {
  std::string parameter;
  std::string value;
  bool operator==(const THistoryDetail&) const = default;
};
// The details of a record: for a file its URL without query and size
// (not for a deleted one), its folder, and for a transfer the time it took
// and the average speed; for a folder its location; the completion time last.
std::vector<THistoryDetail> HistoryDetails(const TSyncHistoryTask& ARecord);

// The history table's column for the list's column AColumn: the name, the
// action, the computer, else the row id (the completion time is the order
// in which records were written).
std::string HistoryOrderColumn(int AColumn);

// The commands the record allows.
struct THistoryCommands {
  bool openFolder = false;
  bool copyUrl = false;
  bool openFile = false;
  bool operator==(const THistoryCommands&) const = default;
};
// Nil: none. Open File also needs the file on the disk (AFileExists).
THistoryCommands HistoryCommandsFor(const TSyncHistoryTask* ARecord, bool AFileExists);

}  // namespace vexil
