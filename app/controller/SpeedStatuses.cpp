/*
 * Works out the speed and the time left for the running uploads and downloads, as shown in the
 * status texts. The thread takes one moment for both directions and calls Measure through
 * MeasureUploads and MeasureDownloads. Measure has GetCopy snapshot the active list under its read
 * lock, then does its sums on the copies, so transfers are not held up meanwhile. The current
 * speed, and for uploads sometimes the average, is written back to the shared TSyncProcess. The
 * thread's results stay in its own fields.
 */
#include "app/controller/SpeedStatuses.h"

#include <atomic>
#include <cmath>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/TransferRow.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/SyncProcess.h"

namespace vexil {
namespace {

using S = TDownloadTaskStatus;
using TTaskCopy = TMyOwnedList<TDownloadTask>;

// A field the task's own threads change while it is read here.
template <class T>
T Load(T& field) {
  // Makes this one read atomic without changing the field's type; writers must access the field
  // atomically too. Two fields loaded in turn may still come from different moments.
  return std::atomic_ref<T>(field).load();
}

TDownloadTask* CopyOf(TDownloadTask& source, TDateTime now) {
  auto* copy = new TDownloadTask;
  copy->id = source.id;
  copy->isFile = source.isFile;
  copy->Status = source.Status.load();
  copy->LoadSize = source.LoadSize.load();
  copy->Elapsed = source.ElapsedUntil(now);
  // Elapsed was just taken up to now, so the copy's start moves to now as well and the same
  // stretch is not counted twice.
  copy->TimeStart = now;
  copy->TimeNow = Load(source.TimeNow);
  copy->SizeNow = Load(source.SizeNow);
  return copy;
}

// A TDateTime counts days, and a day has 86400000 ms: a difference of 0.5 gives 43200000. Negative
// when `to` is the earlier one.
std::int64_t MsBetween(TDateTime from, TDateTime to) {
  return std::llround((to - from) * 86400000.0);
}

// KB per second over the transfer's current measuring window, to one
// decimal; 0 before any time passed in it.
double SpeedOf(const TDownloadTask& task, TDateTime now) {
  // A clock set back gives a negative span, which ends as 0 like an empty one. Example: 100000
  // bytes in 3000 ms are 97.66 KB in 3 s, or 32.55, rounded to 32.6.
  const std::int64_t ms = MsBetween(task.TimeNow, now);
  if (task.Elapsed == 0 || ms <= 0) return 0;
  return std::round(static_cast<double>(task.SizeNow) / 1024.0 / (ms / 1000.0) * 10.0) / 10.0;
}

// What differs between the two directions.
struct TDirection {
  // Pointers to members, so that one Measure serves both directions; each table below must name
  // members of a single direction throughout.
  TActiveList TActiveTasks::*list;
  const char* lockName;
  std::atomic<int> TActiveTasks::*count;
  std::atomic<std::int64_t> TActiveTasks::*summSize;
  std::atomic<double> TSyncProcess::*curSpeed;
  std::atomic<double> TSyncProcess::*avgSpeed;
  bool upload;
  int msPerFile;  // the time left adds count x msPerFile / filesPerUnit
  int filesPerUnit;
};

// Each upload still counted adds 600 / 30 = 20 ms to the time left.
constexpr TDirection kUploads{&TActiveTasks::UActive,
                              "UActive",
                              &TActiveTasks::UCount,
                              &TActiveTasks::USummSize,
                              &TSyncProcess::UCurSpeed,
                              &TSyncProcess::UAvgSpeed,
                              true,
                              600,
                              30};
// Each download adds 300 / 48 = 6.25 ms; ten add 62.5, which Round turns into 62.
constexpr TDirection kDownloads{&TActiveTasks::DActive,
                                "DActive",
                                &TActiveTasks::DCount,
                                &TActiveTasks::DSummSize,
                                &TSyncProcess::DCurSpeed,
                                &TSyncProcess::DAvgSpeed,
                                false,
                                300,
                                48};

// The sum of the uploads never shows more than the user's limit.
double CappedUploadSum(double sum) {
  const TUploadOptions& upload = UserOptions().Upload;
  // The sum is in KB and the limit in bytes per second: with a limit of 102400, a sum of 130 is
  // 133120 bytes and is cut to 100.
  if (upload.ToLimitSpeed && sum * 1024 > upload.MaxSpeed) return upload.MaxSpeed / 1024;
  return sum;
}

std::int64_t Round(double value) {
  // Halves go to the even neighbour under the default rounding mode.
  return static_cast<std::int64_t>(std::nearbyint(value));
}

TSpeedStatus Measure(const TDirection& d, TActiveTasks& tasks, TSyncProcess& process,
                     TDateTime now) {
  const int count = (tasks.*d.count).load();
  std::int64_t remaining = (tasks.*d.summSize).load();
  const std::unique_ptr<TTaskCopy> copy = GetCopy(tasks.*d.list, d.lockName, now);
  // A failed copy shows as "error"; a direction with nothing worth showing returns an empty status
  // further down.
  if (!copy) return {"error", 0};
  double sum = 0;
  for (TDownloadTask* task : copy->List()) {
    // Taken off before the status test, so what tasks in other states have already loaded does not
    // count as remaining either.
    remaining -= task->LoadSize;
    if (task->Status != S::dtsLoading) continue;
    // GetCopy has released the list's lock by now, so saving does not block the list.
    Save(*task, TProcessType::ptSync, {TDownloadTaskParam::dtpElapsed});
    task->Speed = SpeedOf(*task, now);
    sum += task->Speed;
  }
  if (d.upload) sum = CappedUploadSum(sum);
  std::atomic<double>& current = process.*d.curSpeed;
  std::atomic<double>& average = process.*d.avgSpeed;
  current = sum;
  // Until the average timer has measured, the first speed stands for it.
  if (d.upload && average <= 0 && sum > 0) average = sum;
  // The test on the average also guards the division below. A speed of exactly 0.1 is shown for
  // downloads but not for uploads.
  const bool shown = d.upload ? average > 0 && current > 0.1 : average > 0 && sum >= 0.1;
  if (!shown) return {};
  TSpeedStatus status;
  // Bytes times 1000 over bytes per second gives milliseconds: 10485760 bytes at an average of 512
  // KB/s take 20000, and ten counted uploads make it 20200.
  status.leftTime = Round(static_cast<double>(remaining) * 1000 / (average * 1024)) +
                    Round(static_cast<double>(count) * d.msPerFile / d.filesPerUnit);
  status.speedText = " (" + TMyProc::FloatToStr2(current.load()) + " " +
                     TranslatedText("SyncTranslation", "kbsec") + ", " +
                     TMyProc::MilliSecondsToText(status.leftTime) + " left)";
  return status;
}

}  // namespace

// Returns copies owned by the list, without failed and deleted tasks. An exception gives nil,
// never a partial list, and the copies made so far are freed.
std::unique_ptr<TTaskCopy> GetCopy(TActiveList& list, const char* lockName, TDateTime now) {
  try {
    auto copy = std::make_unique<TTaskCopy>();
    const TListLock<TActiveList> reading(list, TLockType::ltLockForRead, lockName);
    for (TSharedObject* entry : list.List()) {
      CheckExit(true, true);
      auto* task = dynamic_cast<TDownloadTask*>(entry);
      if (task == nullptr) throw Exception("Invalid class typecast");
      const S status = task->Status.load();
      if (status == S::dtsError || status == S::dtsDeleted) continue;
      copy->Add(CopyOf(*task, now));
    }
    return copy;
  } catch (...) {
    LogCurrentException("TGetSpeedStatusesThread.GetCopy");
    return nullptr;
  }
}

TSpeedStatus MeasureUploads(TActiveTasks& tasks, TSyncProcess& process, TDateTime now) {
  return Measure(kUploads, tasks, process, now);
}

TSpeedStatus MeasureDownloads(TActiveTasks& tasks, TSyncProcess& process, TDateTime now) {
  return Measure(kDownloads, tasks, process, now);
}

// The thread frees itself when it ends, so its results must be read in the terminate handler and
// not through a kept pointer.
TGetSpeedStatusesThread::TGetSpeedStatusesThread() {
  SetFreeOnTerminate(true);
}

void TGetSpeedStatusesThread::Execute() {
  try {
    if (CheckExit(false, true)) return;
    TSync& sync = Sync();
    // The local reference keeps the process object alive through both measurements, even if the
    // sync controller lets go of it meanwhile.
    const std::shared_ptr<TSyncProcess> process = sync.Process;
    if (!process) return;
    const TDateTime now = Now();
    if (sync.ActiveTasks.UCount > 0) {
      const TSpeedStatus uploads = MeasureUploads(sync.ActiveTasks, *process, now);
      uploadSpeedText = uploads.speedText;
      uploadLeftTime = uploads.leftTime;
    }
    if (sync.ActiveTasks.DCount > 0) {
      const TSpeedStatus downloads = MeasureDownloads(sync.ActiveTasks, *process, now);
      downloadSpeedText = downloads.speedText;
      downloadLeftTime = downloads.leftTime;
    }
  } catch (...) {
    LogCurrentException(" TGetSpeedStatusesThread.Execute");
  }
}

}  // namespace vexil
