#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/Globals.h"
#include "foundation/MyList.h"
#include "model/SyncController.h"
#include "platform/Thread.h"

namespace vexil {

class TDownloadTask;
class TSyncProcess;

// A copy of the running transfers of `list` (the lock name "UActive" or
// "DActive"), made under the list's read lock: for each live task that has
// neither failed nor been deleted, a new task with its id, kind, status,
// loaded size, measuring window (TimeNow, SizeNow) and the time spent
// loading up to `now`, TimeStart being `now`. The live tasks are only read:
// their own threads keep Elapsed and TimeStart (see AddElapsedSince). The
// copy is the caller's. Stops with the silent stop exception before each
// task when the application stops; any failure drops the copy, is logged as
// "TGetSpeedStatusesThread.GetCopy" and answers nil.
std::unique_ptr<TMyOwnedList<TDownloadTask>> GetCopy(TActiveList& list, const char* lockName,
                                                     TDateTime now);

// What a speed pass shows for one direction: the suffix of its line
// (" (12.5 KB/sec, 0:01:05 left)", "error" when the transfers could not be
// read, empty without an estimate) and the milliseconds left (0 without).
struct TSpeedStatus {
  std::string speedText;
  std::int64_t leftTime = 0;
};

// One speed pass of a direction over its running transfers (the sync
// transfer process's current and average speeds are read and written, each
// loading transfer's time spent is saved). Uploads are capped by the user's
// upload limit and take their current speed as the first average.
TSpeedStatus MeasureUploads(TActiveTasks& tasks, TSyncProcess& process, TDateTime now);
TSpeedStatus MeasureDownloads(TActiveTasks& tasks, TSyncProcess& process, TDateTime now);

// One speed pass over the sync transfers, made per refresh and freed at its
// end (FreeOnTerminate); its on-terminate handler reads the results on the
// main thread. At most one runs at a time: the starter asks the thread
// counter first. Failures are logged as " TGetSpeedStatusesThread.Execute";
// nothing is measured while the application stops or nobody is signed in.
class TGetSpeedStatusesThread : public TThread {
 public:
  TGetSpeedStatusesThread();

  std::string uploadSpeedText, downloadSpeedText;
  std::int64_t uploadLeftTime = 0, downloadLeftTime = 0;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_{&TThreadCount::GetSpeedStatuses};
};

}  // namespace vexil
