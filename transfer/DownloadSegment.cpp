/*
 * Loads one range of a download into its segment file, each range on its own thread. An attempt
 * opens the file at its end, waits for a load slot, asks the server for the rest of the range and
 * checks the reply; a failure is either tried again here or passed to the task. Progress goes
 * through UpdateSegmentLoadSize, which keeps the range's position and the task's totals in step.
 * The stream holds the file exclusively, so it is closed before the file is moved, read by path or
 * deleted. A helper thread asks for the range's MD5 while the body arrives.
 */
#include "transfer/DownloadSegment.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

#include "database/DB.h"
#include "foundation/CaseFold.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/Log.h"
#include "foundation/MyCriticalSection.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcFiles.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "serverapi/Account.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/IdHTTPEx.h"
#include "serverapi/MyWeb.h"
#include "transfer/CollectStream.h"
#include "transfer/DownloadFile.h"
#include "transfer/DownloadFiles.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/DownloadTaskOutcomes.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/LeadingRangeHash.h"
#include "transfer/MD5.h"

namespace vexil {
namespace {

constexpr int kMaxSegmentsInLoad = 24;
constexpr std::int64_t kWriteBehind = 5242880;

// Serializes the relabelling of a range after a whole-file reply.
std::mutex& RelabelLock() {
  static std::mutex lock;
  return lock;
}

bool IsStopStatus(TDownloadTaskStatus status) {
  using S = TDownloadTaskStatus;
  return status == S::dtsError || status == S::dtsStoping || status == S::dtsDeleted ||
         status == S::dtsChanging;
}

// The server's text of a failure, as the retry rules read it.
std::string MessageOf(const std::exception& E) {
  return E.what();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Raised by the body's sink to cut a reply that runs past the range asked.
class TReplyPastRange : public std::exception {
 public:
  const char* what() const noexcept override { return "The reply runs past the range"; }
};

// True when the reply's body is encoded (gzip, say): none is asked for, so
// its bytes are not the file's.
bool Encoded(const THttpResponse& reply) {
  const std::string encoding = reply.Header("Content-Encoding");
  return !encoding.empty() && !SameText(encoding, "identity");
}

// A failure of the connection under a new text: the task's handling tells
// it apart from the others by its class.
class TRetextedSocketError : public EHttpSocketError {
 public:
  TRetextedSocketError(const EHttpSocketError& E, std::string text)
      : EHttpSocketError(E), text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

void ReportFailure(TDownloadTask& task, TProcessType processType, WindowHandle sourceHandle,
                   const std::exception& E, const std::string& message) {
  if (const auto* socket = dynamic_cast<const EHttpSocketError*>(&E)) {
    HandleError(task, processType, TRetextedSocketError(*socket, message), sourceHandle, false);
  } else {
    HandleError(task, processType, TDownloadException(message), sourceHandle, false);
  }
}

// Moves the bytes of `stream` from `from` on to its start and cuts it there.
void MoveToFront(TStream& stream, std::int64_t from) {
  const std::int64_t end = stream.GetSize();
  TBytes block(1 << 20);
  std::int64_t to = 0;
  // Copying forwards works because the write position trails the read position by `from`, so a
  // write only covers bytes already read. With 3 MiB and `from` at 1 MiB, two blocks move and the
  // file is cut to 2 MiB.
  for (std::int64_t at = from; at < end;) {
    const std::int64_t n =
        std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), end - at);
    stream.Seek(at, TSeekOrigin::soBeginning);
    stream.Read(block.data(), n);
    stream.Seek(to, TSeekOrigin::soBeginning);
    stream.Write(block.data(), n);
    at += n;
    to += n;
  }
  stream.SetSize(to);
  stream.Seek(to, TSeekOrigin::soBeginning);
}

}  // namespace

// -- TDownloadSegmentThread ------------------------------------------------

TDownloadSegmentThread::TDownloadSegmentThread(TDownloadTask* ADTask) : DTaskData(ADTask) {
  // One starts per range of every downloaded file: a kept thread runs it.
  RunOnReusedThreads();
  gThreadCount.DownloadSegment.fetch_add(1);
  // Entered here and not in Execute, so the task counts the segment as busy from the moment the
  // object exists, even before the thread runs.
  DTaskData->SegmentsBusy.Enter();
  SetFreeOnTerminate(true);
}

TDownloadSegmentThread::~TDownloadSegmentThread() {
  // The file is closed before the task stops counting this segment as busy, so whoever then takes
  // up the segment files does not meet an open one.
  SegFileStream.reset();
  DTaskData->SegmentsBusy.Leave();
  gThreadCount.DownloadSegment.fetch_sub(1);
}

void TDownloadSegmentThread::Execute() {
  try {
    URL = DTaskData->URL;
    RunAttempts();
  } catch (const TEmptyException&) {
    // A stop takes this range's bytes off the task's total but keeps the file. The next run counts
    // them again from the file's length.
    UpdateSegmentLoadSize(0, false);
    CloseSegmentFile();
    if (!CheckExit(false) && DTaskData->Status == TDownloadTaskStatus::dtsDeleted)
      DeleteSegmentFile();
  } catch (const std::exception& E) {
    EndWithFailure(E);
  }
}

void TDownloadSegmentThread::EndWithFailure(const std::exception& E) {
  UpdateSegmentLoadSize(0, false);
  CloseSegmentFile();
  const bool stopping = CheckExit(false);
  if (!stopping && DTaskData->Status == TDownloadTaskStatus::dtsDeleted) DeleteSegmentFile();
  std::string message = MessageOf(E);
  // An exception without text ends the thread silently, with no log entry and no report to the
  // task.
  if (message.empty()) return;
  const bool proxyTimeout =
      dynamic_cast<const EHttpReadTimeout*>(&E) != nullptr && UserOptions().Proxy.UseProxy;
  Log().AddException(
      proxyTimeout ? "TDownloadSegmentThread.Execute (Proxy)" : "TDownloadSegmentThread.Execute", E,
      "File: " + std::to_string(DTaskData->id));
  // While the program is stopping, the failure is logged but does not become the task's error.
  if (stopping) return;
  const std::string prefix = ErrorsText("fileSegmentDownload") + ": ";
  if (!message.starts_with(prefix)) message = prefix + message;
  ReportFailure(*DTaskData, parentThread->processType, parentThread->sourceHandle, E, message);
}

// Repeats RunAttempt until the range is done, the task is stopped or the retries are used up. A
// good reply ends the loop by setting `attempt` to the limit; a failure either leaves through
// AfterFailure or comes round again, and the segment file is then reopened at the length it has
// reached.
void TDownloadSegmentThread::RunAttempts() {
  attempt = 0;
  ServerNotRespond = true;
  const int retries = UserOptions().Download.RetriesNumber;
  while (attempt < retries && !GetStopped(*DTaskData)) {
    CheckExit(true, true);
    ++attempt;
    try {
      RunAttempt();
    } catch (const TEmptyException&) {
      LeaveWork();
      throw;
    } catch (const std::exception& E) {
      // The slot goes back before AfterFailure, which may sleep for the retry delay and would
      // otherwise keep other segments waiting for that time.
      LeaveWork();
      AfterFailure(E);
    }
    CloseSegmentFile();
  }
}

void TDownloadSegmentThread::RunAttempt() {
  // Must precede PrepareHTTP: it sets Segment._Current from the file's length, and the Range
  // header is built from that.
  CheckSegmentFileStream();
  TIdHTTPEx http;
  ReserveSpace();
  PrepareHTTP(http);
  WaitForWork();
  CheckStopped(*DTaskData);
  ServerNotRespond = true;
  CheckAllConnectionFlags(attempt, SwitchUrlScheme(TDesktop::ExtractServerFromUrl(URL), false),
                          true, parentThread->processType == TProcessType::ptUpdate, false);
  ServerNotRespond = false;
  ResetSpeedCounters();
  const THttpResponse reply = GetSegment(http);
  LeaveWork();
  CheckExit(true, true);
  // Ends the loop in RunAttempts. It also means that a reply refused by CheckResponse below counts
  // as the last attempt and is not asked for again.
  attempt = UserOptions().Download.RetriesNumber;
  CheckStopped(*DTaskData);
  // CheckResponse judges completeness by Segment._Current, so the final file position has to be
  // stored first.
  UpdateSegmentLoadSize(FilePosition(), false);
  CheckResponse(reply);
  KeepFinishedRange();
}

// The whole range joins the download's running hash, which the join goes on
// from instead of reading the ranges back (LeadingRangeHash.h); the file is
// closed first, so that the range is kept with every byte written. A
// download of one range is hashed by its join.
void TDownloadSegmentThread::KeepFinishedRange() {
  if (RangeLength() == DTaskData->FileSize) return;
  const std::optional<TMD5Context> leading = std::exchange(leadingHash_, std::nullopt);
  // A first range without a full running hash has nothing to hand on. Later ranges go on without
  // one and pass null.
  if (Segment.Start == 0 && !leading) return;
  const std::string download = TDownloadFiles::TempFile(*DTaskData, parentThread->processType);
  if (download.empty()) return;
  CloseSegmentFile();
  // The qualifier is needed, since the member of the same name hides the free function.
  vexil::KeepFinishedRange(download, segmentFile, Segment.Start, RangeLength(),
                           leading ? &*leading : nullptr);
}

void TDownloadSegmentThread::AfterFailure(const std::exception& E) {
  // Comes before the position is cleared below, because for ptSync the amount depends on
  // Segment._Current.
  ReleaseSpace();
  if (dynamic_cast<const TMD5CheckDownloadException*>(&E) != nullptr) {
    // The range is loaded again from its start.
    CloseSegmentFile();
    UpdateSegmentLoadSize(0, false);
    DeleteSegmentFile();
    return;
  }
  // The bare throw passes on the exception that RunAttempts is handling, with its class intact, so
  // this method may only be called from inside a catch block.
  if (HandleSegmentError(E)) throw;
}

std::int64_t TDownloadSegmentThread::FilePosition() {
  return SegFileStream ? SegFileStream->Position() : 0;
}

void TDownloadSegmentThread::CheckSegmentFileStream() {
  // An attempt may find the stream of an earlier one still open, and the exclusive share mode
  // would then refuse a second opening.
  CloseSegmentFile();
  segmentFile = TDownloadFiles::SegmentFile(*DTaskData, Segment);
  if (segmentFile.empty()) throw TDownloadException("No place for the segment file");
  std::error_code error;
  const bool exists = std::filesystem::is_regular_file(segmentFile, error);
  if (exists && std::filesystem::file_size(segmentFile, error) == 0) DeleteSegmentFile();
  // At least 1, as the share divides by it. With 3 segments the share is 1744896 bytes after
  // rounding down to whole 4096 blocks; a range of 10000 bytes takes only 12288.
  const int count = std::max(1, parentThread->SegmentCount.load());
  // The write-behind is shared by the file's segments; a range smaller than
  // its share needs no more than its own bytes (allocating the whole share
  // for every small file was a large part of a burst's download time).
  const std::int64_t share = kWriteBehind / count / 4096 * 4096;
  const std::int64_t bufSize = std::min(share, (RangeLength() + 4095) / 4096 * 4096);
  try {
    if (std::filesystem::is_regular_file(segmentFile, error)) {
      SegFileStream = std::make_unique<TMemoryFileStream>(
          segmentFile, TFileMode::fmOpenReadWrite | TFileMode::fmShareExclusive, bufSize,
          LocalDisk::Open);
      // Bytes left by an earlier run or attempt are kept: the position at the end counts as
      // progress and becomes the point from which the server is asked to go on.
      SegFileStream->Seek(0, TSeekOrigin::soEnd);
      UpdateSegmentLoadSize(SegFileStream->Position(), false);
    } else {
      SegFileStream = std::make_unique<TMemoryFileStream>(
          segmentFile, TFileMode::fmCreate | TFileMode::fmShareExclusive, bufSize, LocalDisk::Open);
      UpdateSegmentLoadSize(0, false);
    }
    SaveToFile();
  } catch (const std::exception& E) {
    Log().AddException("TDownloadSegmentThread.CheckSegmentFileStream", E, segmentFile);
    throw;
  }
}

void TDownloadSegmentThread::CloseSegmentFile() {
  if (!SegFileStream) return;
  try {
    SegFileStream.reset();
  } catch (const std::exception& E) {
    Log().AddException("TDownloadSegmentThread.CloseSegmentFile", E, segmentFile);
  }
}

void TDownloadSegmentThread::DeleteSegmentFile() {
  CloseSegmentFile();
  if (segmentFile.empty()) return;
  TSync* sync = gSync.Get();
  TLocalProc::MyDeleteFile(segmentFile, sync != nullptr ? sync->GetActiveSFolder() : nullptr,
                           false);
}

bool TDownloadSegmentThread::SaveToFile() {
  try {
    // The lock keeps this save from interleaving with CheckResponse, which deletes the task's
    // segment rows under the write lock.
    const TScopedLock reading(DTaskData->cs, TLockType::ltLockForRead);
    TSegment row;
    row.Start = Segment.Start;
    row.Finish = Segment.Finish;
    row.DTask_Id = DTaskData->id;
    row.IsUpdate = Segment.IsUpdate;
    return Save(row, parentThread->processType);
  } catch (const std::exception& E) {
    // An exception with empty text is taken as a stop, and the row counts as not saved.
    if (std::string(E.what()).empty()) return false;
    Log().AddException("TDownloadSegmentThread.SaveToFile", E, "");
    throw;
  }
}

void TDownloadSegmentThread::ReserveSpace() {
  const TDownloadCounters counters = TDownloadCounters::Of(parentThread->processType);
  counters.needSpace->fetch_sub(RangeLength());
}

void TDownloadSegmentThread::ReleaseSpace() {
  const TDownloadCounters counters = TDownloadCounters::Of(parentThread->processType);
  const bool sync = parentThread->processType == TProcessType::ptSync;
  counters.needSpace->fetch_add(sync ? RangeLength() - Segment._Current : RangeLength());
}

void TDownloadSegmentThread::PrepareHTTP(THttpClient& http) {
  SetThrottle();
  http.limiter = &IdInterceptThrottler;
  http.receiveBufferSize = 65536;
  http.timeouts.readMs = 30000;
  http.timeouts.connectMs = 60000;
  static_cast<TIdHTTPEx&>(http).ApplyUserProxy();
  if (UserOptions().Proxy.UseProxy) http.timeouts.readMs = 60000;
  http.followRedirects = true;
  http.headers.clear();
  if (!cookies.empty()) {
    // `cookies` holds the whole header line, while the header list wants the value alone: "Cookie:
    // a=1" is cut after the colon and the space to "a=1".
    const std::size_t colon = cookies.find(':');
    http.headers.emplace_back("Cookie",
                              colon == std::string::npos ? cookies : cookies.substr(colon + 2));
  }
  // Both ends are inclusive. A range from 5242880 to 10485759 with 1048576 bytes on disk asks for
  // "bytes=6291456-10485759".
  http.headers.emplace_back("Range", "bytes=" + std::to_string(Segment.Start + Segment._Current) +
                                         "-" + std::to_string(Segment.Finish));
  http.headers.emplace_back("Connection", "close");
  http.onWork = [this](THttpWork work, std::int64_t count) {
    return work != THttpWork::Receiving || OnWork(count);
  };
  http.abort = [] { return CheckExit(false); };
}

void TDownloadSegmentThread::SetThrottle() {
  const TDownloadOptions& options = UserOptions().Download;
  std::int64_t rate = 0;
  if (options.ToLimitSpeed && parentThread->processType != TProcessType::ptUpdate) {
    const TDownloadCounters counters = TDownloadCounters::Of(parentThread->processType);
    const int inLoad = counters.segmentsInLoad->load();
    const double total = static_cast<double>(options.MaxSpeed) * 8;
    // The limit is shared evenly by the segments loading now: a MaxSpeed of 1000 gives 8000, or
    // 2000 each for four. With none in load yet, the first gets the whole. Update downloads keep
    // the rate of 0 that OnWork also sets when the limit is off.
    rate = inLoad > 0 ? std::llround(total / inLoad) : static_cast<std::int64_t>(total);
  }
  IdInterceptThrottler.SetRate(rate);
}

void TDownloadSegmentThread::WaitForWork() {
  try {
    const TDownloadCounters counters = TDownloadCounters::Of(parentThread->processType);
    if (counters.csSegments != nullptr) {
      const std::lock_guard guard(*counters.csSegments);
      while (counters.segmentsInLoad->load() >= kMaxSegmentsInLoad) TMyProc::MySleep(100);
    } else {
      while (counters.segmentsInLoad->load() > kMaxSegmentsInLoad) TMyProc::MySleep(100);
    }
    counters.segmentsInLoad->fetch_add(1);
    // Set right after the count is raised, so that LeaveWork lowers it only for a slot this thread
    // took.
    inWork_ = true;
  } catch (const std::exception& E) {
    if (dynamic_cast<const TEmptyException*>(&E) == nullptr)
      Log().AddException("TDownloadSegmentThread.WaitForWork", E, "");
    throw;
  }
}

void TDownloadSegmentThread::LeaveWork() {
  // Clearing the flag makes a second call harmless: RunAttempt calls this after the body, and
  // RunAttempts calls it again if a later check fails.
  if (!std::exchange(inWork_, false)) return;
  try {
    TDownloadCounters::Of(parentThread->processType).segmentsInLoad->fetch_sub(1);
  } catch (const std::exception&) {
    // The process is gone with the program.
  }
}

void TDownloadSegmentThread::ResetSpeedCounters() {
  const TDateTime now = Now();
  // These are plain fields of the task that several segment threads write at the same time, hence
  // the atomic access.
  std::atomic_ref<TDateTime>(DTaskData->TimeNow).store(now);
  std::atomic_ref<std::int64_t>(DTaskData->SizeNow).store(0);
  DTaskData->AddElapsedSince(now);
}

// Requests the missing part of the range and streams it into the segment file, hashing on the way
// unless the range is the whole file. It marks a reply that cannot be the range in `notTheRange_`
// for CheckResponse to refuse, and raises the MD5 exception itself when a complete range does not
// match.
THttpResponse TDownloadSegmentThread::GetSegment(THttpClient& http) {
  std::unique_ptr<TGetSegmentMD5Thread> md5Thread;
  leadingHash_.reset();
  try {
    // The file already holds the full range, such as 100 bytes of 0 to 99, so no request is made.
    // The empty reply passes CheckResponse because the position is at the range's end.
    if (Segment.Start + Segment._Current > Segment.Finish && Segment.Finish >= 0) return {};
    const bool wholeFile = RangeLength() == DTaskData->FileSize;
    std::string url = RequestUrl(TDesktop::DeleteFileNameFromUrl(URL), CanUseSSL());
    const TAccount& account = Account();
    if (!account.premium && DTaskData->fromCorvane) {
      url += DTaskData->UrlType == TUrlType::utUrlDownload ? account.NotOwnedDDParam.Get()
                                                           : account.OwnedDDParam.Get();
    }
    // The MD5 is asked for in parallel with the body. The helper writes into Segment, and its
    // destructor waits for it, so it cannot write there after this method has left, even by an
    // exception.
    if (Segment._MD5.empty() && !wholeFile)
      md5Thread = std::make_unique<TGetSegmentMD5Thread>(&Segment);
    TMD5Counter counter(SegFileStream.get());
    TStream& target = wholeFile ? static_cast<TStream&>(*SegFileStream) : counter;
    // OnWork gets counts of this reply only and adds this base to obtain the position in the file.
    before_ = SegFileStream->Position();
    notTheRange_ = false;
    // The body goes to the file as it comes, never past the range's end (the
    // file's end for a whole-file reply): a longer reply is cut there,
    // whatever length it states. An encoded body is dropped once it has come.
    std::int64_t room = RangeLength() - before_;
    std::int64_t taken = 0;
    http.onBodyStart = [&](int status, std::int64_t) {
      // Status 200 means that the whole file is coming in place of the range. A range of 5 MiB
      // with 1 MiB on disk has room for 4 MiB, but such a reply to a 20 MiB file may bring all 20.
      if (status == 200) room = DTaskData->FileSize;
    };
    THttpResponse reply;
    try {
      reply = http.Get(url, [&](const char* data, std::size_t size) {
        const auto count = static_cast<std::int64_t>(size);
        // Tested before writing, so a block that would cross the limit is dropped entirely and the
        // request is cut by the exception.
        if (count > room - taken) throw TReplyPastRange();
        target.Write(data, count);
        taken += count;
      });
      notTheRange_ = Encoded(reply);
    } catch (const TReplyPastRange&) {
      notTheRange_ = true;
    }
    // The hash check below reads Segment._MD5, so the helper must have finished. The sleep lets a
    // program stop break the wait.
    if (md5Thread) {
      while (!md5Thread->Finished()) TMyProc::MySleep(10, 10);
    }
    // Checked only for a complete range with a known MD5. When the service gave none, the text is
    // empty and the range is accepted on its length.
    if (!wholeFile && !notTheRange_ && SegFileStream->Position() == RangeLength() &&
        !Segment._MD5.empty() && !SameText(counter.MD5(), Segment._MD5)) {
      throw TMD5CheckDownloadException(DTaskData->id);
    }
    // The hash is kept only if each byte from the file's start to the range's end went through the
    // counter, as the join continues from exactly that point.
    if (!wholeFile && !notTheRange_ && Segment.Start == 0 && counter.Hashed() == RangeLength())
      leadingHash_ = counter.Context();
    return reply;
  } catch (const std::exception& E) {
    if (dynamic_cast<const TEmptyException*>(&E) == nullptr)
      Log().AddException("TDownloadSegmentThread.GetSegment", E, "");
    throw;
  }
}

void TDownloadSegmentThread::CheckResponse(const THttpResponse& reply) {
  if (notTheRange_) {
    // Not the range asked for: none of its bytes are kept.
    UpdateSegmentLoadSize(0, false);
    DeleteSegmentFile();
    DTaskData->responseResult = TDownloadTaskResponse::dtrWrongFile;
    throw TDownloadException("Wrong file received (Different size)");
  }
  // Finish is inclusive: a range of 100 to 199 is complete at 100 bytes, where both sides are 200.
  if (Segment.Start + Segment._Current == Segment.Finish + 1) return;
  // The stream is closed because the steps below rename the file or read it by its path.
  CloseSegmentFile();
  if (reply.contentLength > 0) {
    if (reply.contentLength != DTaskData->FileSize) {
      DTaskData->responseResult = TDownloadTaskResponse::dtrWrongFile;
      throw TDownloadException("Wrong file received (Different size)");
    }
    {
      const TScopedLock writing(DTaskData->cs, TLockType::ltLockForWrite);
      CheckStopped(*DTaskData);
      // The bytes of a whole-file reply are kept as the range from 0; those
      // of a reply of another kind are not to be gone on with.
      if (reply.status == 200 && DTaskData->id != 0) {
        GlobalDB()->DeleteSegmentsOk(DTaskData->id);
      } else {
        DeleteSegmentsOk(*DTaskData, parentThread->processType);
      }
    }
    // This call does not return: it ends in an exception, so the lines after it serve the other
    // statuses only.
    if (reply.status == 200) TakeWholeFileReply(reply);
    DTaskData->responseResult = TDownloadTaskResponse::dtrWrongFile;
    throw TDownloadException(Format("%s (%d)", {std::string("Wrong file received"), reply.status}));
  }
  CheckBodyWithoutLength();
}

void TDownloadSegmentThread::TakeWholeFileReply(const THttpResponse& reply) {
  DTaskData->responseResult = TDownloadTaskResponse::dtrNoPartitialContent;
  const std::int64_t received = reply.contentLength;
  {
    const std::lock_guard relabel(RelabelLock());
    // The body is the file from byte 0: it goes to the start of the segment
    // file, in place of what an earlier run had loaded of the range.
    if (before_ > 0) {
      // The reply was written behind the bytes already on disk, so the first `before_` bytes
      // belong to the old range and are dropped.
      TFileStream file(segmentFile, TFileMode::fmOpenReadWrite | TFileMode::fmShareExclusive, 0,
                       LocalDisk::Open);
      MoveToFront(file, before_);
    }
    Segment.Start = 0;
    Segment.Finish = received - 1;
    const std::string oldFile = segmentFile;
    Segment.GetFileName(true);
    const std::string newFile = TDownloadFiles::SegmentFile(*DTaskData, Segment);
    if (newFile == oldFile) {
      // The range was the whole file already.
    } else if (LocalDisk::Rename(oldFile, newFile) == EEXIST) {
      // The new name is already taken, for instance by another segment that also received the
      // whole file. That copy stays and this one is deleted.
      TSync* sync = gSync.Get();
      TLocalProc::MyDeleteFile(oldFile, sync != nullptr ? sync->GetActiveSFolder() : nullptr,
                               false);
    }
    segmentFile = newFile;
    // CheckResponse has deleted the old rows, so this one, from 0 to the last byte received,
    // records the finished bytes under their new range.
    if (DTaskData->Status != TDownloadTaskStatus::dtsDeleted) SaveToFile();
  }
  throw TDownloadException("Partitial download not supported");
}

// Finds the reason why a range ended short with no usable length. The server may have sent a page
// that explains the failure in an HTML comment; if the last comment is followed by "cause", its
// text becomes the message, otherwise a general one is used. Every path raises.
void TDownloadSegmentThread::CheckBodyWithoutLength() {
  const std::string text = ReadWholeFile(segmentFile);
  const std::size_t open = text.rfind("<!--");
  if (open == std::string::npos) {
    // A range that ended short has lost bytes, whatever the reply said.
    throw TDownloadException("Wrong file received (Response size = 0)");
  }
  const std::size_t close = text.find("-->", open + 4);
  // Takes the text between the marks, 4 being the length of "<!--". A comment that is never closed
  // runs to the end of the file.
  const std::string comment =
      text.substr(open + 4, close == std::string::npos ? std::string::npos : close - open - 4);
  if (text.find("cause", open) == std::string::npos)
    throw TDownloadException("Wrong file received (Response size = 0)");
  throw TDownloadException(comment);
}

// Decides what follows a failed attempt: true passes the failure on and ends the range, false lets
// RunAttempts go round again. A retry is announced in the task's error text and delayed here.
bool TDownloadSegmentThread::HandleSegmentError(const std::exception& E) {
  const std::string message = MessageOf(E);
  // A closed connection is tried again at once, without a log entry or delay. The bytes received
  // so far stay in the file and the next attempt goes on from them.
  if (CaseFold(message).find(CaseFold("connection closed gracefully")) != std::string::npos)
    return false;
  // A request cut because the task stopped is no failure of the range, and
  // must not write over the task's own error.
  if (GetStopped(*DTaskData)) return false;
  ServerNotRespond = dynamic_cast<const EHttpSocketError*>(&E) != nullptr;
  Log().AddException("TDownloadSegmentThread.Execute", E,
                     "File: " + std::to_string(DTaskData->id) + "; " + "URL: " + URL +
                         "; attempt=" + std::to_string(attempt),
                     true);
  if (DTaskData->Status == TDownloadTaskStatus::dtsChanging && !ServerNotRespond) return false;
  // With 3 retries, failures of attempts 1 and 2 wait and go on, and the third is passed on. A
  // connection failure is passed on at once, whatever the attempt.
  if (attempt >= UserOptions().Download.RetriesNumber || ServerNotRespond) return true;
  SetErrorText(*DTaskData, parentThread->processType,
               ErrorsText("retryNumber") + ": " + std::to_string(attempt) + " " +
                   ErrorsText("fileSegmentDownload") + ". " + ErrorsText("messageMy") + ": " +
                   message);
  TMyProc::MySleep(UserOptions().Download.RetryDelay * 1000);
  return false;
}

// Takes an absolute position in the range and adds only the change to the shared totals, so
// concurrent segments can each add their part. From 300 to 500 adds 200; a following 0 takes all
// 500 back. The sync process's total grows by live progress alone, not by resumed bytes or resets.
void TDownloadSegmentThread::UpdateSegmentLoadSize(std::int64_t position, bool fromProgress) {
  const std::int64_t d = position - AWorkCountPrev;
  std::atomic_ref<std::int64_t>(DTaskData->SizeNow).fetch_add(d);
  DTaskData->LoadSize.fetch_add(d);
  if (fromProgress && parentThread->processType == TProcessType::ptSync) {
    try {
      TDownloadCounters::Of(TProcessType::ptSync).loadSize->fetch_add(d);
    } catch (const std::exception& E) {
      Log().AddException("TDownloadSegmentThread.UpdateSegmentLoadSize", E, "");
    }
  }
  AWorkCountPrev = position;
  Segment._Current = position;
}

bool TDownloadSegmentThread::OnWork(std::int64_t count) {
  try {
    const TProcessType pt = parentThread->processType;
    if (IsStopStatus(DTaskData->Status) || CheckExit(false)) {
      UpdateSegmentLoadSize(0, false);
      return false;
    }
    const TDownloadOptions& options = UserOptions().Download;
    if (pt != TProcessType::ptUpdate) {
      const TDesktop* desktop = gDesktop.Get();
      // No desktop object counts as paused. The new status is the task's, so its other segments
      // meet it in the test above and stop as well.
      if (desktop == nullptr || desktop->GetPaused()) {
        UpdateSegmentLoadSize(0, false);
        SetStatus(*DTaskData, pt, TDownloadTaskStatus::dtsStoping);
        return false;
      }
      // Options are read at each progress call, so switching the limit off takes effect during a
      // request. With the planner enabled, the rate set before the request stays.
      if (!options.ToLimitSpeed) {
        IdInterceptThrottler.SetRate(0);
      } else if (!DownloadOptMan().Enabled) {
        SetThrottle();
      }
    }
    UpdateSegmentLoadSize(before_ + count, true);
    if (pt != TProcessType::ptUpdate) {
      Update(*DTaskData, pt);
    } else if (const auto controller = gInterfaceController.Get()) {
      const std::int64_t size = DTaskData->FileSize;
      const std::int64_t loaded = DTaskData->LoadSize;
      // Both values must be above 0, which also avoids a division by zero; 1 of 3 bytes posts 33.
      const WParam percent =
          loaded > 0 && size > 0 ? static_cast<WParam>(std::llround(100.0 * loaded / size)) : 0;
      controller->PostMessage(parentThread->sourceHandle, WM_UPDATE_PROGRESS, percent, 0);
    }
  } catch (const std::exception& E) {
    // Trouble with showing progress is logged only; the request goes on, as true is still
    // returned.
    Log().AddException("TDownloadSegmentThread.OnWork", E, "");
  }
  return true;
}

// -- TGetSegmentMD5Thread --------------------------------------------------

TGetSegmentMD5Thread::TGetSegmentMD5Thread(TSegment* ASegment) : FSegment(ASegment) {
  // Started after FSegment is set, since Execute uses it at once. The segment is not owned and
  // must outlive this thread.
  Start();
}

TGetSegmentMD5Thread::~TGetSegmentMD5Thread() {
  // Waits here, while this object is still whole, because Execute works on its members.
  TerminateAndWait();
}

void TGetSegmentMD5Thread::Execute() {
  try {
    // Cleared first, so a missing service or a failed call leaves an empty text, which GetSegment
    // takes as "no MD5 known".
    FSegment->_MD5.clear();
    const IMyWeb web = AcquireMyWeb();
    if (!web) return;
    // The last argument is a length, hence the + 1: 0 to 99 is 100 bytes.
    FSegment->_MD5 = web->GetSegmentMD5(FSegment->DTask_Id, FSegment->Start,
                                        FSegment->Finish - FSegment->Start + 1);
  } catch (const std::exception& E) {
    Log().AddException("TGetSegmentMD5Thread.Execute", E, "");
  }
}

}  // namespace vexil
