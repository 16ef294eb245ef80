#pragma once

#include <memory>

namespace vexil {

// What the sync engine asks of the program around it: the answers that only
// the program's start-up knows and the word that reaches its windows. Any
// thread of the engine calls it (analysis and queue workers included); each
// call returns at once and throws nothing.
class ISyncEngineHost {
 public:
  virtual ~ISyncEngineHost() = default;
  // True when the program was started with "-crash": the sync root is not
  // opened in the file manager.
  virtual bool StartedAfterCrash() = 0;
  // True (and used up) when the program still held a previous folder's
  // path: the new root is not announced as a new folder.
  virtual bool UsingOldFolderPath() = 0;
  // A sync root's analysis ended: the main window re-arms its history timer.
  virtual void OnCheckSiteHistoryFinished() = 0;
  // The lists of the items in work changed: every open tasks window reloads.
  virtual void UpdateTasksLists() = 0;
};

// Fills the seams through which the sync engine's units reach each other
// (TSyncWork, TSyncFolderWork, the local change actions, the queue host,
// the icon queue) with the real units, and hands the engine its host. The
// program's start-up calls it once, before the first sync folder is loaded;
// a test fixture that runs the whole engine calls it too and may then put
// recording doubles into single seams. Calling it again refills every seam.
void InstallSyncEngine(std::shared_ptr<ISyncEngineHost> host);

// The host alone, for a test of single units that records what the engine
// tells it. InstallSyncEngine sets it too.
void SetSyncEngineHost(std::shared_ptr<ISyncEngineHost> host);

// The host handed over last; null before. A caller without one goes on as
// if the host had answered false.
std::shared_ptr<ISyncEngineHost> SyncEngineHost();

}  // namespace vexil
