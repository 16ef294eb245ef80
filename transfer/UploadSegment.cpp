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
#include "foundation/LocalProcListings.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/MyCriticalSection.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/TransferRow.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/IdHTTPEx.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/DownloadTaskOutcomes.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/UploadFile.h"

namespace vexil {
namespace {

using D = TDownloadTaskStatus;
using P = TDownloadTaskParam;

constexpr int kPostsPerAttempt = 5;
constexpr int kMaxInLoad = 24;
constexpr int kOpenTries = 5;
constexpr std::int64_t kMaxMemoryBudget = 209715200;  // 200 MiB
constexpr int kSendBuffer = 65536;
constexpr int kTimeoutMs = 60000;
constexpr std::size_t kCopyBlock = 1 << 20;

constexpr const char* kZeroDcCause = "cause=SkinFilterEx-JasperException-IOException";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The memory budget is judged by one segment thread of the program at a time.
std::mutex& MemoryChoiceLock() {
  static std::mutex lock;
  return lock;
}

bool Halted(D status) {
  return status == D::dtsError || status == D::dtsStoping || status == D::dtsDeleted;
}

void AddTo(std::int64_t& field, std::int64_t delta) {
  std::atomic_ref<std::int64_t>(field).fetch_add(delta);
}

// Copies `count` bytes from `from` to `to`; the bytes copied.
std::int64_t CopyBytes(TStream& from, TStream& to, std::int64_t count) {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyBlock)));
  std::int64_t copied = 0;
  while (copied < count) {
    const std::int64_t want = std::min<std::int64_t>(count - copied, buffer.size());
    const std::int64_t got = from.Read(buffer.data(), want);
    if (got <= 0) break;
    to.Write(buffer.data(), got);
    copied += got;
  }
  return copied;
}

// One in-load place of the process for the scope (at most 24 posts run at
// once per process).
class TInLoadPlace {
 public:
  explicit TInLoadPlace(TUploadFileThread& parent) : count_(parent.SegmentsInLoad()) {
    const std::lock_guard lock(parent.SegmentsLock());
    while (count_.load() >= kMaxInLoad) TMyProc::MySleep(100);
    count_++;
  }
  ~TInLoadPlace() { Release(); }
  TInLoadPlace(const TInLoadPlace&) = delete;
  TInLoadPlace& operator=(const TInLoadPlace&) = delete;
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
    while (attempt < Retries() && !GetStopped(UTask)) {
      CheckExit(true, true);
      CheckStopped(UTask);
      ++attempt;
      loadedSize = 0;
      PrepareSegmentStream();
      try {
        PostAttempt();
        ReleaseAttempt();
      } catch (const TEmptyException&) {
        ReleaseAttempt();
        throw;
      } catch (const std::exception& E) {
        ReleaseAttempt();
        if (HandleSegmentError(E)) throw;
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

void TUploadSegmentThread::PrepareSegmentStream() {
  if (SegmentStream) return;
  const std::lock_guard lock(MemoryChoiceLock());
  SegmentStream = GetFileSegmentInStream();
  if (!SegmentStream) throw TUploadException(ErrorsText("getSegment"));
  UploadOptMan().IncSegmentsSize(SegmentStream.get());
}

std::unique_ptr<TStream> TUploadSegmentThread::GetFileSegmentInStream() {
  const std::int64_t length = Segment.Finish - Segment.Start + 1;
  const std::int64_t held = UploadOptMan().SegmentsSize();
  const std::int64_t budget = std::min<std::int64_t>(
      std::llround(static_cast<double>(TLocalProc::GetFreeRAM() + held) / 2), kMaxMemoryBudget);
  if (held + length <= budget) return CopyToMemory();
  try {
    segmentName = GetFileSegment();
    auto stream = std::make_unique<TFileStream>(segmentName,
                                                TFileMode::fmOpenRead | TFileMode::fmShareDenyNone);
    stream->SetPosition(0);
    return stream;
  } catch (const TEmptyException&) {
    throw;
  } catch (const TFileExistsException&) {
    throw;
  } catch (...) {
    LogCurrentException("TUploadSegmentThread.GetFileSegmentInStream2");
    std::error_code error;
    if (!segmentName.empty()) std::filesystem::remove(segmentName, error);
    segmentName.clear();
    return nullptr;
  }
}

std::unique_ptr<TStream> TUploadSegmentThread::CopyToMemory() {
  const std::string path = UTask.GetPath();
  try {
    TFileStream file(path, TFileMode::fmOpenRead | TFileMode::fmShareDenyNone);
    file.Seek(Segment.Start, TSeekOrigin::soBeginning);
    // The stream is sized for the range at once and read into in place: a
    // stream grown by its writes would hold up to twice the range while it
    // moves to a larger block, and a little more than the range after.
    const std::int64_t length = Segment.Finish - Segment.Start + 1;
    auto memory = std::make_unique<TMemoryStream>();
    memory->SetSize(length);
    std::int64_t copied = 0;
    while (copied < length) {
      const std::int64_t got =
          file.Read(memory->Memory() + copied, std::min<std::int64_t>(length - copied, kCopyBlock));
      if (got <= 0) break;
      copied += got;
    }
    memory->SetSize(copied);
    memory->SetPosition(0);
    return memory;
  } catch (const EFOpenError&) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) throw TFileExistsException(path);
    LogCurrentException("TUploadSegmentThread.GetFileSegmentInStream3", path);
    throw;
  } catch (...) {
    LogCurrentException("TUploadSegmentThread.GetFileSegmentInStream3", path);
    throw;
  }
}

std::string TUploadSegmentThread::PartFileName(std::int64_t uploadId, const TSegment& segment) {
  return (std::filesystem::path(Desktop().Path.partsDir) /
          Format("%d_%d-%d.part", {uploadId, segment.Start, segment.Finish}))
      .string();
}

std::string TUploadSegmentThread::GetFileSegment() {
  try {
    const std::lock_guard lock(parentThread.csSourceFile);
    const std::string path = UTask.GetPath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw TFileExistsException(path);
    std::unique_ptr<TFileStream> file;
    for (int tries = 1; tries <= kOpenTries && !file; ++tries) {
      if (Halted(UTask.Status)) throw TEmptyException();
      try {
        file =
            std::make_unique<TFileStream>(path, TFileMode::fmOpenRead | TFileMode::fmShareDenyNone);
      } catch (const EFOpenError&) {
        if (tries < kOpenTries) TMyProc::MySleep(10000);
      }
    }
    if (!file) throw TUploadException(ErrorsText("OpenFile") + ": " + path);
    if (file->Seek(Segment.Start, TSeekOrigin::soBeginning) != Segment.Start) {
      throw TUploadException(ErrorsText("getSegmentAtByte1") + " " + std::to_string(Segment.Start) +
                             " " + ErrorsText("getSegmentAtByte2") + ": " + path);
    }
    std::filesystem::create_directories(Desktop().Path.partsDir);
    const std::string name = PartFileName(UTask.UploadId, Segment);
    const std::int64_t length = Segment.Finish - Segment.Start + 1;
    // A part file cut short (by a crash while it was written) is made again.
    if (TLocalProc::GetFileSizeByName(name) != length) {
      TFileStream part(name, TFileMode::fmCreate);
      if (CopyBytes(*file, part, length) != length) {
        throw TUploadException(ErrorsText("writeSegment") + ": " + name);
      }
    }
    return name;
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TUploadSegmentThread.GetFileSegment");
    throw;
  }
}

void TUploadSegmentThread::PostAttempt() {
  TIdHTTPEx http;
  PrepareHTTP(http);
  CheckStopped(UTask);
  if (UTask.Status == D::dtsGettingData) SetStatus(UTask, parentThread.processType, D::dtsLoading);
  for (postRetries = 0; postRetries < kPostsPerAttempt;) {
    CheckStopped(UTask);
    ++postRetries;
    loadedSize = 0;
    TInLoadPlace place(parentThread);
    CheckStopped(UTask);
    ServerNotRespond = true;
    try {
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
    CheckExit(true, true);
    CheckStopped(UTask);
    CheckReply(reply);
  }
}

void TUploadSegmentThread::ReleaseAttempt() {
  UploadOptMan().DecSegmentsSize(SegmentStream, true);
  if (!segmentName.empty() && !CheckExit(false)) {
    std::error_code error;
    std::filesystem::remove(segmentName, error);
  }
  segmentName.clear();
}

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

std::int64_t TUploadSegmentThread::Throttle() {
  const TUploadOptions& options = UserOptions().Upload;
  if (!options.ToLimitSpeed) return 0;
  const std::int64_t rate = std::int64_t{options.MaxSpeed} * 8;
  const int inLoad = parentThread.SegmentsInLoad().load();
  return inLoad > 0 ? std::llround(static_cast<double>(rate) / inLoad) : rate;
}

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

std::string TUploadSegmentThread::GetPostURL() const {
  if (UTask.uploadUrl.empty()) throw TUploadException("UploadURL is empty");
  if (UTask.UploadId < 0) throw TUploadException("UploadId < 0");
  return UTask.uploadUrl +
         Format("&resumableFileId=%d&resumableFirstByte=%d", {UTask.UploadId, Segment.Start});
}

std::string TUploadSegmentThread::PostSegment(const THttpClient& http, const std::string& url) {
  AWorkCountPrev = 0;
  TStream& stream = *SegmentStream;
  stream.SetPosition(0);
  const THttpSource source{
      stream.GetSize(), [&stream](char* buffer, std::size_t max) {
        return static_cast<std::size_t>(stream.Read(buffer, static_cast<std::int64_t>(max)));
      }};
  // The address keeps the scheme the server gave: an https upload is never
  // sent in the clear.
  return http.Post(url, source, "").body;
}

bool TUploadSegmentThread::IsStored(const std::string& reply) {
  return Contains(reply, "<upload-result") &&
         (Contains(reply, "savedFilesOrChunks=\"1\"") || Contains(reply, "duplicate received at"));
}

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

void TUploadSegmentThread::TakeBackLoaded() {
  if (loadedSize <= 0) return;
  UTask.LoadSize.fetch_sub(loadedSize);
  AddTo(UTask.SizeNow, -loadedSize);
  loadedSize = 0;
}

}  // namespace vexil
