#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "foundation/Globals.h"
#include "platform/Thread.h"
#include "serverapi/MyWeb.h"
#include "transfer/LoadProcess.h"

namespace vexil {

// One queued piece of work of a process's queue.
class TQueueItem {
 public:
  virtual ~TQueueItem() = default;
};

class TDownloadFinishedTask : public TQueueItem {
 public:
  explicit TDownloadFinishedTask(std::int64_t id) : id(id) {}
  std::int64_t id;
};

class TCancelUploadFileTask : public TQueueItem {
 public:
  TCancelUploadFileTask(std::int64_t id, std::string name) : id(id), name(std::move(name)) {}
  std::int64_t id;
  std::string name;
};

class TGetItemInfoTask : public TQueueItem {
 public:
  TGetItemInfoTask(std::int64_t id, bool isFile) : id(id), isFile(isFile) {}
  std::int64_t id;
  bool isFile;
};

// The worker of one queue of a process: handles the queued items one at a
// time, first in first out, and ends (freeing itself) when the queue is
// empty, the program stops or it was told to terminate. It holds its
// process for its whole life. Tasks is used under the slot's lock only.
// It is counted under its kind until the last of its members is gone, so a
// count of 0 means that no queue thread reaches the program's objects any more.
class TQueueThread : public TThread {
  // The first member, so that it is given back after every other one.
  TThreadCounter counter_;

 public:
  TQueueThread(std::shared_ptr<TLoadProcess> parent, TQueueSlot& slot,
               std::atomic<int> TThreadCount::*kind);
  ~TQueueThread() override;

  std::deque<std::unique_ptr<TQueueItem>> Tasks;

 protected:
  void Execute() override;
  virtual void Handle(TQueueItem& item) = 0;
  virtual const char* Context() const = 0;
  // The thread's own server object, made on first use.
  IMyWeb& Web();

  std::shared_ptr<TLoadProcess> Parent;

 private:
  // Takes the first item, or leaves the slot when there is none.
  TQueueItem* Next();
  void LeaveSlot();

  TQueueSlot& slot_;
  bool inSlot_ = true;
  IMyWeb FMyWeb;
};

// Tells the server that a download finished.
class TDownloadFinishedQueueThread : public TQueueThread {
 public:
  TDownloadFinishedQueueThread(std::shared_ptr<TLoadProcess> parent, TQueueSlot& slot)
      : TQueueThread(std::move(parent), slot, &TThreadCount::DownloadFinishedQueue) {}

 protected:
  void Handle(TQueueItem& item) override;
  const char* Context() const override { return "TDownloadFinishedQueueThread.Execute"; }
};

// Cancels unfinished uploads on the server and removes their part files. A
// cancel the server did not take stays in CancelQueue and goes again with
// the next round of the queue and after the next sign-in.
class TCancelUploadFileQueueThread : public TQueueThread {
 public:
  TCancelUploadFileQueueThread(std::shared_ptr<TLoadProcess> parent, TQueueSlot& slot)
      : TQueueThread(std::move(parent), slot, &TThreadCount::CancelUploadFileQueue) {}

 protected:
  void Handle(TQueueItem& item) override;
  const char* Context() const override { return "TCancelUploadFileQueueThread.Execute"; }
};

// Refreshes date, size and download link of a synced item from the server.
class TGetItemInfoQueueThread : public TQueueThread {
 public:
  TGetItemInfoQueueThread(std::shared_ptr<TLoadProcess> parent, TQueueSlot& slot)
      : TQueueThread(std::move(parent), slot, &TThreadCount::GetItemInfoQueue) {}

 protected:
  void Handle(TQueueItem& item) override;
  const char* Context() const override { return "TGetItemInfoQueueThread.Execute"; }
};

// Deletes the part files "<id>_*.part" of an upload from the parts folder.
void DeleteUploadPartFiles(std::int64_t id);

}  // namespace vexil
