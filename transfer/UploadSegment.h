#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "foundation/Globals.h"
#include "model/Segment.h"
#include "platform/BandwidthLimiter.h"
#include "platform/Http.h"
#include "platform/Thread.h"
#include "transfer/UploadRange.h"

namespace vexil {

class TDownloadTask;
class TUploadFileThread;

// Sends one byte range of a local file to the task's upload address in one
// POST (the address + "&resumableFileId=<id>&resumableFirstByte=<start>",
// the raw bytes as body) and reads the server's reply to learn whether the
// range was stored. A reply that does not say so is posted again, 5 posts
// an attempt, up to Upload.RetriesNumber attempts; each post reads the
// bytes from the local file as it sends them (TUploadRange), so a segment
// of any length holds only a block of them. A range the disk cannot read
// ends the segment at once, and so does a file that ends before the range
// at two attempts in a row (after one, it may be being saved anew); a file
// that changed while its range was sent goes on to the file thread's
// whole-file check (logged). It
// keeps the task's loaded size live, honours pause, stop and the speed
// limit, and reports a failure that ends it to the task's HandleError.
//
// The task and the file thread are borrowed: the file thread holds both and
// waits until the task's SegmentsBusy (one place per segment thread, given
// back when it ends) is 0. The thread frees itself.
class TUploadSegmentThread : public TThread {
 public:
  // Creates the thread with its own copy of the range and starts it; false
  // (logged under "TUploadSegmentThread.Create") when it could not start.
  static bool Launch(TDownloadTask& task, const TSegment& segment, TUploadFileThread& parent);

  // The readable part of a refusal: the page's alert value, else the text
  // of its "<!-- cause=" comment, else the whole reply.
  static std::string GetAlertText(const std::string& reply);
  // The server stored the range (or held it already).
  static bool IsStored(const std::string& reply);

 protected:
  void Execute() override;

 private:
  TUploadSegmentThread(TDownloadTask& task, const TSegment& segment, TUploadFileThread& parent);
  ~TUploadSegmentThread() override;

  void OpenRange();
  void PostAttempt();
  void ReleaseAttempt();
  void PrepareHTTP(THttpClient& http);
  std::int64_t Throttle();
  bool OnWork(THttpWork work, std::int64_t count);
  void ResetSpeedCounters();
  std::string GetPostURL() const;
  std::string PostSegment(const THttpClient& http, const std::string& url);
  void CheckReply(const std::string& reply);
  bool HandleSegmentError(const std::exception& E);
  void TakeBackLoaded();
  void ReportFailure(std::exception& E);
  int Retries() const;

  TDownloadTask& UTask;
  TUploadFileThread& parentThread;
  TSegment Segment;
  TThreadCounter counter_{&TThreadCount::UploadSegment};
  TBandwidthLimiter limiter_;
  std::unique_ptr<TUploadRange> range_;
  // The range's MD5 as a post read it whole; a later post must read the same.
  std::string rangeMD5_;
  std::int64_t loadedSize = 0;
  std::int64_t AWorkCountPrev = 0;
  int postRetries = 0;
  int attempt = 0;
  bool ServerNotRespond = true;
};

}  // namespace vexil
