#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Globals.h"
#include "model/TransferRow.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

class IMyWeb;
class TLoadProcess;
class TSegment;

// The worker that turns one upload task into a complete file on the server:
// it waits for the local file, checks the account's rights and limits, opens
// or resumes the server's upload session, plans the missing ranges, runs one
// segment thread per range, asks the server whether the file is complete and
// equal by MD5, sends again what the server reports missing and sets the
// task loaded. Failures go to the task's HandleError; a stopped task or a
// stopping program ends the thread silently.
//
// It holds a reference to the task and its process until it ends (it frees
// itself); its segment threads borrow both and are waited for before the
// thread ends. Any thread may start it (Launch); the segment threads read
// processType, sourceHandle, csSourceFile and the process's counters.
class TUploadFileThread : public TThread {
 public:
  // Counts the thread, takes a busy job of its process (the sync process
  // for ptSync, else the manual upload process), marks the task as getting
  // data and starts it. Raises what prevented the start (logged under
  // "TUploadFileThread.Create"); TExitException when the sync process is gone.
  static void Launch(TDownloadTask& task, TProcessType processType, WindowHandle sourceHandle);

  const TProcessType processType;
  const WindowHandle sourceHandle;
  std::mutex csSourceFile;  // serializes the segment threads' copies of the local file

  TDownloadTask& Task() { return *FUTask; }
  TLoadProcess& Process() { return *process_; }
  // The process's count of segments now posting, and the lock under which
  // it is raised (the manual or the sync counters by process type).
  std::atomic<int>& SegmentsInLoad();
  std::mutex& SegmentsLock();
  // The sync process's total of bytes uploaded; nil for a manual upload.
  std::atomic<std::int64_t>* SyncLoadSize();

  // The first missing range named by a "File part not transfered" answer:
  // "at byte <n> " and "totalMissingBytes=<count> "; nothing when a label
  // or its blank is missing (logged).
  static std::optional<std::pair<std::int64_t, std::int64_t>> GetSegmentFromMsg(
      const std::string& text);

 protected:
  void Execute() override;

 private:
  TUploadFileThread(TDownloadTask& task, TProcessType processType, WindowHandle sourceHandle,
                    std::shared_ptr<TLoadProcess> process);
  ~TUploadFileThread() override;

  void Upload();
  void WaitForSourceFile();
  void CheckPreviousError();
  void ResetUpload();
  void CheckMaxFileSize();
  void CheckStartedUpload();
  void GetUploadInfo();
  void GetUpdateUploadInfo();
  void CheckUpdateBase(const IMyWeb& web);
  void GetNewFileUploadInfo();
  void TakeUploadInfo(const TFileUploadInfo& info);
  bool MakeFileUploadInfos();
  void StartMD5();
  void CalcSegmentSize();
  void UploadSegments();
  bool CheckFinished();
  std::string LocalMD5();
  void SetUploaded();
  void ReportFailure(const std::exception& E);
  void LeaveProcess();

  // First member, so the count falls last: whoever waits for no file thread
  // to run may free what the members below still reach as they go.
  TThreadCounter counter_{&TThreadCount::UploadFile};
  TOwnedRef<TDownloadTask> FUTask;
  std::shared_ptr<TLoadProcess> process_;
  std::optional<TThreadCounter> beforeWork_;
  bool newFile = false;
  std::string uploadResult;
  std::int64_t segmentSize = 5242880;
  int SCount = 0;
  std::future<void> md5Job_;
};

}  // namespace vexil
