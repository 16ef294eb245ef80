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
// itself; the log joins those still running before it is freed.
class TLogSendSessions {
 public:
  ~TLogSendSessions() { JoinAll(); }
  void Start(std::function<void()> body);
  void JoinAll();

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Running> running_;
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
