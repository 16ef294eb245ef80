#pragma once

#include <string>

#include "foundation/Globals.h"
#include "model/SyncFolderRow.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

class TLocalItem;

// The analysis state's changes, each told to the main window
// (WM_UPDATE_ANALYSIS_STATUS with the folder's ID); nothing when the value
// does not change. They raise the silent exit exceptions while the program
// stops or nobody is signed in, and log every other failure
// ("TSyncFolderAnalysis.<operation>"). Any thread.
// A new phase, its progress zeroed.
void SetStatus(TSyncFolderAnalysis& analysis, TAnalyzeFolderStatus Value);
void SetDone(TSyncFolderAnalysis& analysis, int Value);
// Starts an analysis thread of the analysis's folder (with `wait`, runs it
// to its end); the default type follows the folder's status. Empty, or the
// message of the failure that kept it from starting (logged). Never raises.
std::string Start(TSyncFolderAnalysis& analysis, WindowHandle sourceHandle, bool alertIfNoSync,
                  bool wait, TSyncAnalysisType _AnalysisType);

// The analysis of one sync folder as a whole, started by Start, which hands it a reference on the
// folder for the whole run: the folder's items against the server and the disk, then its linked
// folders one after the other, its transfers, its sync and its queue. At most Sync.AnalyzeJobsCount
// run their main steps at a time. A failure (also a silent stop) sets the folder's status back:
// sfsError, sfsNewReanalize or the old status.
class TAnalyzeSFolderThread : public TThread {
 public:
  TAnalyzeSFolderThread(TSyncFolderRef folder, WindowHandle sourceHandle, bool alertIfNoSync);

  // The invitations to folders shared with the user: a waiting one is
  // offered for acceptance, an accepted one is brought into "Shared With
  // Me". Errors are logged and raised again.
  static void CheckSharedWithMeFolder();

 protected:
  void Execute() override;

 private:
  // The main steps under the concurrency limit.
  void AnalyzeItems(TSyncFolder& folder, TSyncFolderRef& held);
  void Finish(TSyncFolder& folder);
  void RollBack(TSyncFolder& folder, TSyncFolderStatus previous);

  TThreadCounter counter_{&TThreadCount::AnalyzeSFolder};
  TSyncFolderRef PSFolder;
  WindowHandle sourceHandle;
  bool alertIfNoSync;
};

// A new synced item of the folder from what the scan saw, handed to the
// local change actions as a new local item. Always true; failures are
// logged (as "TLocalItem.AddAsSTask").
bool AddAsSTask(const TLocalItem& scanned, TSyncFolder* SFolder);

// Starts the folder's analysis as the program does on its own (a resume,
// a start, the periodic folder check): on a thread of its own, reporting to
// the main window, as deep as the folder's state asks. Failures are logged.
void StartFolderAnalysis(TSyncFolder& folder);

}  // namespace vexil
