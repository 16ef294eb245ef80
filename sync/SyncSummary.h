#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "foundation/DateTime.h"
#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "platform/Thread.h"

namespace vexil {

class TSyncHistoryTask;

// The counts of one summary. The upload and download counts add up while
// the sync transfer process runs; the ids of files seen updated on the
// server stay across summaries, so their later download counts as an update.
class TSummarySyncHint {
 public:
  TSummarySyncHint();
  // Zeroes the counts (the upload and download counts only when the sync
  // transfer process is idle); the updated files stay.
  void Clear(bool processActive);

  std::unordered_set<std::int64_t> FUpdatedFileList;
  int sNewFiles = 0, sNewFolders = 0;
  int sDeletedFiles = 0, sDeletedFolders = 0;
  int sRenamedFiles = 0, sRenamedFolders = 0;
  int sMovedFiles = 0, sMovedFolders = 0;
  int sChangedFiles = 0, sChangedFolders = 0;
  int sUpdatedFiles = 0;
  int sUploadedFiles = 0;
  int sDownloadedFiles = 0;
  int sCopiedFiles = 0, sCopiedFolders = 0;
  int sRestoredFiles = 0, sRestoredFolders = 0;
};

// What the summary thread shares with the sync controller, which wakes and
// stops it through this: the start event (manual reset) and the thread's
// state. Any thread; the thread may have freed itself already.
class TSummaryStart : public ISyncSummaryThread {
 public:
  explicit TSummaryStart(std::shared_ptr<TThreadState> thread) : thread_(std::move(thread)) {}
  void ShowSummary() override;
  // Terminates the thread and wakes it, so that it ends.
  void Stop() override;
  // Waits for the event and resets it; false once the thread is to end
  // (stopped, or the program stopping).
  bool WaitForStart();

 private:
  std::shared_ptr<TThreadState> thread_;
  std::mutex lock_;
  std::condition_variable set_;
  bool FStartEvent = false;
};

// The sync summary: after a burst of sync activity one notification sums
// up the sync history's recent entries: a file-info notice for a single
// uploaded file, the item's name and what happened for one other change,
// the counts for more. Woken through its TSummaryStart, it waits until no
// file transfer runs and 15 s have passed since the previous summary. Lives
// from the sync controller's creation until it is stopped or the program
// stops; frees itself and is listed in the controller's threads. A failing
// pass is logged under "TShowSyncSummaryThread.Execute(1)" and the next
// wake gives a new one.
class TShowSyncSummaryThread : public TThread {
 public:
  // Makes and starts the thread of that controller, which lists it; the
  // answer wakes and stops it.
  static std::shared_ptr<ISyncSummaryThread> Create(TSync& sync);
  ~TShowSyncSummaryThread() override = default;

 protected:
  void Execute() override;

 private:
  explicit TShowSyncSummaryThread(TDateTime created);
  void Pass();
  // Waits 500 ms, then while transfers run and until more than 14 whole
  // seconds have passed since the previous summary (TExitException when
  // the thread is to end).
  void WaitForQuiet();
  void Wait();
  void Count();
  // False when the visit stops at this entry.
  bool CountEntry(const TSyncHistoryTask& entry);
  void FirstText(const TSyncHistoryTask& entry, const char* verb);
  void PruneHistory();
  void Compose();
  void Show();

  std::shared_ptr<TSummaryStart> FStart;
  TDateTime FPrevSummaryTime;
  TSummarySyncHint FSummSHint;
  int FTotal = 0;
  std::string FHint;
  std::string FLastFileName;
  bool FProcessActive = false;
  TThreadCounter counter_{&TThreadCount::ShowSyncSummary};
};

}  // namespace vexil
