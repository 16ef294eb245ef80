/*
 * Walks the synced items one at a time, compares the file on disk with the recorded MD5 and
 * reports a difference as a local change. TryStart claims running_, and the destructor gives it
 * back. Execute loads the stored position, then alternates pauses, stop checks, one comparison and
 * the step to the next item. A stop travels as an exception out of whichever step notices it, so
 * the inner handlers pass TEmptyException on instead of logging it.
 */
#include "sync/CheckMD5.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "database/DB.h"
#include "foundation/AppRegistry.h"
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcThreads.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/System.h"
#include "serverapi/AccountServices.h"
#include "sync/SyncQueueHost.h"
#include "transfer/MD5.h"

namespace vexil {
namespace {

constexpr int kIdleNiceness = 19;
constexpr int kItemPauseMs = 500;
constexpr int kBusyPauseMs = 5000;
constexpr int kSliceMs = 50;
constexpr std::int64_t kPassComplete = -1;

// The start, each changed file and the end: a usage event and a local log
// line (never sent to the server). The event carries no path.
void Report(const std::string& what, const std::string& detail = "") {
  CallService(AccountServices().SendUsageEvent, "CheckMD5Thread: " + what);
  Log().AddText("CheckMD5Thread: " + what + detail, "<no>", false);
}

bool TransfersOrAnalysesRun() {
  return gThreadCount.UploadFile.load() > 0 || gThreadCount.DownloadFile.load() > 0 ||
         gThreadCount.AnalyzeSFolder.load() > 0;
}

// The stores keep MD5s in lower case and look them up by exact text.
std::string LowerHex(std::string hex) {
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return hex;
}

std::shared_ptr<IRegistry> PositionStore() {
  std::shared_ptr<IRegistry> registry = Desktop().Registry;
  if (!registry) throw TMyException("No registry");
  return registry;
}

}  // namespace

bool TCheckMD5Thread::TryStart() {
  // The exchange sets the flag and reads its old value in one step, so of two simultaneous callers
  // just one goes on.
  if (running_.exchange(true)) return false;
  try {
    auto* thread = new TCheckMD5Thread();
    // Listed before Start: once started, the thread may finish and free itself, after which the
    // pointer must not be used.
    Sync().ActiveThreads.Add(thread);
    thread->Start();
    return true;
  } catch (...) {
    running_.store(false);
    LogCurrentException("TCheckMD5Thread.Create");
    return false;
  }
}

TCheckMD5Thread::TCheckMD5Thread() {
  SetFreeOnTerminate(true);
}

TCheckMD5Thread::~TCheckMD5Thread() {
  // The item is released before the flag, so a new pass cannot begin while this one still holds a
  // row.
  FCurSTask.reset();
  running_.store(false);
}

void TCheckMD5Thread::Execute() {
  try {
    LowerCurrentThreadPriority(kIdleNiceness);
    if (Desktop().Params.afterInstall) {
      // A fresh installation or update has nothing to re-check.
      PositionStore()->SetMD5CheckId(kPassComplete);
      return;
    }
    if (!LoadFirstSTask()) return;
    Report("Start");
    // The loop makes one extra turn at the end. With items 5 and 9, the step after 9 stores -1 and
    // still returns true; the next turn finds no item, checks nothing, and NextSTask then returns
    // false.
    do {
      Wait(kItemPauseMs);
      WaitWhileBusy();
      CheckEnd();
      CheckSTaskMD5();
      CheckEnd();
    } while (NextSTask());
    Report("Finish");
  } catch (const TEmptyException&) {
  } catch (...) {
    LogCurrentException("TCheckMD5Thread.Execute");
  }
}

bool TCheckMD5Thread::LoadFirstSTask() {
  try {
    const std::int64_t position = PositionStore()->GetMD5CheckId();
    if (position == kPassComplete) return false;
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    if (position > 0) FCurSTask = db->GetSTaskByID(position);
    // Reached at position 0 or when the stored item has been removed meanwhile: if row 7 is gone,
    // the walk goes on with the next id above 7.
    if (!FCurSTask) FCurSTask = db->GetSTaskNextID(std::max<std::int64_t>(position, 0));
    return static_cast<bool>(FCurSTask);
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TCheckMD5Thread.LoadFirstSTask");
    return false;
  }
}

void TCheckMD5Thread::CheckSTaskMD5() {
  const TSyncTask* item = FCurSTask.get();
  // Folders, items without a recorded MD5 and items not in the synced state have nothing to
  // compare with.
  if (item == nullptr || !item->isFile || item->md5.empty() ||
      item->Status != TSyncTaskStatus::stsSynced) {
    return;
  }
  const std::string path = TMyProc::ToPath(item->directory, item->name);
  try {
    const std::string md5 = MD5DigestToHex(MD5OfFile(path));
    if (SameText(md5, item->md5)) return;
    Report("Update file", " \"" + path + "\"");
    // The disk holds the user's edit: it goes up (or becomes a conflict),
    // never the server copy down over it.
    LocalChangeActions()->OnUpdateLocalSTask(*FCurSTask, LowerHex(md5), 0, -1);
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TCheckMD5Thread.CheckSTaskMD5", path);
  }
}

bool TCheckMD5Thread::NextSTask() {
  if (!FCurSTask) return false;
  const std::int64_t id = FCurSTask->id;
  FCurSTask.reset();
  FCurSTask = GlobalDB()->GetSTaskNextID(id);
  // Stored after the current item is done, so a pass stopped halfway through a file checks that
  // file again next time rather than skipping it.
  PositionStore()->SetMD5CheckId(FCurSTask ? FCurSTask->id : kPassComplete);
  return true;
}

void TCheckMD5Thread::Wait(int ms) {
  // A wait of 120 ms would sleep 50, 50 and 20 ms, with a stop check before each slice and one
  // after the last.
  for (int left = ms; left > 0; left -= kSliceMs) {
    CheckEnd();
    TMyProc::MySleep(std::min(left, kSliceMs), kSliceMs);
  }
  CheckEnd();
}

// The counters are read again after each 5 s wait, while a stop is still noticed between the 50 ms
// slices.
void TCheckMD5Thread::WaitWhileBusy() {
  while (TransfersOrAnalysesRun()) Wait(kBusyPauseMs);
}

void TCheckMD5Thread::CheckEnd() {
  if (Terminated()) throw TExitException();
  CheckExit(true, true);
}

}  // namespace vexil
