#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "serverapi/MyWeb.h"
#include "sync/FileQueue.h"

namespace vexil {

class TDeleteQueueMan;

// One delete worker (files or folders): sends the queued ids to the server
// in batches of up to 50 (deleteFiles / deleteFolders); a single id, or the
// ids of a batch that failed, go one by one (deleteFile / deleteFolder). An
// id's row goes once the server deleted the item, once it answered that the
// item no longer exists, or once it refused with "Permission denied": that
// item is fetched and made a synced item again (AddAsSTask), so it
// is downloaded again. Any other failure keeps the row; the id is tried
// again with the next round of requests, and after a restart. Keeps one
// server object for its life. Runs on its own thread.
class TDeleteQueueThread : public TCommonFileQueueThread {
 public:
  static constexpr std::size_t kBatch = 50;

  TDeleteQueueThread(TDeleteQueueMan& AParent, bool AIsFiles);
  ~TDeleteQueueThread() override;

 protected:
  void ProcessList() override;
  const char* Context() const override { return "TDeleteQueueThread.Execute"; }

 private:
  // True when the server deleted all of them in one call.
  bool DeleteBatch(const std::vector<std::int64_t>& AIDs);
  // True when the id's row is done with.
  bool DeleteOne(std::int64_t AID);
  bool IsGone(std::int64_t AID);
  void Restore(std::int64_t AID);
  TMyWeb& Web();

  IMyWeb FMyWeb;
  // Ids whose deletion failed: tried again when new requests arrive.
  std::vector<TFileID> FRetry;
};

// The delete queue: one worker for files, one for folders, each made with
// the rows an earlier run left. Made by the sync controller's accessor.
class TDeleteQueueMan : public TCommonFileQueueMan {
 public:
  TDeleteQueueMan();
  ~TDeleteQueueMan() override;

  // Queues the server deletion of an item and wakes its worker; false
  // without that worker.
  bool DeleteFile(std::int64_t AFileID, bool AIsFile);

  std::unique_ptr<TDeleteQueueThread> FilesQueueThread, DirsQueueThread;
};

}  // namespace vexil
