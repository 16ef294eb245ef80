#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"

namespace vexil {

// What the history files keep of a finished manual transfer; the transfer
// engine turns its finished tasks into these.
struct THistoryTask {
  std::string Name;
  std::string URL;  // downloads only
  std::int64_t FileSize = 0;
  std::string Directory;
  TDownloadTaskStatus Status = TDownloadTaskStatus::dtsLoaded;
  std::int64_t Elapsed = 0;
  TDateTime TimeFinish = 0;
  std::int64_t parentID = 0;  // uploads only
  bool isFile = true;
};

// The XML file of finished manual downloads or uploads: one element "Task"
// plus the task's index per kept task. Save and Load never raise.
class TTransferHistory {
 public:
  virtual ~TTransferHistory();
  TTransferHistory(const TTransferHistory&) = delete;
  TTransferHistory& operator=(const TTransferHistory&) = delete;

  // Writes Tasks to Path/FileName (the folder is made when missing).
  void Save();
  // Replaces Tasks with those of the file when it exists; a task that does
  // not read is skipped.
  void Load();

  std::string FileName;
  std::string Path;  // the per-user application folder
  TMyList<THistoryTask> Tasks;

 protected:
  struct TKind {
    const char* className;  // for log contexts
    const char* rootElement;
    bool upload;
  };
  TTransferHistory(const TKind& kind, std::string fileName);

 private:
  TKind kind_;
  std::mutex csFile;
};

class TDownloadHistory : public TTransferHistory {
 public:
  TDownloadHistory();
};

class TUploadHistory : public TTransferHistory {
 public:
  TUploadHistory();
};

}  // namespace vexil
