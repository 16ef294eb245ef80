#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/Segment.h"
#include "platform/BandwidthLimiter.h"
#include "platform/Http.h"
#include "platform/Thread.h"
#include "transfer/MD5.h"

namespace vexil {

class TDownloadFileThread;
class TDownloadTask;
class TMemoryFileStream;

// Loads one byte range of a download with a ranged GET into the range's own
// segment file, going on from the file's end where an earlier run stopped.
// It keeps the task's loaded size live, honours pause, stop and the speed
// limit, proves the range by the server's MD5 of it when the server tells
// one, and reports its failure to the task (HandleError). A reply whose body
// runs past the range (or states no end) is cut at the range's end; it, and
// an encoded reply (none is asked for), fail the segment as a wrong reply,
// the segment file's bytes dropped. Frees itself when
// it ends. The task is borrowed: the file thread holds it and waits until
// every segment thread of the file has gone (the task's SegmentsBusy).
class TDownloadSegmentThread : public TThread {
 public:
  // Counts the thread (DownloadSegment) and takes one of the task's busy
  // places; both are given back by the destructor.
  explicit TDownloadSegmentThread(TDownloadTask* ADTask);
  ~TDownloadSegmentThread() override;

  TDownloadFileThread* parentThread = nullptr;
  std::string cookies;  // the "Cookie: " header line, or empty
  TSegment Segment;     // the thread's own copy of the range

  // Records the range as a started segment of the task; false for a silent
  // failure, other failures are logged and raised.
  bool SaveToFile();

 protected:
  void Execute() override;

 private:
  void RunAttempts();
  void RunAttempt();
  void AfterFailure(const std::exception& E);
  void EndWithFailure(const std::exception& E);
  void CheckSegmentFileStream();
  void CloseSegmentFile();
  void DeleteSegmentFile();
  void ReserveSpace();
  void ReleaseSpace();
  void PrepareHTTP(THttpClient& http);
  void SetThrottle();
  void WaitForWork();
  void LeaveWork();
  void ResetSpeedCounters();
  THttpResponse GetSegment(THttpClient& http);
  void CheckResponse(const THttpResponse& reply);
  void KeepFinishedRange();
  void TakeWholeFileReply(const THttpResponse& reply);
  void CheckBodyWithoutLength();
  bool HandleSegmentError(const std::exception& E);
  void UpdateSegmentLoadSize(std::int64_t position, bool fromProgress);
  bool OnWork(std::int64_t count);
  std::int64_t RangeLength() const { return Segment.Finish - Segment.Start + 1; }
  std::int64_t FilePosition();

  TDownloadTask* DTaskData;
  std::int64_t AWorkCountPrev = 0;
  std::unique_ptr<TMemoryFileStream> SegFileStream;
  TBandwidthLimiter IdInterceptThrottler;
  std::string segmentFile;
  std::string URL;
  int attempt = 0;
  bool ServerNotRespond = true;
  bool inWork_ = false;      // holds an in-load place of the process
  std::int64_t before_ = 0;  // bytes in the segment file when the request began
  // The first range's hash once its file holds the whole range, until the
  // attempt has ended well (KeepFinishedRange).
  std::optional<TMD5Context> leadingHash_;
  bool notTheRange_ = false;  // the last reply was not the range: past it, or encoded
};

// Asks the server for the MD5 of a range while the range downloads, and
// puts it into the segment's _MD5 (empty when the server tells none). Starts
// at once; not freed on termination: the segment thread waits for it and
// frees it. The segment is borrowed.
class TGetSegmentMD5Thread : public TThread {
 public:
  explicit TGetSegmentMD5Thread(TSegment* ASegment);
  ~TGetSegmentMD5Thread() override;

 protected:
  void Execute() override;

 private:
  TSegment* FSegment;
};

}  // namespace vexil
