#pragma once

#include <memory>
#include <string>

#include "foundation/ServiceSlot.h"
#include "model/SyncFolderRow.h"

namespace vexil {

// What the folder monitor asks of the rest of the sync engine: the sync
// folder's own operations (its queue, its root item, its analysis, its
// state shown to the user) and the application's pause. The engine's
// start-up installs the implementation in gFolderMonitorHost; until then
// each operation does nothing (a pause reads as "not paused") and says so
// once in the log. Called on the monitor's two threads.
class IFolderMonitorHost {
 public:
  virtual ~IFolderMonitorHost() = default;
  // The application's pause of all synchronization.
  virtual bool ApplicationPaused() = 0;
  // Starts the folder's sync-queue pass unless one runs (for a linked
  // folder the monitor passes its parent).
  virtual void StartQueue(TSyncFolder& folder) = 0;
  // Marks the folder's root item as changed.
  virtual void SetRootUpdated(TSyncFolder& folder) = 0;
  // Shows the item at `path` as being synchronized.
  virtual void SetLoadingIcon(TSyncFolder& folder, const std::string& path) = 0;
  // Compares the whole local tree with what is known of it, since changes
  // were lost.
  virtual void StartLocalAnalysis(TSyncFolder& folder) = 0;
  // The folder's local changes are not watched: shows the folder in error
  // with `text`; an empty text ends that state once watching works again.
  virtual void ShowMonitorError(TSyncFolder& folder, const std::string& text) = 0;
  // The folder's root is gone.
  virtual void FolderMissing(TSyncFolder& folder) = 0;
};

inline TServiceSlot<IFolderMonitorHost> gFolderMonitorHost("FolderMonitorHost");

// The installed host, or the stand-in that does nothing and logs once.
std::shared_ptr<IFolderMonitorHost> FolderMonitorHost();
// Installs the host the running engine uses: the folder's queue, root item
// and analysis, the icon queue, the folder's error state with a notice, and
// the missing-folder handling of the sync controller.
void RegisterFolderMonitorHost();

}  // namespace vexil
