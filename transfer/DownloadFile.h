#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

class TDownloadTask;
class TMyItem;
class TSyncFolder;
class TSyncTask;
class THttpClient;
class TSegment;
struct THttpResponse;
template <class T>
class TMyOwnedList;

// Turns one download task into the finished file at the task's path: learns
// what to fetch (the account's item, or a URL and its headers), checks the
// limits, the disk and the target, plans the segments, runs one segment
// thread per range, joins the segment files into the temp file, proves it
// by MD5 where the server's is known, puts it in place and sets the task
// loaded. Serves manual (ptDownload), sync (ptSync) and program update
// (ptUpdate) downloads. Holds one reference of the task. Frees itself when
// it ends; every failure but a stop goes to the task's HandleError.
class TDownloadFileThread : public TThread {
 public:
  // Counts the thread, the process's running job and (ptSync) the task in
  // the active downloads, marks the task as getting data and starts the
  // thread. Raises (after undoing the count) when the task is already
  // active or cannot be started; the thread is then not running.
  static void Start(TDownloadTask& DTask, TProcessType pt, WindowHandle h);
  ~TDownloadFileThread() override;

  // What the segment threads read of their file thread.
  const TProcessType processType;
  const WindowHandle sourceHandle;
  std::atomic<int> SegmentCount{1};
  std::string cookies;  // the whole "Cookie: " header line, or empty

  // Joins the segment files, checks the result and moves it into place.
  void RenameTempFile();

 protected:
  void Execute() override;

 private:
  TDownloadFileThread(TDownloadTask& DTask, TProcessType pt, WindowHandle h);
  void Run();
  // Runs one step of the body: a failure other than a stop is logged under
  // the step's context with the file's name and passed on.
  void Step(const char* context, const std::function<void()>& body);
  void GetSiteItem();
  void GetHeaders();
  THttpResponse HeadWithRetries(THttpClient& http);
  void TakeHeaders(const THttpResponse& reply);
  // The file has another size than the task knew: loading starts anew.
  void TakeNewSize(std::int64_t size);
  void CheckDownloadLimit();
  void CheckDestinationDir();
  void CheckTempDir();
  void CheckFileExists();
  void CheckFreeSpace();
  void CheckAlreadyLoaded();
  void CalcSegmentSize();
  void LoadSegments();
  void PlanSegments(TMyOwnedList<TSegment>& planned);
  void StartSegments(TMyOwnedList<TSegment>& planned);
  void AfterSegments(TMyOwnedList<TSegment>& planned);
  void EndJob();
  // The file of the task's one range when it holds the whole file and no
  // joined file was begun; empty otherwise.
  std::string WholeRangeFile(const std::string& tempFile);
  std::string JoinSegments(const std::string& tempFile, TSyncFolder* folder);
  int ResumeJoin(const std::string& tempFile, TMyOwnedList<TSegment>& segments,
                 TSyncFolder* folder);
  void CheckJoinedFile(const std::string& tempFile, const std::string& md5, TSyncFolder* folder);
  void PutInPlace(const std::string& tempFile, const std::string& target, TSyncTask* item,
                  TSyncFolder* folder);
  bool LocalFileIsAsSynced(const std::string& target, const TSyncTask* item) const;

  TOwnedRef<TDownloadTask> DTaskData;
  TOwnedRef<TMyItem> SiteItem;
  std::int64_t segmentSize = 0;
  bool reserved_ = false;    // holds segment slots of the planner
  bool counted_ = false;     // counted as a running job of its process
  bool stepLogged_ = false;  // the failure was logged by its step
};

}  // namespace vexil
