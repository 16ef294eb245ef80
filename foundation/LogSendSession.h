#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexil {

class TLog;

// The log's running uploads. Each runs on its own thread and ends by
// itself; the log joins those still running before it is freed. An upload
// reads the application state, so the state is freed only while no upload
// runs or starts (WithoutUploads).
class TLogSendSessions {
 public:
  ~TLogSendSessions() { JoinAll(); }
  // Starts `body` on a thread of its own when `wanted` (asked under the
  // list's lock, so never while WithoutUploads runs) answers true; false
  // when nothing was started.
  bool Start(const std::function<bool()>& wanted, std::function<void()> body);
  void JoinAll();
  // Runs `work` once every running upload ended, with no upload starting
  // until it returns (a start meanwhile is refused, not deferred).
  void WithoutUploads(const std::function<void()>& work);

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Running> running_;
  int paused_ = 0;  // WithoutUploads calls under way
};

// One upload of a copy of the log to the service.
class TLogSendSessionThread {
 public:
  TLogSendSessionThread(TLog& log, std::string fileName)
      : log_(log), _FileName(std::move(fileName)) {}
  void Execute();

 private:
  std::string Upload();

  TLog& log_;
  std::string _FileName;
};

// Compacts the lines of an upload: only entries after the last line that
// holds `sendStartText` remain; lines for the log only ("!") and empty lines
// go; runs of entries with the same method and text become one line with
// their count, and so do repeated pairs of alternating entries. Raises
// TExitException when the application stops meanwhile.
void CompactLogLines(std::vector<std::string>& lines, const std::string& sendStartText);
// The address of the log upload on the service's web site. The site keeps
// the scheme it was given (never downgraded); a bare host name gets http.
std::string LogUploadUrl(const std::string& site);

}  // namespace vexil
