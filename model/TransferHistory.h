#pragma once

#include <mutex>
#include <string>

#include "foundation/MyList.h"
#include "model/TransferRow.h"

namespace vexil {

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
  std::string Path;              // the per-user application folder
  TMyList<TDownloadTask> Tasks;  // owned: each holds the list's reference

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
