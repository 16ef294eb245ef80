#pragma once

#include <string>

#include "sync/BackgroundQueueThread.h"

namespace vexil {

struct TAttribActionInfoRec {
  std::string Path;
  bool ReadOnly = false;
};

// The attribute worker: sets or clears the read-only state (no write bits,
// regular files only) of a file, or of every file below a folder. Of the
// requests for one path (compared exactly) waiting at once only the last
// is applied. A path that is gone changes nothing; a file that cannot be
// changed is logged and the pass goes on. Runs on its own thread.
class TAttribQueueThread : public TBackgroundQueueThread<TAttribActionInfoRec> {
 public:
  ~TAttribQueueThread() override;

 protected:
  void ProcessList() override;
  const char* Context() const override { return "TAttribQueueThread.Execute"; }

 private:
  static void SetFilesAttrib(const std::string& ADirectory, bool AReadOnly);
  // The change of one file; false (logged under AContext) when it failed.
  static bool SetFileAttrib(const std::string& APath, bool AReadOnly, const char* AContext);
};

// The attribute queue, made by the sync controller's accessor. Any thread.
class TAttribQueueMan : public TCommonOperationQueueMan<TAttribQueueThread> {
 public:
  // Queues the change of a file, or of every file below a folder; false
  // without a worker.
  bool SetReadOnly(const std::string& APath, bool AReadOnly);
};

}  // namespace vexil
