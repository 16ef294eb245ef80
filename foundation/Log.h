#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "platform/Clock.h"
#include "platform/Http.h"

namespace vexil {

// One entry waiting for the writer.
struct RLogItem {
  double time = 0;  // local time as days since 30.12.1899
  std::string methodName;
  std::string exceptionType;
  std::string exceptionText;
  std::string AddOn;
  bool sendToServer = true;
};

// What an upload of the log needs from the layers above the log; the
// program installs a source, which answers nothing while the user options
// or the account do not exist.
struct TLogUploadParams {
  std::string host;     // the service's web site, "https://name[:port]"
  std::string version;  // "syncv1.4.0.123"
  std::string login;    // the signed-in account's login
  THttpProxy proxy;
  THttpTimeouts timeouts;
};
using TLogUploadSource = std::function<std::optional<TLogUploadParams>()>;

// Analytics event for every logged exception: category, action, label,
// value, extra parameter.
using TExceptionEventSink = std::function<void(const std::string&, const std::string&,
                                               const std::string&, int, const std::string&)>;

// The program's one log: callers queue entries and never wait for disk; the
// log's own thread writes them to the file, uploads the new part of the log
// to the service now and then, and the file is trimmed to its recent entries.
class TLog {
 public:
  TLog();   // starts the writer thread
  ~TLog();  // ends the writer thread after it wrote every queued entry
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // Logs a caught exception (nullptr: none) under the caller's context.
  // Silent exceptions (TEmptyException and its children) are never logged.
  void AddException(const std::string& MethodName, const std::exception* ExceptionObj,
                    const std::string& AddOnText = "", bool SendToServer = true);
  void AddException(const std::string& MethodName, const std::exception& ExceptionObj,
                    const std::string& AddOnText = "", bool SendToServer = true) {
    AddException(MethodName, &ExceptionObj, AddOnText, SendToServer);
  }
  // Logs the exception being handled (inside a catch block).
  void AddCurrentException(const std::string& MethodName, const std::string& AddOnText = "",
                           bool SendToServer = true);
  // A plain text; MethodName "<no>" means no context. Accepted only while
  // the application state exists.
  void AddText(const std::string& Text, const std::string& MethodName = "<no>",
               bool SendToServer = true);
  // AddText without upload, only in debug mode.
  void AddDbgText(const std::string& Text, const std::string& MethodName = "<no>");

  // true: trims the file to its recent entries (one still over 2 MB goes to
  // the desktop's Trash); false: moves it to the Trash. Either way the log
  // goes on in its file.
  void Clear(bool toCheckLogDate);
  // Every line of the file.
  std::vector<std::string> GetLog();
  void Lock();
  void UnLock();
  // Starts an upload of the entries written since the last one.
  void SendSession();

  std::string LogFileName() const;
  void SetLogFileName(const std::string& Value);

  // Tells the writer to end; WaitFor waits until it wrote what was queued
  // and ended, and until running uploads ended.
  void Terminate();
  void WaitFor();

  // Runs `work` once the running uploads ended, and starts none meanwhile:
  // an upload reads the application state, which `work` may free. An upload
  // ends soon once the program stops (its transfer gives up then).
  void WithoutUploads(const std::function<void()>& work);

  void SetUploadSource(TLogUploadSource source);
  void SetExceptionEventSink(TExceptionEventSink sink);

  // One log line of `item` (without line break), as the file holds it.
  static std::string FormatLine(const RLogItem& item);
  // A field as stored: cut to 500 characters plus "...", and NUL, tab,
  // line breaks and "|" turned into blanks.
  static std::string CleanField(const std::string& text);

 private:
  friend class TLogSendSessionThread;
  void Execute();
  bool Drain(int* reportable, IClock::SteadyTime* lastUpload);
  void DescribeException(const std::exception& e, bool onExit, RLogItem& item);
  void LogCrowdedThreadKinds();
  std::optional<TLogUploadParams> UploadParams();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Creates the program's log (writer running, no file yet) and makes it the
// platform layer's log sink.
void StartLog();
// Ends the log's thread (queued entries are written), then frees the log.
void StopLog() noexcept;

}  // namespace vexil
