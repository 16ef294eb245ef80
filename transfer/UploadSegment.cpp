/*
 * Runs the upload of one file range on its own thread, from opening the file to judging the
 * server's reply. Execute counts attempts, PostAttempt counts the posts within one, and CheckReply
 * steers both loops by setting their counters to the limit. While a post runs, OnWork adds the
 * sent bytes to the task's shared totals and to loadedSize, from which TakeBackLoaded knows how
 * much to subtract. range_ lives for one attempt, while rangeMD5_ carries its hash to the next.
 */
#include "transfer/UploadSegment.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MyCriticalSection.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/TransferRow.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/IdHTTPEx.h"
#include "transfer/DownloadTaskOutcomes.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/UploadFile.h"

namespace vexil {
namespace {

using D = TDownloadTaskStatus;
using P = TDownloadTaskParam;

constexpr int kPostsPerAttempt = 5;
constexpr int kMaxInLoad = 24;
constexpr int kSendBuffer = 65536;
constexpr int kTimeoutMs = 60000;

constexpr const char* kZeroDcCause = "cause=SkinFilterEx-JasperException-IOException";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool Halted(D status) {
  return status == D::dtsError || status == D::dtsStoping || status == D::dtsDeleted;
}

// Segment threads of one task add to the same plain field, so the sum goes through atomic_ref and
// no addition is lost.
void AddTo(std::int64_t& field, std::int64_t delta) {
  std::atomic_ref<std::int64_t>(field).fetch_add(delta);
}

// One in-load place of the process for the scope (at most 24 posts run at
// once per process).
class TInLoadPlace {
 public:
  // The lock is held through the wait, so testing the count and raising it are one step among
  // constructors: with 23 posts running one more enters and the next waits. Release takes no lock,
  // which lets a place come free meanwhile.
  explicit TInLoadPlace(TUploadFileThread& parent) : count_(parent.SegmentsInLoad()) {
    const std::lock_guard lock(parent.SegmentsLock());
    while (count_.load() >= kMaxInLoad) TMyProc::MySleep(100);
    count_++;
  }
  ~TInLoadPlace() { Release(); }
  TInLoadPlace(const TInLoadPlace&) = delete;
  TInLoadPlace& operator=(const TInLoadPlace&) = delete;
  // held_ makes a second call harmless: PostAttempt releases early, and the destructor then lowers
  // nothing.
  void Release() {
    if (held_) count_--;
    held_ = false;
  }

 private:
  std::atomic<int>& count_;
  bool held_ = true;
};

}  // namespace

TUploadSegmentThread::TUploadSegmentThread(TDownloadTask& task, const TSegment& segment,
                                           TUploadFileThread& parent)
    : UTask(task), parentThread(parent) {
  // One starts per range of every uploaded file: a kept thread runs it.
  RunOnReusedThreads();
  // Entered before Start, so the file thread's wait already counts a segment whose thread has not
  // begun to run.
  UTask.SegmentsBusy.Enter();
  Segment.Start = segment.Start;
  Segment.Finish = segment.Finish;
  Segment.DTask_Id = segment.DTask_Id;
}

TUploadSegmentThread::~TUploadSegmentThread() {
  // The last thing it does: the file thread may end once the count is 0.
  UTask.SegmentsBusy.Leave();
}

bool TUploadSegmentThread::Launch(TDownloadTask& task, const TSegment& segment,
                                  TUploadFileThread& parent) {
  TUploadSegmentThread* thread = nullptr;
  try {
    thread = new TUploadSegmentThread(task, segment, parent);
    thread->SetFreeOnTerminate(true);
    thread->Start();
    return true;
  } catch (...) {
    LogCurrentException("TUploadSegmentThread.Create");
    // The pointer is null when the constructor threw. When Start threw, the destructor gives the
    // SegmentsBusy place back, which would otherwise keep the file thread waiting.
    delete thread;
    return false;
  }
}

int TUploadSegmentThread::Retries() const {
  return UserOptions().Upload.RetriesNumber;
}

void TUploadSegmentThread::Execute() {
  try {
    attempt = 0;
    ServerNotRespond = true;
    bool cutBefore = false;
    while (attempt < Retries() && !GetStopped(UTask)) {
      CheckExit(true, true);
      CheckStopped(UTask);
      ++attempt;
      loadedSize = 0;
      // Stands outside the inner try, so a file that cannot be opened leaves the loop without a
      // retry.
      OpenRange();
      try {
        PostAttempt();
        ReleaseAttempt();
      } catch (const TEmptyException&) {
        ReleaseAttempt();
        throw;
      } catch (const std::exception& E) {
        // A range that cannot be read is not posted again. One whose file
        // ends before it is tried once more after the retry delay: a file
        // saved anew is cut and then written whole again.
        const bool cut = range_ && range_->Cut();
        // The range's flags are read before ReleaseAttempt destroys it. One cut attempt just sets
        // cutBefore, a second in a row makes the range unreadable, and an attempt that fails in
        // another way between them clears the flag.
        const bool unreadable = range_ && (range_->Failed() || (cut && cutBefore));
        cutBefore = cut;
        ReleaseAttempt();
        // The || below skips HandleSegmentError for an unreadable range, so its bytes are taken
        // back here.
        if (unreadable) TakeBackLoaded();
        if (unreadable || HandleSegmentError(E)) throw;
      }
    }
    // Ended by the stop rather than by a stored reply.
    if (attempt < Retries() && GetStopped(UTask)) TakeBackLoaded();
  } catch (const TEmptyException&) {
    // A stopped task keeps none of the bytes of a post cut short.
    if (GetStopped(UTask)) TakeBackLoaded();
  } catch (std::exception& E) {
    ReportFailure(E);
  }
}

// An Exception is prefixed in place and so keeps its class, while an error of a foreign class is
// wrapped in a TUploadException that carries the prefix and its text.
void TUploadSegmentThread::ReportFailure(std::exception& E) {
  const bool proxied = UserOptions().Proxy.UseProxy;
  const bool timeout = dynamic_cast<const EHttpReadTimeout*>(&E) != nullptr;
  Log().AddException(
      timeout && proxied ? "TUploadSegmentThread.Execute (Proxy)" : "TUploadSegmentThread.Execute",
      E);
  const std::string prefix = ErrorsText("fileSegmentUpload") + ": ";
  if (auto* own = dynamic_cast<Exception*>(&E)) {
    own->PrefixMessage(prefix);
    HandleError(UTask, parentThread.processType, *own, parentThread.sourceHandle, false);
  } else if (dynamic_cast<const EHttpSocketError*>(&E) != nullptr) {
    // The outcome of a sync upload tells socket failures apart by their class.
    HandleError(UTask, parentThread.processType, E, parentThread.sourceHandle, false);
  } else {
    HandleError(UTask, parentThread.processType, TUploadException(prefix + E.what()),
                parentThread.sourceHandle, false);
  }
}

void TUploadSegmentThread::OpenRange() {
  if (range_) return;
  const std::string path = UTask.GetPath();
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(path, TFileMode::fmOpenRead | TFileMode::fmShareDenyNone);
  } catch (const EFOpenError&) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) throw TFileExistsException(path);
    LogCurrentException("TUploadSegmentThread.OpenRange", path);
    throw TUploadException(ErrorsText("OpenFile") + ": " + path);
  }
  range_ = std::make_unique<TUploadRange>(std::move(file), path, Segment.Start, Segment.Finish,
                                          rangeMD5_);
}

// Posts the open range until a reply settles it. The for loop has no step of its own: each post
// counts itself, and CheckReply ends the loop by setting postRetries to 5 or by throwing. Two
// refusals and then a stored reply take postRetries through 1, 2 and 3 and then to 5.
void TUploadSegmentThread::PostAttempt() {
  TIdHTTPEx http;
  PrepareHTTP(http);
  CheckStopped(UTask);
  if (UTask.Status == D::dtsGettingData) SetStatus(UTask, parentThread.processType, D::dtsLoading);
  range_->CheckWhole();
  for (postRetries = 0; postRetries < kPostsPerAttempt;) {
    CheckStopped(UTask);
    ++postRetries;
    loadedSize = 0;
    TInLoadPlace place(parentThread);
    // The wait for a place can be long, so a stop is looked for again before sending.
    CheckStopped(UTask);
    ServerNotRespond = true;
    try {
      // A failed connection check is logged and the post goes ahead; a TEmptyException ends the
      // attempt.
      CheckAllConnectionFlags(attempt, UTask.uploadUrl, true, false, false);
    } catch (const TEmptyException&) {
      throw;
    } catch (const std::exception& E) {
      Log().AddException("TUploadSegmentThread.Execute", E, "CheckAllConnectionFlags");
    }
    ServerNotRespond = false;
    ResetSpeedCounters();
    const std::string reply = PostSegment(http, GetPostURL());
    place.Release();
    // What was sent goes on to the whole-file check, as a copy of the range
    // taken before the change would have: the upload as new under way is
    // the file the sync engine's update then follows.
    if (range_->Changed()) {
      Log().AddText("File: " + UTask.name + "; changed while its range from byte " +
                    std::to_string(Segment.Start) + " was sent");
    }
    CheckExit(true, true);
    CheckStopped(UTask);
    CheckReply(reply);
  }
}

// The file is opened again by the next attempt: one that is gone by then
// fails the segment as the Part's missing file.
void TUploadSegmentThread::ReleaseAttempt() {
  if (range_ && !range_->MD5().empty()) rangeMD5_ = range_->MD5();
  range_.reset();
}

// The callbacks use this thread's members, so http must not outlive the thread; PostAttempt keeps
// it as a local. It must also be a TIdHTTPEx, because the cast below is unchecked.
void TUploadSegmentThread::PrepareHTTP(THttpClient& http) {
  limiter_.SetRate(Throttle());
  http.limiter = &limiter_;
  http.sendBufferSize = kSendBuffer;
  http.timeouts.readMs = kTimeoutMs;
  http.timeouts.connectMs = kTimeoutMs;
  http.onWork = [this](THttpWork work, std::int64_t count) { return OnWork(work, count); };
  http.abort = [] { return CheckExit(false); };
  static_cast<TIdHTTPEx&>(http).ApplyUserProxy();
  http.followRedirects = false;
}

// Shares MaxSpeed * 8 evenly among the posts in load: a MaxSpeed of 1000 with 3 posts gives 8000 /
// 3, rounded to 2667. With the limit switched off the answer is 0.
std::int64_t TUploadSegmentThread::Throttle() {
  const TUploadOptions& options = UserOptions().Upload;
  if (!options.ToLimitSpeed) return 0;
  const std::int64_t rate = std::int64_t{options.MaxSpeed} * 8;
  const int inLoad = parentThread.SegmentsInLoad().load();
  return inLoad > 0 ? std::llround(static_cast<double>(rate) / inLoad) : rate;
}

// Takes the running total of the current post and books its growth: counts of 65536 and then
// 131072 add 65536 each time. The rate is set afresh here, so the share follows the number of
// posts in load even in the middle of a post. An error in this bookkeeping is logged and does not
// end the post.
bool TUploadSegmentThread::OnWork(THttpWork work, std::int64_t count) {
  try {
    if (Halted(UTask.Status) || CheckExit(false)) return false;
    if (Desktop().GetPaused()) {
      SetStatus(UTask, parentThread.processType, D::dtsStoping);
      return false;
    }
    limiter_.SetRate(Throttle());
    if (work == THttpWork::Sending && count > 0) {
      const std::int64_t delta = count - AWorkCountPrev;
      UTask.LoadSize.fetch_add(delta);
      AddTo(UTask.SizeNow, delta);
      loadedSize += delta;
      if (auto* total = parentThread.SyncLoadSize()) *total += delta;
      AWorkCountPrev = count;
    }
    Update(UTask, parentThread.processType);
  } catch (...) {
    LogCurrentException("TUploadSegmentThread.OnWork");
  }
  return true;
}

void TUploadSegmentThread::ResetSpeedCounters() {
  const TDateTime now = Now();
  std::atomic_ref<TDateTime>(UTask.TimeNow).store(now);
  std::atomic_ref<std::int64_t>(UTask.SizeNow).store(0);
  UTask.AddElapsedSince(now);
}

// The parameters are appended with an ampersand, so uploadUrl must already carry a query string.
// Id 7 and Start 5242880 add &resumableFileId=7&resumableFirstByte=5242880.
std::string TUploadSegmentThread::GetPostURL() const {
  if (UTask.uploadUrl.empty()) throw TUploadException("UploadURL is empty");
  if (UTask.UploadId < 0) throw TUploadException("UploadId < 0");
  return UTask.uploadUrl +
         Format("&resumableFileId=%d&resumableFirstByte=%d", {UTask.UploadId, Segment.Start});
}

std::string TUploadSegmentThread::PostSegment(const THttpClient& http, const std::string& url) {
  // Each post counts its bytes from 0 again, and the posts of an attempt share one range object,
  // which an earlier post may have read to its end; hence the reset and the Rewind.
  AWorkCountPrev = 0;
  TUploadRange& range = *range_;
  range.Rewind();
  const THttpSource source{
      range.Length(), [&range](char* buffer, std::size_t max) { return range.Read(buffer, max); }};
  // The address keeps the scheme the server gave: an https upload is never
  // sent in the clear.
  return http.Post(url, source, "").body;
}

// The upload-result tag is not enough without one of the two marks. Because a duplicate counts as
// stored, a range sent again after a lost reply still succeeds.
bool TUploadSegmentThread::IsStored(const std::string& reply) {
  return Contains(reply, "<upload-result") &&
         (Contains(reply, "savedFilesOrChunks=\"1\"") || Contains(reply, "duplicate received at"));
}

// A stored reply sets both counters to their limits, which ends both loops without an error. A
// refusal gives the bytes back; the first four return so that PostAttempt posts again, and the
// fifth throws with attempt at its limit, so no further attempt follows.
void TUploadSegmentThread::CheckReply(const std::string& reply) {
  if (IsStored(reply)) {
    postRetries = kPostsPerAttempt;
    attempt = Retries();
    return;
  }
  TakeBackLoaded();
  std::string text = GetAlertText(reply);
  // The marker stays in the reply when the page gave it in its cause comment.
  if (Contains(text, kZeroDcCause) || Contains(reply, kZeroDcCause)) {
    text = "Upload not allowed because of zero dc usability";
    postRetries = kPostsPerAttempt;
  }
  Log().AddText("File: " + UTask.name +
                "; File segment upload failed, fileID = " + std::to_string(UTask.UploadId) + ": (" +
                std::to_string(postRetries) + "): " + text);
  if (postRetries >= kPostsPerAttempt) {
    attempt = Retries();
    throw TUploadException(text);
  }
  const TScopedLock lock(UTask.cs, TLockType::ltLockForWrite);
  UTask.ErrorText = ErrorsText("retryNumber") + ": " + std::to_string(postRetries) + " " +
                    ErrorsText("fileSegmentUpload") + ". " + ErrorsText("messageMy") + ": " + text;
}

// A missing end mark gives the text up to the end of the reply. An alert found with an empty value
// is returned empty, without trying the cause comment.
std::string TUploadSegmentThread::GetAlertText(const std::string& reply) {
  const auto between = [&](const std::string& open, const std::string& close, std::string& text) {
    const std::size_t at = reply.find(open);
    if (at == std::string::npos) return false;
    const std::size_t from = at + open.size();
    const std::size_t end = reply.find(close, from);
    text = reply.substr(from, end == std::string::npos ? std::string::npos : end - from);
    return true;
  };
  std::string text;
  if (between("id=\"alert\" value=\"", "\">", text)) return text;
  if (between("<!-- cause=", "-->", text)) return text;
  return reply;
}

// True ends the segment through ReportFailure, false returns to the loop in Execute. The order of
// the tests matters: a connection closed gracefully is tried again without delay, while a read
// timeout or another socket error ends the segment even with attempts left. Other errors wait
// RetryDelay first.
bool TUploadSegmentThread::HandleSegmentError(const std::exception& E) {
  ServerNotRespond = dynamic_cast<const EHttpSocketError*>(&E) != nullptr;
  if (!ServerNotRespond) TakeBackLoaded();
  std::string message = E.what();
  std::string lower = message;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (Contains(lower, "connection closed gracefully")) return false;
  if (dynamic_cast<const EHttpReadTimeout*>(&E) != nullptr) return true;
  if (attempt >= Retries() || ServerNotRespond) return true;
  Log().AddException("TUploadSegmentThread.Execute", E,
                     "File: " + UTask.name + "; uploadUrl=" + UTask.uploadUrl +
                         "; attempt=" + std::to_string(attempt));
  SetErrorText(UTask, parentThread.processType,
               ErrorsText("retryNumber") + ": " + std::to_string(attempt) + " " +
                   ErrorsText("messageMy") + ": " + message);
  TMyProc::MySleep(UserOptions().Upload.RetryDelay * 1000);
  return false;
}

// Setting loadedSize to 0 makes the call repeatable: after a final refusal both CheckReply and
// HandleSegmentError call it, and nothing is subtracted twice.
void TUploadSegmentThread::TakeBackLoaded() {
  if (loadedSize <= 0) return;
  UTask.LoadSize.fetch_sub(loadedSize);
  AddTo(UTask.SizeNow, -loadedSize);
  loadedSize = 0;
}

}  // namespace vexil
