#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/InterfaceController.h"
#include "model/SyncFolderRow.h"
#include "model/SyncQueueRow.h"
#include "platform/DirectoryChanges.h"
#include "platform/Thread.h"

namespace vexil {

class IFolderMonitorHost;

// Changes the monitors queued that no queue pass has dispatched yet, for the
// debug log; the queue pass counts them down.
struct TLostActions {
  std::atomic<std::int32_t> Added{0};
  std::atomic<std::int32_t> Deleted{0};
  std::atomic<std::int32_t> Updated{0};
  std::atomic<std::int32_t> RenamedOld{0};
  std::atomic<std::int32_t> RenamedNew{0};
};
inline TLostActions gLostActions;

class TFolderMonitorThread;

// The handler of one folder monitor: takes the reads of changes that its
// watcher hands over, oldest first, drops the program's own changes (the
// folder's ignore list) and temporary files, and writes one sync-queue row
// per remaining change, up to 100 reads in one transaction, under the queue
// folder's csQueue. The queue folder is the parent for a linked folder, else
// the folder itself; its queue is started after the 100th read of a burst
// and when the burst ends. While it has nothing to do it sets the program's
// StartSQueueEvent. A change that cannot be queued is logged and lost.
class THandleMonitorEventsThread : public TThread {
 public:
  explicit THandleMonitorEventsThread(TFolderMonitorThread& source);
  ~THandleMonitorEventsThread() override;

  // Appends one read (any thread).
  void Push(std::vector<TDirectoryChange> Buf);
  // Makes the handler end; what it has not written yet is dropped.
  void Stop();

 protected:
  void Execute() override;

 private:
  // Idle until a read comes; false when the handler must end.
  bool WaitForBuffers();
  bool HasBuffers();
  void HandleBuffer(TSyncFolder& watched, TSyncFolder& queueFolder, int& n, bool& inTransaction);
  // Queues the change's row, in the batch's transaction (begun here for its
  // first row), unless the change is one to pass over.
  void HandleChange(TSyncFolder& watched, const TDirectoryChange& change, bool& rootChanged,
                    bool& inTransaction);
  // The action table: false when the change makes no row.
  bool Apply(TSyncFolder& watched, TSyncQueueTask& task, IFolderMonitorHost& host,
             bool& rootChanged);

  TFolderMonitorThread& sourceThread;
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::vector<TDirectoryChange>> Bufs;
};

// The folder monitor of one sync folder: watches the folder's whole local
// tree (TDirectoryChanges) and hands every read of changes to its handler.
// Made stopped; Start starts both threads, Stop makes them end (the folder
// is no longer touched after it), and the last reference frees the monitor.
// A queue overflow starts a local analysis of the folder; a watch that
// fails (unreadable root, read error, watch limit) shows the folder in error
// and is opened again after a growing pause (1 s doubling up to 1 minute);
// once it watches again it starts a local analysis too, since what changed
// while nothing watched raised no event. A root that is gone goes to the
// folder's missing-root handling.
class TFolderMonitorThread : public TThread, public IFolderMonitor {
 public:
  explicit TFolderMonitorThread(TSyncFolder* FSFolder);
  ~TFolderMonitorThread() override;

  void Stop() override;
  void Start() override;

  // The watched folder by a counted reference, empty once stopped.
  TSyncFolderRef Folder();
  // True while the tree is watched.
  bool Watching();

  static constexpr std::chrono::milliseconds kFirstRetry{1000};
  static constexpr std::chrono::milliseconds kLastRetry{60000};

 protected:
  void Execute() override;

 private:
  enum class TWatchEnd { weEnded, weFailed };
  TWatchEnd ASyncMonitor();
  void Watch(TDirectoryChanges& watch);
  // The folder while it may be watched; raises a silent exception otherwise.
  TSyncFolderRef CheckFolder();
  void Failed(const std::string& text);
  // An abortable pause on the program's clock; false once stopped.
  bool Pause(std::chrono::milliseconds d);
  bool Stopped();

  // Its first attempt to watch is over (watching, failed or ended): the
  // folder's analyses waiting for it go on. Once; later calls do nothing.
  void FirstAttemptOver();

  std::unique_ptr<THandleMonitorEventsThread> HandleMonitorEvents;
  std::mutex FLock;
  TSyncFolder* PSFolder;
  const TSyncFolder* const FFirstWatchOf;  // the folder while the first attempt runs
  std::atomic<bool> FFirstAttemptOver{false};
  TDirectoryChanges* FWatch = nullptr;  // while a watch is open, for Stop's wake
  bool FShowsError = false;
  // An attempt failed since the last watch: changes may have gone unseen.
  bool FWatchWasDown = false;
};

// Waits (real time, at most `bound`) until each monitor made for `folder`
// has made its first attempt to watch it (it watches, failed or ended); true
// at once when none is making one, false when the bound passed. An analysis
// reads the local tree only after it, so that a change it does not see is
// reported by the watch: a tree read before the watch exists misses what
// changes between the read and the watch, until the next start.
bool WaitForFirstWatch(const TSyncFolder& folder, std::chrono::milliseconds bound);

// Makes CreateFolderMonitorInstance build this monitor.
void RegisterFolderMonitor(TInterfaceController& controller);

}  // namespace vexil
