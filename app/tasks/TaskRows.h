#pragma once

#include <cstdint>
#include <string>

#include "foundation/DateTime.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"

namespace vexil {

// What the task windows show of a task, without a window. Texts come from
// the translation table. Any thread.

// The limit of the transfers list (the transfer engine's active-list limit):
// at that many rows a last "..." row says the list was cut.
inline constexpr int kActiveListLimit = 100;

// The percent cell of a loading transfer: empty for an unknown size or
// nothing loaded, "100 %" for all, else one decimal right-aligned in eight
// characters and " %" (the thousandths rounded half to even).
std::string TransferPercentText(std::int64_t ALoadSize, std::int64_t AFileSize);

// The speed in KB/s to one decimal, from the bytes since the task's last
// sample and the milliseconds since then; 0 without a time or before the
// task has run.
double TransferSpeed(const TDownloadTask& ATask, TDateTime ANow);

// A transfer row by the task's status: its picture (1 working, 2 waiting,
// 3 error, 7 uploading, 8 downloading; -1 keeps the picture), the percent
// and speed cells; `gone` for a finished or deleted task, whose row goes.
struct TTransferCells {
  int image = -1;
  std::string percent;
  std::string speed;
  bool gone = false;
  bool operator==(const TTransferCells&) const = default;
};
TTransferCells TransferCellsOf(const TDownloadTask& ATask, TDateTime ANow);

// The error cell of an error row: the error's text, and for a file too large
// for the account the payment link's text after it.
std::string ErrorCellText(const TSTaskError& AError);
// Whether a cell holds the payment link's text.
bool HoldsPaymentLink(const std::string& ACell);

// Where the selection goes after a rebuild: the row that has the remembered
// identity (AFound, -1 when it is gone), else the remembered position, or
// the last row when the list became shorter; -1 for none.
int RestoredSelection(int AFound, int ARememberedPos, int ARowCount);

// The order of two rows of the lists other than the transfers: a row whose
// task is still in the engine's list before one that is not, of two such
// rows the higher id first; rows without a task last. <0, 0 or >0.
struct TRowKey {
  bool hasData = false;
  bool listed = false;
  std::int64_t id = 0;
};
int CompareTaskRows(const TRowKey& A, const TRowKey& B);

}  // namespace vexil
