/*
 * Runs one file's download, from the start of its thread to the finished file at its target path.
 * Start counts the job and launches the thread. Run then settles the address and size, checks
 * limits, folders and free space, and has segment threads fetch the missing ranges. RenameTempFile
 * joins the range files, checks the result and moves it into place. The task row is shared with
 * the segment threads and carries status, sizes and the number of busy segments. A TEmptyException
 * ends a run quietly, while other exceptions go to HandleError.
 */
#include "transfer/DownloadFile.h"
#include "transfer/TransferThreads.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "foundation/CaseFold.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcTexts.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcNames.h"
#include "model/MyItem.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"
#include "platform/Http.h"
#include "platform/Stream.h"
#include "serverapi/Account.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/IdHTTPEx.h"
#include "serverapi/MyWeb.h"
#include "transfer/ActiveTotals.h"
#include "transfer/DownloadFiles.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/DownloadTaskCompletion.h"
#include "transfer/DownloadTaskOutcomes.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/LeadingRangeHash.h"
#include "transfer/LoadProcess.h"
#include "transfer/MD5.h"

namespace vexil {
namespace {

using S = TDownloadTaskStatus;
using P = TDownloadTaskParam;

// Bound on the segment threads of all files together, which StartSegments tests beside the file's
// own SegmentCount.
constexpr int kMaxSegmentThreads = 48;
// Two local dates closer than this are one date (file systems keep them in
// different steps).
constexpr double kSameDate = 2.0 / 86400;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Gives -1 for a missing or unreadable file. No range length equals that, so callers that compare
// sizes need no separate test for existence.
std::int64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

// A download's own files (its ranges, the joined file) are opened from the
// sync folder's root without following a link, so that a link put in the
// place of the temporary folder or of one of them gets no byte.
TFileStream OwnFile(const std::string& path, std::uint32_t mode) {
  return TFileStream(path, mode, 0, LocalDisk::Open);
}

void MakeEmpty(const std::string& path) {
  OwnFile(path, TFileMode::fmCreate).SetSize(0);
}

// Appends the range's file where the joined file ends (`joined`, moved on
// by its length) and removes the file. The joined file is grown before the
// copy and the range's file goes only after it (see ResumeJoin). False,
// with nothing done, when the range does not go on there or its file does
// not hold it whole: anything else would put bytes at the wrong place.
template <class Joined>
bool AppendRange(Joined& joinedFile, const TSegment& segment, const std::string& segmentFile,
                 std::int64_t& joined, TSyncFolder* folder) {
  // Finish is the last byte of the range, not the one after it: a range from 0 to 99 holds 100
  // bytes.
  const std::int64_t length = segment.Finish - segment.Start + 1;
  if (segment.Start != joined || SizeOf(segmentFile) != length) return false;
  {
    // The inner block closes the range's file before it is deleted below.
    TFileStream part = OwnFile(segmentFile, TFileMode::fmOpenRead | TFileMode::fmShareDenyWrite);
    joinedFile.SetSize(joined + length);
    // The copy has to start at the old end. With 100 bytes joined and a range of 50, the file is
    // grown to 150 and the copy fills bytes 100 to 149.
    joinedFile.Seek(joined, TSeekOrigin::soBeginning);
    joinedFile.CopyFrom(part, length);
  }
  joined += length;
  TLocalProc::MyDeleteFile(segmentFile, folder, false);
  CheckExit(true, true);
  return true;
}

}  // namespace

// -- Creation and end --------------------------------------------------------

TDownloadFileThread::TDownloadFileThread(TDownloadTask& DTask, TProcessType pt, WindowHandle h)
    : processType(pt), sourceHandle(h) {
  // One starts per downloaded file: a kept thread runs it.
  RunOnReusedThreads();
  // Counted here and taken back as the destructor's last act, so the count covers the object's
  // whole life, including a Start that fails and deletes it.
  gThreadCount.DownloadFile.fetch_add(1);
  // The reference is taken before DTaskData adopts the pointer. The thread thus holds its own
  // share of the task until its destructor, whatever the caller does with the caller's.
  DTask.AddRef();
  DTaskData.reset(&DTask);
  SetFreeOnTerminate(true);
}

void TDownloadFileThread::Start(TDownloadTask& DTask, TProcessType pt, WindowHandle h) {
  auto* thread = new TDownloadFileThread(DTask, pt, h);
  try {
    TDownloadCounters::Of(pt).busyJobs->fetch_add(1);
    // Tells the destructor that there is a busy job to take back. If the count above throws, the
    // flag stays false and the destructor leaves the counters alone.
    thread->counted_ = true;
    if (pt == TProcessType::ptSync) AddToActiveTasks(DTask);
    if (pt == TProcessType::ptUpdate) {
      ChangeUpdate([](TUpdate& update) { update.Status = TUpdateStatus::usDownloading; });
    }
    DTask.StartSpan(Now());
    SetStatus(DTask, pt, S::dtsGettingData);
    // Once the thread runs it frees itself, so nothing after this call may touch it. The delete
    // below serves only for a failure before the thread got going.
    thread->TThread::Start();
  } catch (const std::exception& E) {
    Log().AddException("TDownloadFileThread.Create", E);
    delete thread;
    throw;
  }
}

TDownloadFileThread::~TDownloadFileThread() {
  try {
    // When CheckExit reports true, status, counters and totals stay as they are. Otherwise this
    // undoes what Start did, and a requested stop becomes a finished one only here, when the
    // file's work is over.
    if (!CheckExit(false) && counted_) {
      if (DTaskData->Status == S::dtsStoping) SetStatus(*DTaskData, processType, S::dtsStoped);
      const TDownloadCounters counters = TDownloadCounters::Of(processType);
      if (counters.stopingJobs != nullptr && processType == TProcessType::ptDownload)
        counters.stopingJobs->fetch_sub(1);
      counters.process->LeaveJob(*counters.busyJobs);
      if (processType == TProcessType::ptSync && DTaskData->Status != S::dtsError)
        RemoveFromActiveTasks(*DTaskData);
    }
  } catch (const std::exception& E) {
    Log().AddException("TDownloadFileThread.Destroy1", E);
  }
  // A second try block, so that the task is released even when the bookkeeping above failed.
  try {
    DTaskData.reset();
  } catch (const std::exception& E) {
    Log().AddException("TDownloadFileThread.Destroy2", E);
  }
  // Last: whoever waits for no file thread to run may free what the steps
  // above read.
  gThreadCount.DownloadFile.fetch_sub(1);
}

// -- Body ------------------------------------------------------------------

void TDownloadFileThread::Step(const char* context, const std::function<void()>& body) {
  // Logs a failure under the step's own name and sets stepLogged_, so that Execute does not log
  // the same exception again. It is always thrown on, which ends the run. A TEmptyException passes
  // without a log entry, since it reports no error.
  try {
    body();
  } catch (const TEmptyException&) {
    throw;
  } catch (const std::exception& E) {
    Log().AddException(context, E, "File: " + DTaskData->name);
    stepLogged_ = true;
    throw;
  }
}

void TDownloadFileThread::Execute() {
  try {
    Run();
  } catch (const TEmptyException&) {
  } catch (const std::exception& E) {
    if (!stepLogged_)
      Log().AddException("TDownloadFileThread.Execute", E, "File: " + DTaskData->name);
    HandleError(*DTaskData, processType, E, sourceHandle, false);
  }
  // Reached after success, a quiet end and a handled error alike. When AfterSegments has already
  // given the reservation back, this does nothing.
  EndJob();
}

void TDownloadFileThread::Run() {
  TDownloadTask& task = *DTaskData;
  // The message of an earlier run is cleared and saved first, so that it does not stand beside a
  // download that is running again.
  task.ErrorText.clear();
  Save(task, processType, {P::dtpErrorText});
  Step("TDownloadFileThread.Execute1", [&] {
    // A task of type utNone gets its address from the account's item, looked up by id. The other
    // types already carry an address.
    if (task.UrlType == TUrlType::utNone) {
      GetSiteItem();
    } else {
      if (processType != TProcessType::ptSync && !CheckURL(task, processType))
        throw TDownloadException(ErrorsText("emptyURL"));
      GetHeaders();
    }
  });
  Step("TDownloadFileThread.Execute2", [&] {
    // Tested for both branches above: GetSiteItem returns without doing anything for an id of 0 or
    // less, and a sync task skips CheckURL.
    if (task.URL.empty()) throw TDownloadException(ErrorsText("emptyURL"));
    CheckDownloadLimit();
  });
  Step("TDownloadFileThread.Execute3", [&] {
    CheckStopped(task);
    CheckDestinationDir();
    CheckTempDir();
  });
  Step("TDownloadFileThread.Execute4", [&] {
    CheckFileExists();
    CheckFreeSpace();
    CheckStopped(task);
  });
  Step("TDownloadFileThread.Execute5", [&] {
    // Comes before any segment is planned or reserved, because a file whose ranges are all there
    // is finished and moved into place here, and the rest of the run is skipped.
    CheckAlreadyLoaded();
    task.SegmentsBusy.Store(0);
    CalcSegmentSize();
    CheckExit(true, true);
    // Without partial content, and for an update, PlanSegments makes one segment for the whole
    // file, so no more than one is reserved.
    if (task.responseResult == TDownloadTaskResponse::dtrNoPartitialContent ||
        processType == TProcessType::ptUpdate) {
      SegmentCount = 1;
    }
    GetSegmentsNO(task, processType, false);
    DownloadOptMan().ReserveSegments(SegmentCount);
    // Set only after the reservation went through. EndJob gives back SegmentCount segments, so
    // that number must not change between here and there.
    reserved_ = true;
    LoadSegments();
    CheckExit(true, true);
    CheckStopped(task);
  });
  // Emptied before the join, because JoinSegments uses this list to put back the ranges it could
  // not append.
  task.SegmentsNO.ClearItems();
  // Runs outside Step, so a failure here is logged by Execute itself.
  RenameTempFile();
  task.AddElapsedSince(Now());
  Step("TDownloadFileThread.Execute7", [&] {
    Save(task, processType, {P::dtpElapsed});
    SetLoaded(task, processType, sourceHandle);
    SiteItem.reset();
  });
}

void TDownloadFileThread::EndJob() {
  // The exchange clears the flag as it reads it. AfterSegments and Execute both call this, and
  // only the first call gives the segments back.
  if (!std::exchange(reserved_, false)) return;
  DownloadOptMan().DecSegmentsCount(SegmentCount);
}

// -- Source ----------------------------------------------------------------

void TDownloadFileThread::GetSiteItem() {
  TDownloadTask& task = *DTaskData;
  if (task.UrlType != TUrlType::utNone || task.id <= 0) return;
  const IMyWeb web = AcquireMyWeb(task);
  bool isError = false;
  TOwnedRef<TMyItem> item = web ? web->getItemInfo(task.id, true, isError) : TOwnedRef<TMyItem>();
  if (!web || isError) throw TDownloadException(ErrorsText("getItemInfo"));
  if (!item || item->Removed()) throw TAccountItemExistsException(task.id, true);
  // A direct link is requested only when the item came without one.
  if (item->directLink.empty()) item->directLink = web->getDirectLink(item->downloadLink);
  if (!SameText(task.URL, item->directLink)) SetURL(task, processType, item->directLink);
  // A changed size makes the loaded bytes worthless, so it goes through TakeNewSize, which
  // restarts the progress, and is not just assigned.
  if (item->size != task.FileSize) TakeNewSize(item->size);
  // Kept for CheckJoinedFile, which compares the finished file with the item's size and MD5.
  SiteItem = std::move(item);
}

void TDownloadFileThread::GetHeaders() {
  TDownloadTask& task = *DTaskData;
  TIdHTTPEx http;
  http.followRedirects = true;
  http.ApplyUserProxy();
  http.onWork = [&task](THttpWork, std::int64_t) {
    return !(CheckExit(false) || task.Status == S::dtsError || task.Status == S::dtsStoping ||
             task.Status == S::dtsDeleted);
  };
  if (!task.fromCorvane) {
    const auto controller = gInterfaceController.Get();
    const std::string found = controller ? controller->GetCookie(task.URL) : std::string();
    if (!found.empty()) {
      // The cookie is needed in two forms: as a full line that StartSegments passes to each
      // segment, and as a name and value for the request made here.
      cookies = "Cookie: " + found;
      http.headers.emplace_back("Cookie", found);
    }
  }
  // Time and loaded size are set together as a new starting point for the progress. A resumed
  // download begins at the bytes it already has, not at 0.
  std::atomic_ref<TDateTime>(task.TimeNow).store(Now());
  std::atomic_ref<std::int64_t>(task.SizeNow).store(task.LoadSize);
  // A sync download sends no HEAD request and keeps the size the task has.
  if (processType == TProcessType::ptSync) return;
  const THttpResponse reply = HeadWithRetries(http);
  CheckStopped(task);
  CheckExit(true, true);
  TakeHeaders(reply);
}

THttpResponse TDownloadFileThread::HeadWithRetries(THttpClient& http) {
  TDownloadTask& task = *DTaskData;
  // At least one attempt is made, even when the setting is 0 or negative.
  const int retries = std::max(1, UserOptions().Download.RetriesNumber);
  for (int attempt = 1;; ++attempt) {
    CheckStopped(task);
    // Still false when the connection check itself throws. Such a failure ends the loop at once,
    // whatever the number of attempts left.
    bool sent = false;
    try {
      CheckAllConnectionFlags(attempt, task.URL, true, true, false);
      sent = true;
      std::string url = RequestUrl(task.URL, CanUseSSL());
      const TAccount& account = Account();
      if (!account.premium && task.fromCorvane && task.UrlType != TUrlType::utDownloadHelper)
        url += account.NotOwnedDDParam.Get();
      return http.Head(url);
    } catch (const TEmptyException&) {
      throw;
    } catch (const std::exception& E) {
      const std::string message = E.what();
      const std::string tail =
          ErrorsText("downloadStopped") + ". " + ErrorsText("messageMy") + ": " + message;
      // These two answers lie in the link itself, so another attempt would meet them again. They
      // end the loop on the first occurrence.
      if (Contains(message, "HTTP/1.1 302 Moved Temporarily") ||
          Contains(message, "Unknown Protocol")) {
        throw TDownloadException(ErrorsText("directLinkNotValid") + ". " + tail);
      }
      // Exactly `retries` attempts: the last failure is the task's.
      if (attempt >= retries || !sent)
        throw TDownloadException(ErrorsText("retriesRunMax") + ". " + tail);
      // With three retries set, the first and second failures come here, are logged and shown in
      // the task, and are followed by the delay. The third one throws above.
      Log().AddException(
          "TDownloadThread.Execute", E,
          "File: " + task.name + "; > IdHTTP.Head > attempt=" + std::to_string(attempt));
      task.ErrorText = ErrorsText("retryNumber") + ": " + std::to_string(attempt) + " " +
                       ErrorsText("getFileHeaders") + ". " + ErrorsText("messageMy") + ": " +
                       message;
      Save(task, processType, {P::dtpErrorText});
      TMyProc::MySleep(UserOptions().Download.RetryDelay * 1000);
    }
  }
}

void TDownloadFileThread::TakeHeaders(const THttpResponse& reply) {
  TDownloadTask& task = *DTaskData;
  // A reply of type text/html without a Content-Disposition is taken for a web page: "report"
  // becomes "report.html", while "report.txt" keeps its name.
  if (reply.Header("Content-Disposition").empty() &&
      Contains(reply.Header("Content-Type"), "text/html") && !task.name.ends_with(".html") &&
      !task.name.ends_with(".htm") && !task.name.ends_with(".txt")) {
    task.name += ".html";
    task.NeedUpdate = true;
  }
  // A reply that states no length leaves the size as the task knows it.
  if (reply.contentLength > 0 && reply.contentLength != task.FileSize)
    TakeNewSize(reply.contentLength);
}

void TDownloadFileThread::TakeNewSize(std::int64_t size) {
  TDownloadTask& task = *DTaskData;
  // The totals counted the size the task had when it started; they take
  // off the size it has when it ends.
  ActiveTotals().ChangeSize(task, size - task.FileSize);
  // Overwritten only after the totals took the difference, which needs the old size. Going from
  // 100 to 150 bytes adds 50 to the totals, and LoadSize starts again at 0.
  task.FileSize = size;
  task.LoadSize = 0;
  const TDateTime now = Now();
  task.ResetElapsed(now);
  std::atomic_ref<TDateTime>(task.TimeNow).store(now);
  std::atomic_ref<std::int64_t>(task.SizeNow).store(0);
  task.NeedUpdate = true;
  Save(task, processType, {P::dtpSize});
}

// -- Checks ----------------------------------------------------------------

void TDownloadFileThread::CheckDownloadLimit() {
  const TDownloadTask& task = *DTaskData;
  const TAccount& account = Account();
  // Premium accounts have no limit here. For the others a file of exactly the limit still passes,
  // since the comparisons are strict.
  if (account.premium) return;
  if (task.UrlType != TUrlType::utUrlDownload) {
    if (task.FileSize > account.OwnedSizeLimit)
      throw TDownloadFileSizeLimitException(task.id, TMyProc::BytesToText(account.OwnedSizeLimit));
  } else if (task.fromCorvane && task.FileSize > account.NotOwnedSizeLimit) {
    throw TDownloadException(ErrorsText("downloadNotOwnBigFiles1") + " " +
                             TMyProc::BytesToText(account.NotOwnedSizeLimit) + " " +
                             ErrorsText("downloadBigFiles2"));
  }
}

void TDownloadFileThread::CheckDestinationDir() {
  TDownloadTask& task = *DTaskData;
  std::error_code error;
  if (std::filesystem::is_directory(task.directory, error)) return;
  // A sync download never creates its destination folder: a missing one is an error. The other
  // kinds try to create it.
  if (processType == TProcessType::ptSync) throw TDestinationDirNoFound(task.directory);
  std::string dir = task.directory;
  // The call works on a copy of the path. If the copy comes back changed, the folder made is not
  // the one the task names, and that counts as a failure too.
  if (!TLocalProc::CreateDestinationDir(dir) || dir != task.directory)
    throw TCreateFolderException(task.directory);
}

void TDownloadFileThread::CheckTempDir() {
  const std::string folder =
      TLocalProc::ToVexilTemp(DTaskData->directory, "", kDownloadTempFolder, false, true);
  if (folder.empty() || LocalDisk::MakeDirs(folder) != 0) {
    throw TDownloadException(ErrorsText("cantCreateTempDir"));
  }
}

void TDownloadFileThread::CheckFileExists() {
  TDownloadTask& task = *DTaskData;
  // Once bytes are loaded, the question about an existing file is not put again.
  if (task.LoadSize != 0 || !FileExists(task.GetPath())) return;
  if (processType == TProcessType::ptDownload) {
    task.ifFileExists = UserOptions().Download.IfFileExists;
    if (task.ifFileExists == TIfFileExists::ifeAsk) {
      const std::string text = task.name + "\n" +
                               TranslatedText("Questions", "downloadFileExists1") + "\n(" +
                               TranslatedText("Questions", "downloadFileExists2") + ")";
      const int answer = TMyProc::MessageBox(text, TranslatedText("Captions", "FileExists"),
                                             mtConfirmation, {mbYes, mbNo, mbCancel});
      if (answer == mrYes) task.ifFileExists = TIfFileExists::ifeOverwrite;
      if (answer == mrNo) task.ifFileExists = TIfFileExists::ifeRename;
      if (answer == mrCancel) task.ifFileExists = TIfFileExists::ifeStop;
    }
  } else {
    // For a sync download this choice is provisional: PutInPlace decides anew from the state the
    // local file has by then.
    task.ifFileExists = TIfFileExists::ifeOverwrite;
  }
  if (task.ifFileExists == TIfFileExists::ifeRename) {
    // The free name becomes the task's own and is saved, so all later steps work with it. An empty
    // result means that no free name was found.
    const std::string free = TLocalProc::RenameIfDuplicate(task.directory, task.name, true, false);
    if (free.empty()) throw TDownloadException(ErrorsText("FileExists"));
    task.name = free;
    Save(task, processType, {P::dtpName});
  } else if (task.ifFileExists == TIfFileExists::ifeStop) {
    throw TDownloadException(ErrorsText("FileExists"));
  }
}

void TDownloadFileThread::CheckFreeSpace() {
  const TDownloadTask& task = *DTaskData;
  const auto controller = gInterfaceController.Get();
  std::int64_t free = 0;
  // Without a controller, or when the free space cannot be found out, the download goes on.
  if (controller && controller->GetFreeSpace(task.directory, free) && free < task.FileSize)
    throw TLocalFreeSpaceException();
}

void TDownloadFileThread::CheckAlreadyLoaded() {
  TDownloadTask& task = *DTaskData;
  // What the segment files hold counts, not what the row last said.
  GetSegmentsNO(task, processType, false);
  // This also holds for a file of 0 bytes with nothing loaded, which therefore needs no segment
  // thread.
  if (task.LoadSize != task.FileSize) return;
  task.SegmentsNO.ClearItems();
  RenameTempFile();
  SetLoaded(task, processType, sourceHandle);
  // Leaves Run without an error: Step passes this exception on unlogged and Execute swallows it.
  throw TEmptyException();
}

void TDownloadFileThread::CalcSegmentSize() {
  const TTransferPlan plan = DownloadOptMan().PlanTransfer(DTaskData->FileSize, UserOptions());
  // Neither value may be 0. With a count of 0, StartSegments would wait forever for fewer than 0
  // busy segments, and with a size of 0 the loop in PlanSegments would never move past its first
  // start.
  SegmentCount = std::max(1, plan.count);
  segmentSize = plan.size > 0 ? plan.size : std::max<std::int64_t>(1, DTaskData->FileSize);
}

// -- Segments --------------------------------------------------------------

void TDownloadFileThread::LoadSegments() {
  TThreadCounter inWork(&TThreadCount::DownloadFileInWork);
  TDownloadTask& task = *DTaskData;
  CheckStopped(task);
  SetStatus(task, processType, S::dtsLoading);
  TMyOwnedList<TSegment> planned;
  try {
    PlanSegments(planned);
    StartSegments(planned);
  } catch (...) {
    // Segment threads started before the failure may still be writing, so the wait and the cleanup
    // in AfterSegments are needed on this way out as well.
    AfterSegments(planned);
    throw;
  }
  AfterSegments(planned);
}

void TDownloadFileThread::PlanSegments(TMyOwnedList<TSegment>& planned) {
  TDownloadTask& task = *DTaskData;
  if (task.responseResult == TDownloadTaskResponse::dtrNoPartitialContent ||
      processType == TProcessType::ptUpdate) {
    TSegment* whole = GetFullSegment(task);
    whole->IsUpdate = processType == TProcessType::ptUpdate;
    planned.Add(whole);
    // The whole file is fetched again, so bytes loaded earlier no longer count.
    task.LoadSize = 0;
    return;
  }
  for (int i = 0; i < task.SegmentsNO.Count(); ++i) {
    const TSegment& range = *task.SegmentsNO.GetItems(i);
    // Cuts each missing range into pieces of segmentSize. With a size of 100, the range 0 to 249
    // gives 0 to 99, 100 to 199 and 200 to 249.
    for (std::int64_t start = range.Start; start <= range.Finish; start += segmentSize) {
      auto* segment = new TSegment;
      segment->Start = start;
      segment->Finish = std::min(range.Finish, start + segmentSize - 1);
      segment->DTask_Id = task.id;
      planned.Add(segment);
      if (CheckExit(false)) return;
    }
  }
}

void TDownloadFileThread::StartSegments(TMyOwnedList<TSegment>& planned) {
  TDownloadTask& task = *DTaskData;
  for (int i = 0; i < planned.Count(); ++i) {
    // A segment starts only when there is room under both bounds, the file's own and the one for
    // all files.
    TMyProc::WaitOn(task.SegmentsBusy, [&] {
      return task.SegmentsBusy.Load() < SegmentCount &&
             gThreadCount.DownloadSegment.load() <= kMaxSegmentThreads;
    });
    // The wait above can be long, so exit, pause and stop are all looked at again before the next
    // segment starts.
    CheckExit(true, true);
    if (processType != TProcessType::ptUpdate) Desktop().WaitIfPaused();
    // A stop only leaves the loop here. Run checks for it again after LoadSegments, when the
    // threads already started have ended.
    if (GetStopped(task) || task.responseResult == TDownloadTaskResponse::dtrNoPartitialContent) {
      break;
    }
    LoadSegment(task, *planned.GetItems(i), this, cookies);
  }
}

void TDownloadFileThread::AfterSegments(TMyOwnedList<TSegment>& planned) {
  TDownloadTask& task = *DTaskData;
  // Every segment thread of the file ends before its files are touched.
  task.SegmentsBusy.WaitForNone();
  if (task.Status == S::dtsDeleted ||
      task.responseResult == TDownloadTaskResponse::dtrNoPartitialContent) {
    TSync* sync = gSync.Get();
    for (int i = 0; i < planned.Count(); ++i) {
      const std::string file = TDownloadFiles::SegmentFile(task, *planned.GetItems(i));
      if (!file.empty())
        TLocalProc::MyDeleteFile(file, sync != nullptr ? sync->GetActiveSFolder() : nullptr, false);
    }
  }
  // The segments handed to LoadSegment live in this list, so it may be emptied only after the wait
  // above.
  planned.ClearItems();
  // The reserved segments are given back before the join, which loads nothing, so other files can
  // use them meanwhile.
  EndJob();
}

// -- Joining and the final move ---------------------------------------------

void TDownloadFileThread::RenameTempFile() {
  TDownloadTask& task = *DTaskData;
  TOwnedRef<TSyncTask> item;
  TSyncFolderRef folderRef;
  // Only a sync download has an item and a folder to pass on. For the others both stay null
  // through the join and the move.
  if (processType == TProcessType::ptSync) {
    item = GetSTask(task);
    if (item) folderRef = item->GetSFolder();
  }
  TSyncFolder* folder = folderRef.get();
  const std::string tempFile = TDownloadFiles::TempFile(task, processType);
  if (tempFile.empty()) throw TDownloadException(ErrorsText("cantCreateTempDir"));
  if (const std::string whole = WholeRangeFile(tempFile); !whole.empty()) {
    // The range's file is the whole file: it is checked and moved into place
    // as it lies, with no joined file made, renamed and left behind.
    CheckJoinedFile(whole, MD5DigestToHex(MD5OfFile(whole)), folder);
    PutInPlace(whole, task.GetPath(), item.get(), folder);
    item.reset();
    DeleteSegmentsOk(task, processType);
    return;
  }
  // An update gets no empty file here. JoinSegments puts the file of its single range at this path
  // by a rename.
  if (processType != TProcessType::ptUpdate) {
    CheckTempDir();
    if (!FileExists(tempFile)) MakeEmpty(tempFile);
  }
  // Deleting the task removes the joined file.
  task.TempFile = tempFile;
  Save(task, processType, {P::dtpTempFile});
  const std::string md5 = JoinSegments(tempFile, folder);
  CheckJoinedFile(tempFile, md5, folder);
  PutInPlace(tempFile, task.GetPath(), item.get(), folder);
  task.TempFile.clear();
  item.reset();
  // The records of the loaded ranges go only after the file is in place. If a check or a move
  // throws before this, they remain for another run.
  DeleteSegmentsOk(task, processType);
}

std::string TDownloadFileThread::WholeRangeFile(const std::string& tempFile) {
  TDownloadTask& task = *DTaskData;
  // A joined file left by an earlier run is the general join's to resume.
  if (std::error_code error; std::filesystem::exists(tempFile, error) || error) return {};
  auto segments = GetSegmentsOk(task, processType, false);
  if (!segments || segments->Count() != 1) return {};
  TSegment& range = *segments->GetItems(0);
  // The single range must cover the file exactly: for 1000 bytes it runs from 0 to 999. Otherwise
  // the empty result sends the caller to the general join.
  if (range.Start != 0 || range.Finish + 1 != task.FileSize) return {};
  range.IsUpdate = processType == TProcessType::ptUpdate;
  std::string file = TDownloadFiles::SegmentFile(task, range);
  // A kept hash of the range stands for nothing once its file moves.
  TakeLeadingRangeHash(tempFile);
  return SizeOf(file) == task.FileSize ? file : std::string();
}

// Builds the joined file and returns its MD5. The file begins as a resumed one, as the first range
// renamed into place, or empty. Ranges covered by a kept hash are then appended plainly, and the
// rest go through the hashing stream. Throughout, `next` is the first range still to append and
// `joined` is the length reached so far.
std::string TDownloadFileThread::JoinSegments(const std::string& tempFile, TSyncFolder* folder) {
  TDownloadTask& task = *DTaskData;
  auto segments = GetSegmentsOk(task, processType, false);
  if (!segments) {
    if (task.FileSize == 0) return MD5DigestToHex(MD5OfFile(tempFile));
    throw TDownloadException("SegmentsOk not found");
  }
  for (int i = 0; i < segments->Count(); ++i)
    segments->GetItems(i)->IsUpdate = processType == TProcessType::ptUpdate;
  // Taken whether it serves or not: a record left behind would be stale.
  std::optional<TLeadingRangeHash> leading = TakeLeadingRangeHash(tempFile);
  int next = ResumeJoin(tempFile, *segments, folder);
  // The kept hash is used only for a join that begins with the first range. A resumed one hashes
  // what the file already holds.
  if (next != 0) leading.reset();
  if (next == 0 && segments->Count() > 0) {
    TSegment& first = *segments->GetItems(0);
    const std::string segmentFile = TDownloadFiles::SegmentFile(task, first);
    const auto takeFile = [&] {
      // The joined file is removed first to make room for the rename. An empty string from
      // MyRenameFile means success.
      TLocalProc::MyDeleteFile(tempFile, folder, false);
      return TLocalProc::MyRenameFile(segmentFile, tempFile, folder).empty();
    };
    // A single range needs no copying. A missing range file or a failed rename is not reported
    // here but shows as a wrong size in CheckJoinedFile.
    if (segments->Count() == 1) {
      if (FileExists(segmentFile)) takeFile();
      return MD5DigestToHex(MD5OfFile(tempFile));
    }
    // A whole first range becomes the joined file's start by a rename, as a
    // resumed join finds it: its bytes are never copied, and hashed where
    // they lie unless its segment threads kept their hash.
    if (leading && leading->files.front() != segmentFile) leading.reset();
    if (first.Start == 0 && SizeOf(segmentFile) == first.Finish + 1) {
      if (takeFile()) {
        next = 1;
      } else {
        leading.reset();
        // The range is copied as the others are, into an empty joined file.
        if (!FileExists(tempFile)) MakeEmpty(tempFile);
      }
    } else {
      leading.reset();
    }
  }
  // Measured on the disk, because the beginning may come from a resume, a rename or an empty file.
  std::int64_t joined = SizeOf(tempFile);
  CheckExit(true, true);
  if (leading) {
    // The ranges the kept hash covers are appended without being hashed.
    TFileStream plain = OwnFile(tempFile, TFileMode::fmOpenReadWrite | TFileMode::fmShareExclusive);
    // Stops at the first range whose file is not the one recorded with the hash, or which cannot
    // be appended. The stream below goes on from there.
    while (next < segments->Count() && static_cast<std::size_t>(next) < leading->files.size()) {
      TSegment& segment = *segments->GetItems(next);
      const std::string segmentFile = TDownloadFiles::SegmentFile(task, segment);
      if (segmentFile != leading->files[next] ||
          !AppendRange(plain, segment, segmentFile, joined, folder))
        break;
      ++next;
    }
    // The hash is of use only when the file holds exactly the bytes it covers. If it covers 300
    // bytes and the appending stopped at 200, it is dropped. The plain stream closes with this
    // block, before the next one opens the file exclusively.
    if (joined != leading->length) leading.reset();
  }
  TMD5FileStream stream(tempFile, TFileMode::fmOpenReadWrite | TFileMode::fmShareExclusive, 0,
                        LocalDisk::Open);
  // The returned MD5 has to cover the bytes already in the file too. A kept hash stands in for the
  // first leading->length of them.
  if (leading) stream.ResumeFrom(leading->context, leading->length);
  stream.SeekToEndBehind();
  for (int i = next; i < segments->Count(); ++i) {
    TSegment& segment = *segments->GetItems(i);
    // Ranges already inside the joined file are passed over.
    if (segment.Finish < joined) continue;
    const std::string segmentFile = TDownloadFiles::SegmentFile(task, segment);
    if (!AppendRange(stream, segment, segmentFile, joined, folder)) {
      // From the range that failed onwards, all are listed as not loaded. They are copied because
      // `segments` frees its own. The file is then too short, and CheckJoinedFile throws.
      for (int k = i; k < segments->Count(); ++k)
        task.SegmentsNO.Add(new TSegment(*segments->GetItems(k)));
      break;
    }
  }
  return stream.MD5();
}

// Where an interrupted join goes on: after the range the joined file ends
// with. The file is grown before a range is copied into it and the range's
// own file goes only after the copy, so a range whose file is still there
// may hold zeros in the joined file: it is cut off and appended again.
int TDownloadFileThread::ResumeJoin(const std::string& tempFile, TMyOwnedList<TSegment>& segments,
                                    TSyncFolder* folder) {
  const std::int64_t size = SizeOf(tempFile);
  // Covers a missing file, whose size is -1, and an empty one: the join begins with the first
  // range.
  if (size <= 0) return 0;
  for (int i = 0; i < segments.Count(); ++i) {
    TSegment& segment = *segments.GetItems(i);
    // Take ranges 0 to 99, 100 to 199 and 200 to 299 and a size of 200, which fits the second. If
    // that range's file is gone, the join goes on with index 2. If it is still there, the joined
    // file is cut to 100 bytes and index 1 is appended again.
    if (segment.Finish + 1 != size) continue;
    if (!FileExists(TDownloadFiles::SegmentFile(*DTaskData, segment))) return i + 1;
    OwnFile(tempFile, TFileMode::fmOpenReadWrite | TFileMode::fmShareExclusive)
        .SetSize(segment.Start);
    return i;
  }
  // The size fits no range's end, so there is no telling which bytes are good. The join starts
  // over with an empty file.
  TLocalProc::MyDeleteFile(tempFile, folder, false);
  MakeEmpty(tempFile);
  return 0;
}

void TDownloadFileThread::CheckJoinedFile(const std::string& tempFile, const std::string& md5,
                                          TSyncFolder* folder) {
  TDownloadTask& task = *DTaskData;
  // A joined file of another size has lost or gained bytes, whoever asked.
  const std::int64_t size = SizeOf(tempFile);
  if (size != task.FileSize || (SiteItem && size != SiteItem->size))
    throw TDownloadException(ErrorsText("fileSegmentDownload"));
  // Only a sync download whose item has an MD5 is compared by content. For the others the size
  // decides.
  if (processType != TProcessType::ptSync || !SiteItem || SiteItem->md5.empty()) return;
  if (SameText(SiteItem->md5, md5)) return;
  Log().AddDbgText(Format("Check MD5 fail: sTask.md5 = %s; file = %s", {SiteItem->md5, md5}),
                   "<no>");
  // Deleted before the throw, since a later run would otherwise find it and take it for a join to
  // resume.
  TLocalProc::MyDeleteFile(tempFile, folder, false);
  throw TMD5CheckDownloadException(SiteItem->id);
}

// The item's size and MD5 are already the server's new ones when a server
// change is fetched: only the local date still tells the synced local file,
// and a file that already has the new content replaces nothing.
bool TDownloadFileThread::LocalFileIsAsSynced(const std::string& target,
                                              const TSyncTask* item) const {
  if (item == nullptr) return false;
  // The date is tried first because it spares reading the file. It is counted in days, so
  // kSameDate is two seconds: a difference of one second still matches, one of three does not.
  if (item->dateLocal > 0 &&
      std::fabs(TLocalProc::GetFileDateTime(target) - item->dateLocal) < kSameDate) {
    return true;
  }
  // Without the test for an empty MD5, a hash that came back empty would pass as equal.
  return !item->md5.empty() && SameText(TLocalProc::GetFileMD5(target, 1), item->md5);
}

// Moves the finished file to its target. A file to be overwritten is first moved aside and not
// deleted, so that it can be put back if the second move fails. It is removed only after the new
// file is in place.
void TDownloadFileThread::PutInPlace(const std::string& tempFile, const std::string& target,
                                     TSyncTask* item, TSyncFolder* folder) {
  TDownloadTask& task = *DTaskData;
  const std::string setAside = TDownloadFiles::SetAsideFile(task, processType);
  const bool exists = FileExists(target);
  TIfFileExists mode = task.ifFileExists;
  // A sync download replaces only the file the analysis saw; a local
  // change made since is kept as a conflicted copy.
  if (processType == TProcessType::ptSync)
    mode = exists && !LocalFileIsAsSynced(target, item) ? TIfFileExists::ifeRename
                                                        : TIfFileExists::ifeOverwrite;
  if (exists && mode == TIfFileExists::ifeAsk) mode = TIfFileExists::ifeRename;
  if (exists && mode == TIfFileExists::ifeOverwrite) {
    // A file left here by an earlier run would be in the way of the move below.
    if (FileExists(setAside)) {
      Log().AddText("Delete old temp file: " + setAside, "<no>");
      TLocalProc::MyDeleteFile(setAside, nullptr, false);
    }
    if (!TLocalProc::MyMoveFile(target, setAside, folder, nullptr).empty())
      throw TMoveFileException(target);
  } else if (exists && mode == TIfFileExists::ifeRename && (processType == TProcessType::ptSync)) {
    if (folder != nullptr) folder->LockSyncQueueThread();
    const std::string copy = TLocalProc::RenameToConflictedCopy(task.directory, task.name, true);
    Log().AddText("Renamed to " + copy, "RenameTempFile");
    // The result is kept in a variable so that the queue is unlocked before a failure is thrown.
    const bool renamed = !copy.empty() && TLocalProc::MyRenameFile(target, copy, folder).empty();
    if (folder != nullptr) folder->UnLockSyncQueueThread();
    if (!renamed) throw TRenameFileException(target);
  }
  if (!TLocalProc::MyMoveFile(tempFile, target, folder, folder).empty()) {
    // The old file goes back to the target. If that fails too, the exception names the set-aside
    // file, where the old content still lies.
    if (mode == TIfFileExists::ifeOverwrite && FileExists(setAside)) {
      if (!TLocalProc::MyMoveFile(setAside, target, nullptr, folder).empty())
        throw TMoveFileException(setAside);
    }
    throw TMoveFileException(tempFile);
  }
  // The new file is already in place, so failing to delete the old one is only logged.
  if (mode == TIfFileExists::ifeOverwrite || FileExists(setAside)) {
    if (FileExists(setAside) && !TLocalProc::MyDeleteFile(setAside, nullptr, false).empty())
      Log().AddText("Delete old temp file fail", "TDownloadFileThread.RenameTempFile");
  }
}

}  // namespace vexil
