#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sync/FileQueue.h"

namespace vexil {

class TMoveQueueMan;

// The move worker: takes the leading run of entries that share one target
// folder as a group and moves it on the server (pasteFilesDirs) in calls of
// up to 50 files and 50 folders. Any reply text, or a failure (which also
// ends the group's calls), stops every item of the group ("Unable to move
// file" / "Unable to move folder"); the group's rows go in any case.
// InProgress is true from the start of its work until it goes idle. Runs
// on its own thread.
class TMoveQueueThread : public TCommonFileQueueThread {
 public:
  static constexpr std::size_t kChunk = 50;

  explicit TMoveQueueThread(TMoveQueueMan& AParent);
  ~TMoveQueueThread() override;

  std::atomic<bool> InProgress{false};

 protected:
  void ProcessList() override;
  const char* Context() const override { return "TMoveQueueThread.Execute"; }
  void Suspending() override { InProgress = false; }
  void Resumed() override { InProgress = true; }
  void Finishing() override { InProgress = false; }

 private:
  // True when every call of the group was answered without a text.
  bool Send(const std::vector<std::int64_t>& AFiles, const std::vector<std::int64_t>& ADirs,
            std::int64_t ATarget);
  static void StopItems(const std::vector<std::int64_t>& AIDs, bool AIsFile,
                        const std::string& AText);
};

// The move queue: rows queued by MoveFile / MoveFiles wait until the sync
// queue's pass asks for them (StartMoving), or until the next run's start.
// Made by the sync controller's accessor; any thread queues.
class TMoveQueueMan : public TCommonFileQueueMan {
 public:
  TMoveQueueMan();
  ~TMoveQueueMan() override;

  // Queues one item's move into AParentDirID; empty on success, else the
  // error text naming the item and the target.
  std::string MoveFile(std::int64_t AFileID, bool AIsFile, std::int64_t AParentDirID);
  // Queues the folders, then the files; empty when all were queued, else
  // the texts of the kinds that failed (folders first, CR LF between).
  std::string MoveFiles(const std::vector<std::int64_t>& AFilesID,
                        const std::vector<std::int64_t>& ADirsID, std::int64_t AParentDirID);
  // Starts the worker and returns once it is idle, so that what was queued
  // is on the server. TExitException when the program stops meanwhile.
  void StartMoving();

  std::unique_ptr<TMoveQueueThread> MoveQueueThread;

 private:
  // The ids of AIDs that could not be queued.
  std::vector<std::int64_t> QueueAll(const std::vector<std::int64_t>& AIDs, bool AIsFile,
                                     std::int64_t AParentDirID);
};

}  // namespace vexil
