#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "foundation/Globals.h"
#include "model/SyncedItemRow.h"
#include "platform/Thread.h"

namespace vexil {

class TMyItem;

// The analysis of one synced item against the server's record of it and
// the disk, started by StartAnalyze below: lifts the item's stop, asks
// the server for the item and applies what differs; a folder's children are
// analysed after it. An error stops the item with that error. Counted in the
// single-item analyses from construction to destruction; frees itself.
class TAnalyzeSTaskThread : public TThread {
 public:
  TAnalyzeSTaskThread(std::int64_t Id, bool IsFile, std::int64_t SFolder_Id);

  std::string errorText;  // the error that ended the analysis

 protected:
  void Execute() override;

 private:
  void AnalyzeSTask(TSyncTask& item);
  void CompareWithServer(TSyncTask& item, const TMyItem& server, bool existsLocal);
  void CompareWithoutServer(TSyncTask& item, bool existsLocal);
  void CheckName(TSyncTask& item, const TMyItem& server);
  void CheckParent(TSyncTask& item, const TMyItem& server);
  void CheckUpdate(TSyncTask& item, const TMyItem& server);

  TThreadCounter counter_{&TThreadCount::AnalyzeSTask};
  std::int64_t FId;
  bool FIsFile;
  std::int64_t FSFolder_Id;
  std::exception_ptr error_;  // the error behind errorText, of its own class
};

// Re-analyses the item on a TAnalyzeSTaskThread, which reads its row again;
// waits while 30 run. Failures are logged under "TSyncTask.StartAnalyze".
void StartAnalyze(const TSyncTask& item);

}  // namespace vexil
