/*
 * Works out the cell texts, pictures, selection and order of task rows from plain values, keeping
 * no state between calls. TransferCellsOf chooses by status and uses TransferPercentText and
 * TransferSpeed for a running transfer. The caller passes in the current time, so the same input
 * gives the same speed. ErrorCellText and HoldsPaymentLink rely on the same translated link text
 * and must change together.
 */
#include "app/tasks/TaskRows.h"

#include <cmath>

#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"

namespace vexil {
namespace {

using S = TDownloadTaskStatus;

}  // namespace

std::string TransferPercentText(std::int64_t ALoadSize, std::int64_t AFileSize) {
  if (AFileSize <= 0) return "";
  const double thousandths =
      static_cast<double>(ALoadSize) * 1000.0 / static_cast<double>(AFileSize);
  // 1 of 3 bytes gives 333 thousandths and "33.3 %" after padding; 9,996 of 10,000 rounds up to
  // "100 %" before the end, and 1 of 10,000 rounds to 0 and leaves the cell empty.
  const float percent = static_cast<float>(std::nearbyint(thousandths) / 10.0);  // halves to even
  if (percent >= 100.0f) return "100 %";
  if (percent > 0.0f) return TMyProc::Format2("%8.1f", {static_cast<double>(percent)}) + " %";
  return "";
}

double TransferSpeed(const TDownloadTask& ATask, TDateTime ANow) {
  // TDateTime counts days, and a day has 86,400,000 ms.
  const double ms = (ANow - ATask.TimeNow) * 86400000.0;
  if (ATask.Elapsed == 0 || ms <= 0) return 0;
  // 512,000 bytes in 2,000 ms are 500 KB in 2 s, so 250.0.
  const double speed = (static_cast<double>(ATask.SizeNow) / 1024.0) / (ms / 1000.0);
  return std::round(speed * 10.0) / 10.0;
}

TTransferCells TransferCellsOf(const TDownloadTask& ATask, TDateTime ANow) {
  switch (ATask.Status) {
    case S::dtsReady:
    case S::dtsStoped:
      return {2, "", TranslatedText("ProcessingStatus", "FileInQueue"), false};
    case S::dtsError:
      return {3, "", TranslatedText("TaskHint", "Error"), false};
    case S::dtsLoaded:
    case S::dtsDeleted:
      return {-1, "", "", true};
    case S::dtsLoading:
    case S::dtsChanging: {
      const double speed = TransferSpeed(ATask, ANow);
      // TransferSpeed rounds to tenths, so a speed of 0.04 arrives as 0 and the row still says it
      // is starting.
      const bool moving = ATask.Elapsed > 0 && ATask.LoadSize > 0 && speed > 0;
      return {ATask.Action == TSyncTaskAction::staUpload ? 7 : 8,
              TransferPercentText(ATask.LoadSize, ATask.FileSize),
              moving ? std::to_string(static_cast<long long>(std::llround(speed))) + " " +
                           TranslatedText("SyncTranslation", "kbsec")
                     : TranslatedText("ProcessingStatus", "starting"),
              false};
    }
    case S::dtsStoping:
      return {1, "", "", false};
    case S::dtsCheckingMD5:
      return {1, "100%", TranslatedText("ProcessingStatus", "checkingMD5"), false};
    case S::dtsGettingData:
      return {1, "", TranslatedText("ProcessingStatus", "starting"), false};
    case S::dtsFolder:
    default:
      return {-1, "", "", false};
  }
}

std::string ErrorCellText(const TSTaskError& AError) {
  // The error is recognised by its translated text, so it matches only while that text and the
  // table are in the same language.
  if (AError.text == TranslatedText("Errors", "uploadFileLarge")) {
    return AError.text + ". " + TranslatedText("STaskPropertiesForm", "buyPremium");
  }
  return AError.text;
}

bool HoldsPaymentLink(const std::string& ACell) {
  const std::string link = TranslatedText("STaskPropertiesForm", "buyPremium");
  // An empty link text would be found in every cell, hence the first test.
  return !link.empty() && ACell.find(link) != std::string::npos;
}

int RestoredSelection(int AFound, int ARememberedPos, int ARowCount) {
  if (AFound >= 0) return AFound;
  if (ARowCount <= 0 || ARememberedPos < 0) return -1;
  // Position 7 remembered with 5 rows left selects row 4, the last.
  return ARememberedPos < ARowCount ? ARememberedPos : ARowCount - 1;
}

int CompareTaskRows(const TRowKey& A, const TRowKey& B) {
  if (A.hasData != B.hasData) return A.hasData ? -1 : 1;
  if (!A.hasData) return 0;
  // Id 12 comes before id 9.
  if (A.listed && B.listed) return A.id == B.id ? 0 : (A.id > B.id ? -1 : 1);
  if (A.listed != B.listed) return A.listed ? -1 : 1;
  // Two unlisted rows compare equal whatever their ids, so only a stable sort keeps their order.
  return 0;
}

}  // namespace vexil
