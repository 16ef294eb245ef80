/*
 * Turns one history record into what the history window shows for it: an action text, a picture
 * index, the rows of the details list and the allowed commands, and maps a list column to the
 * table column it is ordered by. The functions share no state and change nothing, so they can be
 * called in any order. The record's Action chooses the case, and isFile the file or folder
 * variant.
 */
#include "app/history/SyncHistoryRules.h"

#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"

namespace vexil {
namespace {

using A = TSyncHistoryTaskAction;

// optionalStr goes between the quotes unchanged, so an empty one shows as a bare pair of quotes.
std::string Quoted(const char* key, const TSyncHistoryTask& r) {
  return TranslatedText("HistoryForm", key) + " '" + r.optionalStr + "'";
}

// (size / 1024) / (elapsed / 1000) KB/s to one decimal; 0 without a time.
std::string AverageSpeed(const TSyncHistoryTask& r) {
  // Both values become doubles before the division, so fractions survive: 2097152 bytes in 4000 ms
  // are 2048 KB over 4 s, shown as 512.0. The test also keeps a zero Elapsed from becoming the
  // divisor.
  const double speed = r.Elapsed > 0 ? (static_cast<double>(r.size) / 1024.0) /
                                           (static_cast<double>(r.Elapsed) / 1000.0)
                                     : 0.0;
  return TMyProc::Format2("%.1f", {speed}) + " " + TranslatedText("SyncTranslation", "kbsec");
}

}  // namespace

std::string HistoryActionText(const TSyncHistoryTask& r) {
  const bool f = r.isFile;
  switch (r.Action) {
    case A::shtaAdded:
      return TranslatedText("HistoryForm", f ? "fileAdded" : "folderAdded");
    case A::shtaDeleted:
      return TranslatedText("HistoryForm", f ? "fileDeleted" : "folderDeleted");
    // An upload or a download has only a file text, so isFile does not count here.
    case A::shtaUploaded:
      return TranslatedText("HistoryForm", "fileUploaded");
    case A::shtaDownloaded:
      return TranslatedText("HistoryForm", "fileDownloaded");
    case A::shtaRenamedOld:
      return Quoted(f ? "fileRenamed" : "folderRenamed", r);
    case A::shtaMoved:
      return Quoted(f ? "fileMoved" : "folderMoved", r);
    case A::shtaUpdated:
      return TranslatedText("HistoryForm", "fileUpdated") + " " + r.optionalStr;
    case A::shtaCopied:
      return Quoted(f ? "fileCopied" : "folderCopied", r);
    case A::shtaLinked:
      return TranslatedText("HistoryForm", "folderLinked");
    case A::shtaCanceled:
      return TranslatedText("HistoryForm", "folderCanceled");
    default:
      return "";
  }
}

int HistoryActionImage(const TSyncHistoryTask& r) {
  // Added to an even base, so the folder picture follows the file one: a deleted file gives 4, a
  // deleted folder 5. The fixed 3 and 5 below are therefore the pictures of an added and a deleted
  // folder.
  const int folder = r.isFile ? 0 : 1;
  switch (r.Action) {
    case A::shtaAdded:
    case A::shtaCopied:
      return 2 + folder;
    case A::shtaDeleted:
      return 4 + folder;
    case A::shtaUploaded:
    case A::shtaDownloaded:
      return 10 + folder;
    case A::shtaRenamedOld:
    case A::shtaUpdated:
      return 6 + folder;
    case A::shtaMoved:
      return 8 + folder;
    case A::shtaLinked:
      return 3;
    case A::shtaCanceled:
      return 5;
    default:
      return -1;
  }
}

std::vector<THistoryDetail> HistoryDetails(const TSyncHistoryTask& r) {
  std::vector<THistoryDetail> rows;
  const bool deleted = r.Action == A::shtaDeleted;
  if (r.isFile) {
    if (!deleted)
      rows.push_back({TranslatedText("HistoryForm", "URL"), TMyProc::GetClearURL(r.url)});
    rows.push_back({TranslatedText("HistoryForm", "Location"), r.directory});
    if (!deleted)
      rows.push_back({TranslatedText("HistoryForm", "FileSize"), TMyProc::BytesToText(r.size)});
    if (r.Action == A::shtaUploaded || r.Action == A::shtaDownloaded) {
      rows.push_back(
          {TranslatedText("HistoryForm", "elapsedTime"), TMyProc::MilliSecondsToText(r.Elapsed)});
      rows.push_back({TranslatedText("HistoryForm", "averangeSpeed"), AverageSpeed(r)});
    }
  } else {
    rows.push_back({TranslatedText("HistoryForm", "Location"), r.directory});
  }
  rows.push_back(
      {TranslatedText("HistoryForm", "completionTime"), TMyProc::DateTimeToStr(r.TimeFinish)});
  return rows;
}

std::string HistoryOrderColumn(int AColumn) {
  switch (AColumn) {
    case 0:
      return "HT_Name";
    case 1:
      return "HT_Action";
    case 3:
      return "ComputerName";
    default:
      // Column 2 and every number without a case end here, so the caller gets a column name for
      // whatever it passes.
      return "rowid";
  }
}

THistoryCommands HistoryCommandsFor(const TSyncHistoryTask* r, bool AFileExists) {
  if (r == nullptr) return {};
  THistoryCommands commands;
  commands.openFolder = true;
  if (r->isFile) {
    // A deleted file offers no URL even when its record still holds one.
    commands.copyUrl = !r->url.empty() && r->Action != A::shtaDeleted;
    commands.openFile = AFileExists;
  }
  return commands;
}

}  // namespace vexil
