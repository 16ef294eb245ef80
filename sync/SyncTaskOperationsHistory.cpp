// What an item's actions leave behind: the record in the sync history and
// the report to the server that a file finished synchronizing.
#include "sync/SyncTaskOperationsHistory.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/UserOptions.h"
#include "model/SyncQueueRow.h"
#include "platform/Clock.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncHistory.h"

namespace vexil {
namespace {

using A = TSyncHistoryTaskAction;

// How long a failed report waits before it is tried again, as the server
// operations wait between their attempts.
constexpr auto kRetryWait = std::chrono::seconds(10);

// The history's name of the computer that made the change: this one for
// none, the web account for "other", else the name without the identifier
// that follows "||".
std::string HistoryComputerName(const std::string& computerName) {
  if (computerName.empty()) return UserOptions().ComputerName();
  if (computerName == "other") return "Web account";
  return computerName.substr(0, computerName.find("||"));
}

bool FinishesNow(A action) {
  return action == A::shtaAdded || action == A::shtaDeleted || action == A::shtaRenamedOld ||
         action == A::shtaMoved || action == A::shtaUpdated || action == A::shtaCopied;
}

// The actions whose record keeps the old name or path.
bool KeepsOptional(A action) {
  return action == A::shtaRenamedOld || action == A::shtaMoved || action == A::shtaUpdated ||
         action == A::shtaCopied;
}

bool Analyzing(const TSyncTask& item) {
  const TSyncFolderRef folder = item.GetSFolder();
  return folder.get() != nullptr && folder.get()->Status() == TSyncFolderStatus::sfsAnalyzing;
}

// Stopping, or nobody signed in: reports wait.
bool ReportsWait() {
  return CheckExit(false, true);
}

}  // namespace

void AddAsSHTask(const TSyncTask& item, TSyncHistoryTaskAction shtAction, TSyncQueueSource Source,
                 const std::string& optionalStr, const std::string& computerName) {
  try {
    CheckExit(true, true);
    if (item.stopType != TSyncStopType::sstNone) return;
    if (item.NewOnLocal() && shtAction != A::shtaAdded) return;
    TOwnedRef<TSyncHistoryTask> entry(new TSyncHistoryTask);
    entry->id = item.id;
    entry->name = item.name;
    entry->isFile = item.isFile;
    entry->directory = item.directory;
    entry->Action = shtAction;
    entry->Source = Source;
    entry->computerName = HistoryComputerName(computerName);
    if (item.isFile) {
      entry->url = item.directLink.empty() ? item.downloadLink : item.directLink;
      entry->size = item.size;
    }
    if (FinishesNow(shtAction)) entry->TimeFinish = Now();
    if (KeepsOptional(shtAction)) entry->optionalStr = optionalStr;
    RecordSyncHistory(std::move(entry));
    if (shtAction == A::shtaUploaded || shtAction == A::shtaDownloaded) return;
    if (!item.NewOnLocal() && !Analyzing(item)) StartSyncFinished(item);
  } catch (const TEmptyException&) {
  } catch (...) {
    LogCurrentException("TSyncTask.AddAsSHTask");
  }
}

void StartSyncFinished(const TSyncTask& item) {
  if (!item.isFile || !item.HasRealId()) return;
  try {
    TSync& sync = Sync();
    const std::shared_ptr<TSyncFinishedSlot> slot = sync.SyncFinishedThrd;
    const std::lock_guard guard(slot->lock);
    if (!slot->exists) {
      // The thread waits for the slot's lock, so it is still there when listed.
      auto thread = std::make_unique<TSyncFinishedThread>(slot);
      thread->Start();
      sync.ActiveThreads.Add(thread.release());
      slot->exists = true;
    }
    slot->FileIDList.push_back(item.id);
    slot->reported.notify_all();
  } catch (...) {
    LogCurrentException("TSyncTask.StartSyncFinished");
  }
}

TSyncFinishedThread::TSyncFinishedThread(std::shared_ptr<TSyncFinishedSlot> slot)
    : slot_(std::move(slot)) {
  SetFreeOnTerminate(true);
}

void TSyncFinishedThread::Execute() {
  try {
    std::int64_t id = 0;
    while (NextReport(id)) {
      if (Report(id)) {
        Done(id);
      } else if (!WaitBeforeRetry()) {
        break;
      }
    }
  } catch (...) {
    LogCurrentException("TSyncFinishedThread.Execute");
  }
  Leave();
}

bool TSyncFinishedThread::NextReport(std::int64_t& id) {
  std::unique_lock guard(slot_->lock);
  while (slot_->FileIDList.empty() || ReportsWait()) {
    if (Terminated() || CheckExit(false)) {
      // Left under the lock: a report from now on makes a new thread.
      slot_->exists = false;
      left_ = true;
      return false;
    }
    // The stop flags are polled: nothing signals them.
    slot_->reported.wait_for(guard, std::chrono::milliseconds(100));
  }
  id = slot_->FileIDList.front();
  return true;
}

bool TSyncFinishedThread::Report(std::int64_t id) {
  if (const std::shared_ptr<TMyWeb> web = Sync().FinishMyWeb) return web->syncFinished(id);
  return AcquireMyWeb()->syncFinished(id);
}

void TSyncFinishedThread::Done(std::int64_t id) {
  const std::lock_guard guard(slot_->lock);
  if (!slot_->FileIDList.empty() && slot_->FileIDList.front() == id) {
    slot_->FileIDList.pop_front();
  }
}

bool TSyncFinishedThread::WaitBeforeRetry() {
  const auto until = Clock().SteadyNow() + kRetryWait;
  while (Clock().SteadyNow() < until) {
    if (Terminated()) return false;
    TMyProc::MySleep(100, 50);
  }
  return true;
}

// Whatever ended the thread, the next report makes a new one.
void TSyncFinishedThread::Leave() {
  if (left_) return;
  const std::lock_guard guard(slot_->lock);
  slot_->exists = false;
  left_ = true;
}

}  // namespace vexil
