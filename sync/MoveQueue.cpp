/*
 * Carries the queued moves of synced items to the server, grouped by target folder. MoveFile and
 * MoveFiles put rows into the queue; StartMoving wakes the worker and waits until it is idle with
 * nothing left. The worker's ProcessList takes one group at a time under the manager's lock, sends
 * it without the lock, forgets its rows and, after a failure, stops its items. The manager owns
 * the worker, which refers back to it, so the worker has to go first.
 */
#include "sync/MoveQueue.h"

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncTaskStops.h"

namespace vexil {
namespace {

// Milliseconds between two looks of StartMoving at the worker's state.
constexpr int kIdleCheckMs = 10;

std::string Joined(const std::vector<std::int64_t>& AIDs) {
  std::string text;
  for (const std::int64_t id : AIDs) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

// The ids from `offset` on, at most `count` of them.
std::vector<std::int64_t> Chunk(const std::vector<std::int64_t>& AIDs, std::size_t offset,
                                std::size_t count) {
  // Send runs one offset over both lists, so the shorter one is asked for chunks past its end.
  if (offset >= AIDs.size()) return {};
  const auto first = AIDs.begin() + static_cast<std::ptrdiff_t>(offset);
  return {first, first + static_cast<std::ptrdiff_t>(std::min(count, AIDs.size() - offset))};
}

}  // namespace

TMoveQueueThread::TMoveQueueThread(TMoveQueueMan& AParent) : TCommonFileQueueThread(AParent, true) {
  CatchAndLog("MoveQueueThread.Create", false, [&] {
    LoadRows(true);
    return true;
  });
  // Rows loaded above count as work at once, before the manager launches the thread.
  InProgress = Count() > 0;
}

TMoveQueueThread::~TMoveQueueThread() {
  // Stopped here because the thread uses InProgress and the overrides of this class, which are
  // gone once this destructor is through.
  Stop();
}

void TMoveQueueThread::ProcessList() {
  while (!Ending() && Count() > 0) {
    const std::vector<TFileID> group = [&] {
      // The lock covers the taking alone; held during the server calls it would keep other threads
      // from queuing.
      const std::lock_guard guard(Parent.CS);
      return TakeRun([](const TFileID& previous, const TFileID& next) {
        // Queue order is kept: targets 7, 7, 9, 7 make three groups, not two.
        return next.ParentDirID == previous.ParentDirID;
      });
    }();
    if (group.empty()) return;
    std::vector<std::int64_t> files, dirs;
    for (const TFileID& entry : group) (entry.IsFile ? files : dirs).push_back(entry.FileID);
    const std::int64_t target = group.front().ParentDirID;
    const bool moved = Send(files, dirs, target);
    // An exception that leaves Send skips this, so the rows of an interrupted group are not
    // forgotten.
    Parent.Forget(files, true, target);
    Parent.Forget(dirs, false, target);
    if (moved) continue;
    StopItems(files, true, TranslatedText("Errors", "moveFile"));
    StopItems(dirs, false, TranslatedText("Errors", "moveFolder"));
  }
}

bool TMoveQueueThread::Send(const std::vector<std::int64_t>& AFiles,
                            const std::vector<std::int64_t>& ADirs, std::int64_t ATarget) {
  bool moved = true;
  try {
    // With 120 files and 30 folders the calls carry 50 and 30, 50 and 0, then 20 and 0; at offset
    // 150 both chunks are empty and the loop ends.
    for (std::size_t offset = 0;; offset += kChunk) {
      const std::vector<std::int64_t> files = Chunk(AFiles, offset, kChunk);
      const std::vector<std::int64_t> dirs = Chunk(ADirs, offset, kChunk);
      if (files.empty() && dirs.empty()) break;
      const IMyWeb web = AcquireMyWeb();
      if (!web) throw TMyException("No server object");
      // A reply text marks the group as failed, yet the later chunks are still sent; an exception
      // ends them.
      if (!web->pasteFilesDirs(ATarget, false, files, dirs).empty()) moved = false;
    }
  } catch (const TEmptyException&) {
    // Passed on, since the handler below would turn it into a failed move and have the items
    // stopped.
    throw;
  } catch (...) {
    LogCurrentException("TMoveQueueThread.Execute");
    moved = false;
  }
  return moved;
}

void TMoveQueueThread::StopItems(const std::vector<std::int64_t>& AIDs, bool AIsFile,
                                 const std::string& AText) {
  for (const std::int64_t id : AIDs) {
    const TOwnedRef<TSyncTask> item = GlobalDB()->GetSTaskById(0, id, AIsFile);
    // An item that is no longer in the database has nothing to stop.
    if (item) SetDoNotSync(*item, AText);
  }
}

TMoveQueueMan::TMoveQueueMan() : TCommonFileQueueMan(TTableList::tlMoveQueue) {
  MoveQueueThread = std::make_unique<TMoveQueueThread>(*this);
  MoveQueueThread->Launch();
}

TMoveQueueMan::~TMoveQueueMan() {
  MoveQueueThread.reset();
}

std::string TMoveQueueMan::MoveFile(std::int64_t AFileID, bool AIsFile, std::int64_t AParentDirID) {
  if (Queue(MoveQueueThread.get(), AFileID, AIsFile, AParentDirID, false)) return {};
  return Format("TMoveQueueMan.MoveFile: an error with a %s (ID=", {AIsFile ? "file" : "dir"}) +
         std::to_string(AFileID) + ") and/or a target dir (ID=" + std::to_string(AParentDirID) +
         ")";
}

std::string TMoveQueueMan::MoveFiles(const std::vector<std::int64_t>& AFilesID,
                                     const std::vector<std::int64_t>& ADirsID,
                                     std::int64_t AParentDirID) {
  // Starts with the bracket that closes the id list: folders 4 and 5 failing for target 9 read
  // "dirs (IDs=4, 5) and/or a target dir (ID=9)".
  const std::string target = ") and/or a target dir (ID=" + std::to_string(AParentDirID) + ")";
  std::string result;
  const auto report = [&](const std::vector<std::int64_t>& failed, const char* kind) {
    if (failed.empty()) return;
    if (!result.empty()) result += "\r\n";
    result += std::string("TMoveQueueMan.MoveFiles: an error with ") + kind +
              " (IDs=" + Joined(failed) + target;
  };
  report(QueueAll(ADirsID, false, AParentDirID), "dirs");
  report(QueueAll(AFilesID, true, AParentDirID), "files");
  return result;
}

std::vector<std::int64_t> TMoveQueueMan::QueueAll(const std::vector<std::int64_t>& AIDs,
                                                  bool AIsFile, std::int64_t AParentDirID) {
  std::vector<std::int64_t> failed;
  for (const std::int64_t id : AIDs) {
    // A failing id does not hold back the ones after it.
    if (!Queue(MoveQueueThread.get(), id, AIsFile, AParentDirID, false)) failed.push_back(id);
  }
  return failed;
}

void TMoveQueueMan::StartMoving() {
  TMoveQueueThread* worker = MoveQueueThread.get();
  if (worker == nullptr) return;
  // Set before the wake-up: set afterwards, it could overwrite the false of a worker already idle
  // again, and the loop below would wait without end.
  worker->InProgress = true;
  worker->Resume();
  // The caller is the sync queue's thread, never the main thread. A worker
  // still on its way to idle from an earlier pass may clear InProgress after
  // the request: it is woken again until the queued moves are taken.
  while (!worker->Finished() && (worker->InProgress.load() || worker->Count() > 0)) {
    if (!worker->InProgress.load()) worker->Resume();
    TMyProc::MySleep(kIdleCheckMs, kIdleCheckMs);
  }
}

}  // namespace vexil
