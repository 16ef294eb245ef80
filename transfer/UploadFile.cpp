/*
 * Carries one upload from Launch to the destructor: Execute calls Upload, which runs its checks in
 * a fixed order, gets a server session, starts the hash and then posts segments in passes until
 * CheckFinished ends them. Failures travel as exceptions to Execute, where TEmptyException ends
 * the run silently and other standard exceptions go to ReportFailure. The task holds what outlives
 * a run (UploadId, uploadUrl, fileDataCenter, md5), so a later run can resume the session or drop
 * it through ResetUpload. The busy job and the task reference are given back in the destructor.
 */
#include "transfer/UploadFile.h"
#include "transfer/TransferThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <vector>

#include "database/DB.h"
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/SyncDates.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "platform/Clock.h"
#include "platform/ReusedThreads.h"
#include "serverapi/Account.h"
#include "serverapi/MyWeb.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/DownloadTaskCompletion.h"
#include "transfer/DownloadTaskOutcomes.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/MD5.h"
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"
#include "transfer/Upload.h"

namespace vexil {
namespace {

using D = TDownloadTaskStatus;
using P = TDownloadTaskParam;

constexpr int kBatchSize = 48;
// The tries are about a second apart, so a source file in use gets roughly five seconds before the
// upload fails.
constexpr int kSourceTries = 5;
constexpr int kMaxSegmentThreads = 48;
// Stays in force when the planner gives no positive size in CalcSegmentSize.
constexpr std::int64_t kInitialSegmentSize = 5242880;

// Only one thread at a time asks the server for a batch of upload-info rows;
// the others then find their row made.
std::mutex& UploadInfoLock() {
  static std::mutex lock;
  return lock;
}

bool Contains(const std::string& text, const std::string& part) {
  // An empty part must not match: find reports it at position 0, so a key without a text would
  // match any error.
  return !part.empty() && text.find(part) != std::string::npos;
}

std::int64_t MillisecondsSince(IClock::SteadyTime start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock().SteadyNow() - start).count();
}

// An immediate transaction on the configuration table for a scope.
class TConfigTransaction {
 public:
  // Only the pointer is kept and it is used again in the destructor, so the name must outlive the
  // scope; a literal does.
  explicit TConfigTransaction(const char* name) : name_(name) {
    GlobalDB()->BeginTransaction(name_, TTableList::tlConfig,
                                 TSQLBeginTransactionType::btImmediate);
  }
  // Runs also when the code in the scope throws, so the transaction is not left open.
  ~TConfigTransaction() { GlobalDB()->EndTransaction(name_, TTableList::tlConfig); }
  TConfigTransaction(const TConfigTransaction&) = delete;
  TConfigTransaction& operator=(const TConfigTransaction&) = delete;

 private:
  const char* name_;
};

// The error texts of an earlier run after which the upload starts anew.
bool NamesBrokenTransfer(const std::string& error) {
  static const char* const kServerTexts[] = {"No file for ID",
                                             "No part of this file",
                                             "network, disk or DB error",
                                             "md5 check failed",
                                             "File part not transfered",
                                             "Upload not allowed because of zero dc usability",
                                             "File must have definite size"};
  // These are keys, compared through the text ErrorsText gives for them now; the server's texts
  // above are matched literally.
  static const char* const kOwnTexts[] = {"fileInLoadUpdated", "spaceNotEnoughOnSite", "moveFile",
                                          "RenameFile", "getSegment"};
  return std::any_of(std::begin(kServerTexts), std::end(kServerTexts),
                     [&](const char* text) { return Contains(error, text); }) ||
         std::any_of(std::begin(kOwnTexts), std::end(kOwnTexts),
                     [&](const char* key) { return Contains(error, ErrorsText(key)); });
}

// A refusal of the batch start as the program's limit exceptions.
[[noreturn]] void RaiseRefusal(const std::string& message, std::int64_t parentID) {
  // The limit status goes first and throws for the refusals it knows. If it returns, the message
  // is matched here, and what remains becomes a plain start failure.
  Account().LimitStatus->RaiseRefusal(message, parentID);
  if (Contains(message, "Specified directory does not exists")) {
    throw TAccountDirectoryExistsException(parentID);
  }
  throw TUploadStartException(message);
}

// The text of `text` after `label` up to the next blank.
std::optional<std::int64_t> NumberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + label.size();
  // The closing blank is required: "at byte 1048576 of" gives 1048576, while a text that ends
  // right after the digits gives nothing.
  const std::size_t blank = text.find(' ', from);
  if (blank == std::string::npos) return std::nullopt;
  return std::stoll(text.substr(from, blank - from));
}

}  // namespace

TUploadFileThread::TUploadFileThread(TDownloadTask& task, TProcessType processType,
                                     WindowHandle sourceHandle,
                                     std::shared_ptr<TLoadProcess> process)
    : processType(processType), sourceHandle(sourceHandle), process_(std::move(process)) {
  // One starts per uploaded file: a kept thread runs it.
  RunOnReusedThreads();
  // The count is raised before FUTask takes the pointer; the reset in the destructor gives it
  // back.
  task.AddRef();
  FUTask.reset(&task);
  // The job counted here is given back by LeaveProcess in the destructor, which also covers an
  // object that Launch deletes because Start failed.
  if (processType == TProcessType::ptSync) {
    if (auto* sync = dynamic_cast<TSyncProcess*>(process_.get())) sync->busyUJobs++;
    AddToActiveTasks(task);
  } else {
    process_->busyJobs++;
  }
}

void TUploadFileThread::Launch(TDownloadTask& task, TProcessType processType,
                               WindowHandle sourceHandle) {
  TUploadFileThread* thread = nullptr;
  try {
    std::shared_ptr<TLoadProcess> process;
    if (processType == TProcessType::ptSync) {
      process = Sync().Process;
      if (!process) throw TExitException();
    } else {
      process = ManualUploadProcess();
    }
    thread = new TUploadFileThread(task, processType, sourceHandle, std::move(process));
    // Set before Start: the running thread sets later states itself, and this one could otherwise
    // overwrite them.
    SetStatus(task, processType, D::dtsGettingData);
    // Must also precede Start. Once started, the thread may end and free itself at any moment, so
    // the pointer is not used again unless Start throws.
    thread->SetFreeOnTerminate(true);
    thread->Start();
  } catch (...) {
    LogCurrentException("TUploadFileThread.Create");
    // Still null when the failure came before the object was made; delete then does nothing.
    delete thread;
    throw;
  }
}

TUploadFileThread::~TUploadFileThread() {
  TDownloadTask& task = *FUTask;
  const bool stopping = CheckExit(false);
  // The change to dtsStoped waits until here, when Execute has already seen the last segment
  // thread go, so a task shown as stopped has no segment still posting.
  if (!stopping && task.Status == D::dtsStoping) {
    CatchAndLog("TUploadFileThread.Destroy", false, [&] {
      SetStatus(task, processType, D::dtsStoped);
      return true;
    });
  }
  if (!CheckExit(false, true)) LeaveProcess();
  CatchAndLog("TUploadFileThread.Destroy2", false, [&] {
    // The hash job uses this object and the task, so it has to end before either goes. Without a
    // job the future is not valid and must not be waited on.
    if (md5Job_.valid()) md5Job_.wait();
    // Nobody may still hold the task's lock when the reference goes.
    { const TScopedLock lock(task.cs, TLockType::ltLockForWrite); }
    FUTask.reset();
    return true;
  });
}

void TUploadFileThread::LeaveProcess() {
  CatchAndLog("TUploadFileThread.Destroy", false, [&] {
    if (processType == TProcessType::ptSync) {
      if (auto* sync = dynamic_cast<TSyncProcess*>(process_.get())) sync->LeaveJob(sync->busyUJobs);
      if (FUTask->Status != D::dtsError) RemoveFromActiveTasks(*FUTask);
      return true;
    }
    // Only the stops the manual process counted are given back.
    int stopping = process_->stopingJobs.load();
    // Lowers the count by one but not below zero; a failed exchange reloads the value, so another
    // thread's change is seen before the next try. With two stops pending, the first thread leaves
    // 1 and holds 2 in its variable; the second takes 1 to 0, holds 1 and so is the one that posts
    // the message.
    while (stopping > 0 && !process_->stopingJobs.compare_exchange_weak(stopping, stopping - 1)) {
    }
    if (stopping == 1) {
      if (const auto controller = gInterfaceController.Get())
        controller->PostMessage(controller->MainHandle(), WM_PROCESSING_STATUS, 0, 0);
    }
    process_->LeaveJob(process_->busyJobs);
    return true;
  });
}

// SegmentsLock chooses by the same two tests, so the counter and the lock that guards it come from
// the same process fields. Change both together.
std::atomic<int>& TUploadFileThread::SegmentsInLoad() {
  if (processType == TProcessType::ptSync) {
    if (auto* sync = dynamic_cast<TSyncProcess*>(process_.get())) return sync->USegmentsInLoad;
  }
  return process_->SegmentsInLoad;
}

std::mutex& TUploadFileThread::SegmentsLock() {
  if (processType == TProcessType::ptSync) {
    if (auto* sync = dynamic_cast<TSyncProcess*>(process_.get())) return sync->csUSegments;
  }
  return process_->csSegments;
}

std::atomic<std::int64_t>* TUploadFileThread::SyncLoadSize() {
  if (processType != TProcessType::ptSync) return nullptr;
  auto* sync = dynamic_cast<TSyncProcess*>(process_.get());
  return sync != nullptr ? &sync->ULoadSize : nullptr;
}

void TUploadFileThread::Execute() {
  // The wait for the segment threads stands after the handlers, so it is reached whether Upload
  // returns, ends silently or fails. Returning earlier would let this object be freed under them.
  try {
    Upload();
  } catch (const TEmptyException&) {
  } catch (const std::exception& E) {
    ReportFailure(E);
  }
  // The segment threads borrow the task and this thread: none may outlive it.
  FUTask->SegmentsBusy.WaitForNone();
}

void TUploadFileThread::ReportFailure(const std::exception& E) {
  TDownloadTask& task = *FUTask;
  bool disableMsg = false;
  // The main window hears of missing space on a free account through a message of its own, so
  // HandleError is given disableMsg.
  if (dynamic_cast<const TAccountFreeSpaceException*>(&E) != nullptr && !Account().premium) {
    if (const auto controller = gInterfaceController.Get())
      controller->PostMessage(controller->MainHandle(), WM_SHOW_NO_SPACE_FREE_ACC, 0, 0);
    disableMsg = true;
  }
  // An exception without text is logged only: HandleError is not called, and the task gets no
  // error from here.
  if (*E.what() == '\0') {
    Log().AddException("TUploadFileThread.Execute", E);
    return;
  }
  Log().AddException("TUploadFileThread.Execute", E, "File: " + task.name);
  if (!CheckExit(false)) HandleError(task, processType, E, sourceHandle, disableMsg);
}

void TUploadFileThread::Upload() {
  TDownloadTask& task = *FUTask;
  newFile = false;
  SCount = 0;
  segmentSize = kInitialSegmentSize;
  // Counts the thread as not yet working until the reset just before the passes; if a check throws
  // first, the destructor of the member ends the count.
  beforeWork_.emplace(&TThreadCount::UploadFileBeforeWork);
  // An update starts after a pause of two seconds, and a stop asked for meanwhile takes effect
  // before the source file is touched.
  if (task.updateFileId > 0) {
    TMyProc::MySleep(2000);
    CheckStopped(task);
  }
  WaitForSourceFile();
  CheckStopped(task);
  // Only a negative size counts as unknown; zero is the valid size of an empty file.
  if (task.FileSize < 0) CheckFileSize(task, processType);
  TAccount& account = Account();
  if (!account.hasRightUpload) throw TUploadException(TranslatedText("Infos", "uploadDenied1"));
  using L = TLimitStatusType;
  account.LimitStatus->CheckStatus({L::lstFileAdd, L::lstFreeSpace}, true);
  account.LimitStatus->CheckStatus(task.parentID, {L::lstFileAdd}, true);
  // Has to precede CheckStartedUpload: if the old error calls for a new start, the session fields
  // are cleared here and the server is not asked about a session already given up.
  CheckPreviousError();
  // An update may lack a parent folder, because updateFileId already names the file on the server.
  if (task.parentID <= 0 && task.updateFileId <= 0) throw TParentNotFoundException(task.parentID);
  CheckMaxFileSize();
  CheckStartedUpload();
  CheckStopped(task);
  if (task.updateFileName.empty()) SetUpdateFileName(task, processType, task.name);
  GetUploadInfo();
  CheckStopped(task);
  StartMD5();
  task.SegmentsBusy.Store(0);
  // Needs GetUploadInfo before it, where newFile is set. The flag is true only when this run took
  // a new file's session row; updates and resumed sessions leave it false.
  GetSegmentsNO(task, processType, newFile);
  CalcSegmentSize();
  beforeWork_.reset();
  // The server may keep reporting a part missing: the passes are bounded,
  // and the last answer is the failure.
  const int passes = std::max(UserOptions().Upload.RetriesNumber, 1);
  for (int pass = 1;; ++pass) {
    CheckExit(true, true);
    // Reserved again for each pass, because UploadSegments gives the same count back when it ends.
    UploadOptMan().ReserveSegments(SCount);
    UploadSegments();
    // True from CheckFinished means that there is nothing to send again, not that the upload
    // succeeded: a text left in uploadResult is thrown below. A RetriesNumber of 0 still gives one
    // pass.
    if (CheckFinished() || pass >= passes) break;
  }
  if (!uploadResult.empty()) throw TUploadException("(uploadFinishFile) " + uploadResult);
  SetUploaded();
}

void TUploadFileThread::WaitForSourceFile() {
  TDownloadTask& task = *FUTask;
  const std::string path = task.GetPath();
  for (int attempt = 1; attempt <= kSourceTries; ++attempt) {
    CheckExit(true, true);
    std::error_code error;
    // A missing file fails at once, since only a busy one is worth waiting for. With the error
    // code, a failed query also ends as TFileExistsException instead of a filesystem exception.
    if (!std::filesystem::is_regular_file(path, error)) throw TFileExistsException(path);
    if (TLocalProc::CanAccessFile(path, true)) return;
    Log().AddDbgText(Format("File \"%s\" is busy", {path}));
    TMyProc::MySleep(1000);
    // Only leaves the wait; the CheckStopped that follows in Upload deals with the stop.
    if (task.Status == D::dtsStoping || task.Status == D::dtsDeleted) return;
  }
  throw TFileBusyException(path);
}

void TUploadFileThread::CheckPreviousError() {
  TDownloadTask& task = *FUTask;
  if (task.ErrorText.empty()) return;
  if (NamesBrokenTransfer(task.ErrorText)) {
    // Something can be left on the server only if a session was opened: an id together with a form
    // address or a data center.
    if (task.UploadId > 0 && (!task.uploadUrl.empty() || task.fileDataCenter > 0)) {
      RemoveIncompleteFile(task, false);
    }
    CheckFileSize(task, processType);
    ResetUpload();
  } else if (Contains(task.ErrorText, ErrorsText("limitExceeded"))) {
    throw TFilesLimitException();
  }
  if (Contains(task.ErrorText, ErrorsText("getSegment")) &&
      TLocalProc::GetFileSizeByName(task.GetPath()) != task.FileSize) {
    CheckFileSize(task, processType);
    ResetUpload();
  }
  task.ErrorText.clear();
  Save(task, processType, {P::dtpErrorText});
}

void TUploadFileThread::ResetUpload() {
  TDownloadTask& task = *FUTask;
  // Clearing the sizes is not enough for a new start: the record of sent segments goes too, and
  // the emptied uploadUrl and fileDataCenter make the session steps open a new one. UploadId stays
  // until SetUploadId replaces it.
  task.LoadSize = 0;
  DeleteSegmentsOk(task, processType);
  const TDateTime now = Now();
  task.ResetElapsed(now);
  task.fileDataCenter = 0;
  task.uploadUrl.clear();
  // The file may have changed since its MD5 was taken (that may be why the
  // upload starts anew): a stale one would fail every run's final check.
  {
    const TScopedLock lock(task.cs, TLockType::ltLockForWrite);
    task.md5.clear();
  }
  // SizeNow and TimeNow are plain fields used through atomic_ref. That protects only against
  // accesses made the same way, so new code should reach them like this too.
  std::atomic_ref<std::int64_t>(task.SizeNow).store(0);
  std::atomic_ref<TDateTime>(task.TimeNow).store(now);
  Save(task, processType, {P::dtpFileDataCenter, P::dtpUploadUrl, P::dtpMD5});
}

void TUploadFileThread::CheckMaxFileSize() {
  TDownloadTask& task = *FUTask;
  TAccount& account = Account();
  // A positive limit is kept in the account for later files; zero or less means unknown and is
  // asked for again by the next upload.
  if (account.MaxFileSize <= 0) {
    if (const IMyWeb web = AcquireMyWeb(task)) account.MaxFileSize = web->getMaxFileSize();
  }
  // An unknown limit (the server could not be asked) refuses nothing.
  if (account.MaxFileSize > 0 && task.FileSize > account.MaxFileSize) {
    throw TFileSizeLimitException(task.GetPath());
  }
}

void TUploadFileThread::CheckStartedUpload() {
  TDownloadTask& task = *FUTask;
  if (task.UploadId <= 0 || (task.uploadUrl.empty() && task.fileDataCenter <= 0)) return;
  const IMyWeb web = AcquireMyWeb(task);
  if (!web) throw TUploadException(ErrorsText("getItemInfo"));
  // The session is still open on the server, so its fields stay and only the missing ranges are
  // sent.
  if (web->uploadStartedFileExists(task.UploadId)) return;
  bool isError = false;
  const TOwnedRef<TMyItem> item = web->getItemInfo(task.UploadId, true, isError);
  if (isError) throw TUploadException(ErrorsText("getItemInfo"));
  if (item && !item->Incomplete() && !item->md5.empty()) {
    // Complete on the server already: the loaded task counts as stopped.
    SetLoaded(task, processType, sourceHandle);
    return;
  }
  // Neither open nor complete on the server: the old session cannot be continued.
  ResetUpload();
}

void TUploadFileThread::GetUploadInfo() {
  if (FUTask->updateFileId > 0) {
    GetUpdateUploadInfo();
  } else {
    GetNewFileUploadInfo();
  }
}

void TUploadFileThread::GetUpdateUploadInfo() {
  TDownloadTask& task = *FUTask;
  const IMyWeb web = AcquireMyWeb(task);
  if (!web) throw TEmptyException();
  if (task.fileDataCenter <= 0 || task.UploadId <= 0) {
    TAccount& account = Account();
    account.UpdateFreeSpace(sourceHandle, false);
    // Tested before the update is started, so a lack of space leaves no started update behind.
    if (account.FreeSpace < task.FileSize) throw TAccountFreeSpaceException();
    const std::int64_t dataCenter = web->getNewFileDataCenter();
    // This and the other empty answers in this method end the run silently, as Execute does not
    // report TEmptyException.
    if (dataCenter == 0) throw TEmptyException();
    const std::int64_t uploadId = web->uploadStartFileUpdate(task.updateFileId, "", task.FileSize);
    if (uploadId <= 0) throw TEmptyException();
    // Stored before the check, because CheckUpdateBase may cancel the started update through the
    // task.
    SetUploadId(task, processType, uploadId);
    CheckUpdateBase(web);
    // Kept only once the base is checked: an upload that ends before that
    // (a failed check, a stop) starts its update and checks it again.
    task.fileDataCenter = dataCenter;
    Save(task, processType, {P::dtpFileDataCenter});
  }
  // Key and form address are fetched on every run; a resumed update skips only the start above.
  const std::string key = web->createUploadSessionKey(task.parentID);
  if (key.empty()) throw TEmptyException();
  const std::string url = web->getUploadFormUrl(static_cast<int>(task.fileDataCenter), key);
  if (url.empty()) throw TEmptyException();
  task.uploadUrl = url;
  Save(task, processType, {P::dtpUploadUrl});
}

// The server's file is the version the local edit was based on (its date is
// the one the synced item knew, compared as the analysis compares them), or
// holds the content this upload sends already. Otherwise it changed elsewhere meanwhile,
// and the update would overwrite a version this computer never saw: the
// sync engine takes the server's version (the local file stays as a
// conflicted copy), the started update is cancelled and the upload ends
// silently. Asked once the update has started: from then on the service
// starts no other computer's update of the file, so no upload finished
// elsewhere can slip in between the check and this one's start.
void TUploadFileThread::CheckUpdateBase(const IMyWeb& web) {
  TDownloadTask& task = *FUTask;
  if (processType != TProcessType::ptSync) return;
  const TOwnedRef<TSyncTask> item = GetSTask(task);
  // Without a synced item or a known date there is no base to compare with, and the update goes
  // on.
  if (!item || item->date == 0) return;
  bool isError = false;
  const TOwnedRef<TMyItem> server = web->getItemInfo(task.updateFileId, true, isError);
  // No answer is a failure and not a go-ahead: the update could replace a version nobody has
  // compared.
  if (isError || !server) throw TUploadException(ErrorsText("getItemInfo"));
  // The local file's MD5 only when the dates differ: the service may hold
  // this content already (an earlier run of this upload that reached the
  // service but failed its end, or the same edit made elsewhere).
  if (server->date == 0 || DatesEqual(server->date, item->date) ||
      SameText(server->md5, item->md5) || SameText(server->md5, LocalMD5())) {
    return;
  }
  Log().AddText(Format("File \"%s\" changed on the server since it was synced: the local "
                       "version is kept as a conflicted copy",
                       {task.GetPath()}),
                "TUploadFileThread.CheckUpdateBase");
  // Only a true answer from the hook cancels the update; on false it continues.
  if (!TransferTaskHooks()->ChangedOnServer(*item, *server)) return;
  CancelUpload(task, false);
  throw TEmptyException();
}

void TUploadFileThread::GetNewFileUploadInfo() {
  TDownloadTask& task = *FUTask;
  // A session kept from an earlier run is used again, and newFile stays false.
  if (task.UploadId > 0 && !task.uploadUrl.empty()) return;
  std::atomic_ref<TDateTime>(task.TimeNow).store(Now());
  std::unique_ptr<TFileUploadInfo> info = GlobalDB()->GetFileUploadInfo(task.id);
  if (!info) {
    const std::lock_guard lock(UploadInfoLock());
    // The lock's holder talks to the server, so the wait for it can be long; an ending program
    // must not begin another batch.
    CheckExit(true, true);
    info = GlobalDB()->GetFileUploadInfo(task.id);
    if (!info) {
      if (!MakeFileUploadInfos()) {
        throw TUploadException(ErrorsText("Execute") + " MakeFileUploadInfos");
      }
      // MakeFileUploadInfos also returns true when the batch held nothing to start, so the row may
      // still be missing and is tested below.
      info = GlobalDB()->GetFileUploadInfo(task.id);
    }
  }
  if (!info) throw TUploadException("fileUploadInfo not found");
  // A refusal is kept in the row of its own file, so it is raised by that task's thread and not by
  // the one that asked for the batch.
  if (!info->message_.empty()) RaiseRefusal(info->message_, task.parentID);
  CheckExit(true);
  {
    // The row goes in the transaction that takes it: one commit instead of
    // two, and no state in which the task holds the session while its row
    // is still there to be taken again.
    const TConfigTransaction transaction("TUploadFileThread.GetUploadInfo");
    TakeUploadInfo(*info);
    newFile = true;
    GlobalDB()->DeleteFileUploadInfo(task.id);
  }
  if (Account().FreeSpace < task.FileSize) throw TAccountFreeSpaceException();
}

void TUploadFileThread::TakeUploadInfo(const TFileUploadInfo& info) {
  TDownloadTask& task = *FUTask;
  // Held over both changes, so another holder of the lock does not meet the new address with the
  // old id.
  const TScopedLock lock(task.cs, TLockType::ltLockForWrite);
  CheckStopped(task);
  task.uploadUrl = info.uploadUrl;
  Save(task, processType, {P::dtpUploadUrl});
  SetUploadId(task, processType, info.fileId);
}

bool TUploadFileThread::MakeFileUploadInfos() {
  const TDownloadTask& task = *FUTask;
  try {
    const std::string id = std::to_string(task.id);
    const auto started = Clock().SteadyNow();
    Log().AddDbgText("id=" + id + ":  0:  ");
    const auto batch = GlobalDB()->GetNewUploadTasks(kBatchSize, task.id);
    Log().AddDbgText("id=" + id + ":  1:  " + std::to_string(MillisecondsSince(started)));
    if (!batch || batch->Count() == 0) return true;
    std::vector<TFileUploadParam> files;
    for (int i = 0; i < batch->Count(); ++i) {
      const TDownloadTask& other = *batch->GetItems(i);
      // The batch query does not tell downloads and folders apart.
      if (other.Action != TSyncTaskAction::staUpload || !other.isFile) continue;
      files.push_back({0, other.parentID,
                       other.updateFileName.empty() ? other.name : other.updateFileName,
                       other.FileSize, other.id});
    }
    if (files.empty()) return true;
    const IMyWeb web = AcquireMyWeb(*FUTask);
    // The answers are not read from the list here; GetNewFileUploadInfo looks for its row in the
    // database afterwards.
    if (!web || !web->SimpleUploadStarts(files)) return false;
    Log().AddDbgText(id + ":  2:  " + std::to_string(MillisecondsSince(started)));
    return true;
  } catch (const TEmptyException&) {
    // Passed on so that the handler below does not turn a silent end into a reported failure.
    throw;
  } catch (...) {
    LogCurrentException("TUploadFileThread.MakeFileUploadInfos");
    return false;
  }
}

void TUploadFileThread::StartMD5() {
  TDownloadTask& task = *FUTask;
  // A known MD5 is not taken again, which is why ResetUpload has to clear it when the file may
  // have changed. The job runs beside the segment threads, so the hash costs little waiting at the
  // end.
  if (!task.md5.empty()) return;
  const std::string path = task.GetPath();
  // Not a thread of its own per file: starting and ending one cost a small
  // file's upload more than its hash.
  md5Job_ = RunOnReusedThread([this, path] {
    CatchAndLog("TUploadFileThread.GetMD5", false, [&] {
      // Hashed before the lock is taken, so reading a large file does not keep others from the
      // task.
      const std::string md5 = MD5DigestToHex(MD5OfFile(path));
      const TScopedLock lock(FUTask->cs, TLockType::ltLockForWrite);
      FUTask->md5 = md5;
      Save(*FUTask, processType, {P::dtpMD5});
      return true;
    });
  });
}

// Takes the first MD5 it finds: the task's field, the database row, the result of the hash job,
// and last a hash made on this thread. CheckUpdateBase calls it before StartMD5 has run, so there
// may be no job yet; the hash made then is returned but not stored in the task.
std::string TUploadFileThread::LocalMD5() {
  TDownloadTask& task = *FUTask;
  {
    const TScopedLock lock(task.cs, TLockType::ltLockForRead);
    if (!task.md5.empty()) return task.md5;
  }
  if (const auto stored = GlobalDB()->GetDTaskById(task.id, true); stored && !stored->md5.empty()) {
    return stored->md5;
  }
  // The read lock is released by now, and must be: the job needs the write lock to store its
  // result, so waiting with the lock held would not end.
  if (md5Job_.valid()) md5Job_.wait();
  {
    const TScopedLock lock(task.cs, TLockType::ltLockForRead);
    if (!task.md5.empty()) return task.md5;
  }
  return CatchAndLog("TUploadFileThread.GetMD5", std::string(),
                     [&] { return MD5DigestToHex(MD5OfFile(task.GetPath())); });
}

void TUploadFileThread::CalcSegmentSize() {
  const TTransferPlan plan = UploadOptMan().PlanTransfer(FUTask->FileSize, UserOptions());
  SCount = plan.count;
  if (plan.size > 0) segmentSize = plan.size;
}

void TUploadFileThread::UploadSegments() {
  const TThreadCounter inWork(&TThreadCount::UploadFileInWork);
  TDownloadTask& task = *FUTask;
  // The planner's slots go back however the pass ends.
  struct TSlots {
    int count;
    ~TSlots() { UploadOptMan().DecSegmentsCount(count); }
  } slots{SCount};
  // Stands after the slots object, so the reserved slots go back even if this check throws.
  CheckStopped(task);
  TBusyCount& busy = task.SegmentsBusy;
  // At least one, since with zero the wait for a free place below could never be satisfied.
  const int perFile = std::max(SCount, 1);
  // Copied first, so the loops do not depend on the task's list staying unchanged while segment
  // threads run.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (int i = 0; i < task.SegmentsNO.Count(); ++i) {
    ranges.emplace_back(task.SegmentsNO.GetItems(i)->Start, task.SegmentsNO.GetItems(i)->Finish);
  }
  TSegment segment;
  segment.DTask_Id = task.id;
  for (const auto& [first, last] : ranges) {
    for (std::int64_t start = first; start <= last; start += segmentSize) {
      segment.Start = start;
      // Both ends are inclusive. The range 0 to 12582911 with a size of 5242880 becomes 0-5242879,
      // 5242880-10485759 and 10485760-12582911.
      segment.Finish = std::min(start + segmentSize - 1, last);
      CheckExit(true, true);
      TMyProc::WaitOn(busy, [&] {
        return busy.Load() < perFile && gThreadCount.UploadSegment.load() <= kMaxSegmentThreads;
      });
      // Checked again because the wait for a free place may have been long.
      CheckExit(true, true);
      Desktop().WaitIfPaused();
      LoadSegment(task, segment, this, "");
      // A stop only ends the handing out; segments already running are still waited for below.
      if (GetStopped(task)) break;
    }
    if (GetStopped(task)) break;
  }
  // A segment still being sent could be reported as missing, so all must be done before
  // CheckFinished asks the server.
  TMyProc::WaitOn(busy, [&] { return busy.Load() <= 0; });
  CheckExit(true, true);
}

bool TUploadFileThread::CheckFinished() {
  const TThreadCounter checking(&TThreadCount::UploadFileCheckMD5);
  TDownloadTask& task = *FUTask;
  CheckStopped(task);
  SetStatus(task, processType, D::dtsCheckingMD5);
  const std::string md5 = LocalMD5();
  if (md5.empty()) throw TCalcMd5Exception(task.GetPath());
  while (task.checkingSha1) {
    TMyProc::MySleep(500);
    CheckStopped(task);
  }
  uploadResult = CheckUploadSuccess(task, processType, md5);
  if (uploadResult.empty()) {
    if (task.TimeSite != 0) {
      if (auto item = GetSTask(task)) {
        // The synced item takes the server's time as its date, the value CheckUpdateBase compares
        // at the next update of this file.
        item->date = task.TimeSite;
        item->Save({TSyncTaskParam::stpDate});
      }
    }
    return true;
  }
  // Sending again helps only against missing parts. For other answers the passes end, and Upload
  // throws the text left in uploadResult.
  if (!Contains(uploadResult, "File part not transfered")) return true;
  const auto missing = GetSegmentFromMsg(uploadResult);
  if (!missing) return true;
  Log().AddText("File: " + task.name + "; TUploadFileThread (Segments): " + uploadResult);
  // The reported range replaces the whole plan, so the next pass sends just that part.
  task.SegmentsNO.ClearItems();
  auto* range = new TSegment;
  range->Start = missing->first;
  range->Finish = missing->second;
  range->DTask_Id = task.id;
  task.SegmentsNO.Add(range);
  return false;
}

std::optional<std::pair<std::int64_t, std::int64_t>> TUploadFileThread::GetSegmentFromMsg(
    const std::string& text) {
  try {
    const auto first = NumberAfter(text, "at byte ");
    const auto count = NumberAfter(text, "totalMissingBytes=");
    // Thrown only to reach the handler below, which logs it and also catches the failure of stoll
    // on text that is no number.
    if (!first || !count) throw TMyException("No missing range in: " + text);
    // The end is inclusive: "at byte 5242880 " with "totalMissingBytes=1048576 " gives 5242880 to
    // 6291455.
    return std::make_pair(*first, *first + *count - 1);
  } catch (...) {
    LogCurrentException("TUploadFileThread.GetSegmentFromMsg");
    return std::nullopt;
  }
}

void TUploadFileThread::SetUploaded() {
  const TThreadCounter setting(&TThreadCount::UploadFileSetLoad);
  TDownloadTask& task = *FUTask;
  task.LoadSize = task.FileSize.load();
  std::atomic_ref<std::int64_t>(task.SizeNow).store(task.FileSize);
  task.TimeFinish = Now();
  // Comes last, so the task already carries its full size and finish time when it is set loaded.
  SetLoaded(task, processType, sourceHandle);
}

}  // namespace vexil
