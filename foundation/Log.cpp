/*
 * Queues log entries from many threads and has one writer thread format them and append them to a
 * file. An entry is cleaned by the caller, queued under csFile, taken by the writer, gathered in
 * `pending` and written once the queue runs empty. Trimming, reading or copying the log closes the
 * file and reopens it through SetLogFileNameLocked, holding csFile from start to end. Code that
 * holds both locks takes csFile before fileMutex. Shutdown needs Terminate first, then WaitFor,
 * which joins the threads and writes what is left.
 */
#include "foundation/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "foundation/Desktop.h"
#include "foundation/LogFormat.h"
#include "foundation/LogSendSession.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/PlatformLog.h"
#include "platform/Trash.h"

namespace vexil {
namespace fs = std::filesystem;

namespace {

// Terminate sets its flag without csFile, so its notification can fall between the writer's test
// and its sleep; this timeout limits the delay to 100 ms.
constexpr auto kWriterWait = std::chrono::milliseconds(100);
constexpr auto kUploadEvery = std::chrono::hours(1);
// Compared with ">", so 100 reportable lines are not enough and the 101st makes an upload due.
constexpr int kUploadAfterLines = 100;
constexpr std::uintmax_t kMaxLogBytes = 2 * 1024 * 1024;

// A log file that goes is moved to the desktop's Trash, where the user can
// still read it; one that cannot be moved is deleted.
void DiscardLogFile(const std::string& name) {
  std::string error;
  std::error_code ec;
  if (fs::exists(name, ec) && !MoveToTrash(name, error)) fs::remove(name, ec);
}

bool DebugMode() {
  const TDesktop* desktop = gDesktop.Get();
  return desktop && desktop->Params.debugMode;
}

// Stands in for the debug-output channel of other systems: only in debug mode.
void DebugOutput(const std::string& text) {
  if (DebugMode()) std::fprintf(stderr, "%s\n", text.c_str());
}

// Writes the recent part of the log over it, when its first line is old.
void TrimFile(const std::string& name) {
  std::optional<std::vector<std::string>> kept;
  {
    // The block closes the reader before the same file is opened again for truncation.
    std::ifstream in(name, std::ios::binary);
    if (!in) return;
    kept = TrimLogLines(in, LogNow());
  }
  if (!kept) return;
  std::string text;
  for (const auto& line : *kept) text += line + "\n";
  // O_NOFOLLOW makes the open fail on a symbolic link, so the truncation cannot empty a file that
  // such a link names.
  const int fd = open(name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
  close(fd);
}

}  // namespace

// The most that lines waiting for room on a full disk may hold.
constexpr std::size_t kHeldBack = 256u << 10;

struct TLog::Impl {
  // _csFile: the queue, the file name and the open flag. Reentrant: the
  // platform calls made while the file is reopened may log.
  std::recursive_mutex csFile;
  // The _any variant is needed because std::condition_variable works only with std::mutex, and
  // csFile is recursive.
  std::condition_variable_any eContinue;
  // Set under csFile when there is work. The writer clears it before it drains, so an entry queued
  // during the drain causes another pass.
  bool signalled = false;
  std::deque<std::unique_ptr<RLogItem>> queue;
  std::string logFileName;
  bool isFileOpen = false;
  // Keeps the message about the fallback file to one per log, however often the file is reopened.
  bool fellBack = false;

  // The file itself; held while a line is written or the file is reopened.
  std::recursive_mutex fileMutex;
  // -1 while the file is closed; lines written meanwhile stay in `pending`.
  int fd = -1;
  std::string pending;  // lines written since the last flush

  std::atomic<bool> terminated{false};
  std::thread writer;
  std::mutex sinksMutex;
  TLogUploadSource uploadSource;
  TExceptionEventSink eventSink;
  TLogSendSessions uploads;

  void Enqueue(std::unique_ptr<RLogItem> item) {
    {
      std::lock_guard lock(csFile);
      queue.push_back(std::move(item));
      signalled = true;
    }
    eContinue.notify_one();
  }

  // Flushes first, so that whoever trims, copies or reads the file next finds the lines gathered
  // so far.
  void CloseFile() {
    std::lock_guard lock(fileMutex);
    FlushPending();
    if (fd >= 0) {
      // Withdrawn before the close: afterwards the system may give the same number to another
      // file.
      SetCrashLogFile(-1);
      close(fd);
      fd = -1;
    }
  }

  // Overwrites `fd`, so the caller must have called CloseFile first. A failed open leaves `fd` as
  // it was.
  bool OpenFile(const std::string& name) {
    std::error_code ignored;
    fs::create_directories(fs::path(name).parent_path(), ignored);
    const int opened =
        open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened < 0) return false;
    std::lock_guard lock(fileMutex);
    fd = opened;
    SetCrashLogFile(fd);
    return true;
  }

  // What a full disk did not take, and what comes while the file is closed
  // for a moment, waits for the next flush (its newest kHeldBack bytes, from
  // a line's start): the lines of a full disk's episode are there once it
  // has room. Any other failure loses these lines only.
  void FlushPending() {
    std::lock_guard lock(fileMutex);
    if (fd >= 0 && !pending.empty()) {
      const ssize_t written = write(fd, pending.data(), pending.size());
      // Zero for a partial write, so the bytes not taken stay in `pending` and go first at the
      // next flush.
      const int error = written < 0 ? errno : 0;
      if (written > 0) pending.erase(0, static_cast<std::size_t>(written));
      if (error != 0 && error != ENOSPC) pending.clear();
    }
    if (pending.size() > kHeldBack) {
      // With 300000 bytes waiting, the search starts at 300000 - 262144 = 37856 and the text is
      // cut after the first line break from there. Without a line break there, everything goes.
      const std::size_t cut = pending.find('\n', pending.size() - kHeldBack);
      pending.erase(0, cut == std::string::npos ? pending.size() : cut + 1);
    }
  }

  // Only gathers the line in memory; FlushPending does the disk write.
  void WriteLine(const std::string& line) {
    std::lock_guard lock(fileMutex);
    pending += line;
    pending += '\n';
  }

  // Opens `value` (falling back to the private temp folder once); called
  // under csFile.
  void SetLogFileNameLocked(const std::string& value) {
    CloseFile();
    isFileOpen = false;
    std::string name = value;
    for (;;) {
      if (OpenFile(name)) {
        // Only while no name is set yet. SendSession reopens the file right after it starts an
        // upload, and deleting here again would take away the copy which that upload reads.
        if (logFileName.empty()) DeleteUploadLeftovers(name);
        logFileName = name;
        isFileOpen = true;
        if (name != value && !fellBack) {
          fellBack = true;
          // AddText would drop this message while the application state does not exist; QueueText
          // has no such condition.
          QueueText("Cannot open the log file " + value + "; logging to " + name,
                    "TLog.SetLogFileName");
        }
        return;
      }
      const std::string temp = TempFolder();
      const std::string fallback = temp.empty() ? std::string() : temp + "/vexil.log";
      if (fallback.empty() || fallback == name) {
        // Neither file opened. Keeping the requested name lets the writer go on taking entries,
        // whose lines wait in `pending`, and lets the next reopening try that name again.
        logFileName = value;
        return;
      }
      name = fallback;
    }
  }

  // Copies of the log made for an earlier upload: "<name>.tmp~<n>~".
  static void DeleteUploadLeftovers(const std::string& name) {
    const fs::path path(name);
    // For "vexil.log" the prefix is "vexil.tmp~", which matches the copies "vexil.tmp~1~",
    // "vexil.tmp~2~" that SendSession makes.
    const std::string prefix = path.stem().string() + ".tmp~";
    std::error_code ec;
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().filename().string().rfind(prefix, 0) == 0) {
        std::error_code ignored;
        fs::remove(it->path(), ignored);
      }
    }
  }

  // Queue an entry of the log's own without taking csFile (its holders call these).
  void QueueText(const std::string& text, const std::string& method) {
    auto item = std::make_unique<RLogItem>();
    item->time = LogNow();
    item->methodName = TLog::CleanField(method);
    item->exceptionType = item->exceptionText = "<no>";
    item->AddOn = TLog::CleanField(text);
    queue.push_back(std::move(item));
    signalled = true;
  }
  void QueueException(const std::string& method, const std::exception& e) {
    QueueText("", method);
    // The back of the queue is still the entry just added, because the caller holds csFile.
    queue.back()->exceptionType = ClassName(e);
    queue.back()->exceptionText = TLog::CleanField(e.what());
  }

  // Hands out nothing until a file name is set, so entries logged early in the start wait in the
  // queue. The caller writes the entry after csFile is released.
  std::unique_ptr<RLogItem> Take() {
    std::lock_guard lock(csFile);
    if (logFileName.empty() || queue.empty()) return nullptr;
    auto item = std::move(queue.front());
    queue.pop_front();
    return item;
  }

  bool QueueEmpty() {
    std::lock_guard lock(csFile);
    return queue.empty();
  }
};

TLog::TLog() : impl_(std::make_unique<Impl>()) {
  // Started in the body, when impl_ is complete, because Execute uses it at once.
  impl_->writer = std::thread([this] { Execute(); });
}

TLog::~TLog() {
  Terminate();
  WaitFor();
  impl_->CloseFile();
}

void TLog::Terminate() {
  impl_->terminated = true;
  impl_->eContinue.notify_all();
}

void TLog::WaitFor() {
  // The test allows a second call: StopLog waits first and the destructor then waits again.
  if (impl_->writer.joinable()) impl_->writer.join();
  // Joined after the writer, which can start uploads, and before the last drain, so that entries
  // logged by an upload are written too.
  impl_->uploads.JoinAll();
  // Entries queued after the writer ended are written now: nothing is lost.
  Drain(nullptr, nullptr);
}

// Writes every queued entry. With counters (the writer), counts reportable
// lines and starts an upload when due. False when the application state is
// gone (the writer then ends).
bool TLog::Drain(int* reportable, IClock::SteadyTime* lastUpload) {
  bool stateExists = true;
  while (auto item = impl_->Take()) {
    // Once the state was seen missing this stays false: the remaining entries are still written,
    // but no upload starts.
    stateExists = stateExists && gDesktop.Get() != nullptr;
    if (item->sendToServer && reportable) ++*reportable;
    impl_->WriteLine(FormatLine(*item));
    // Flushes only when the queue has run empty, so a burst of 50 entries goes out in one write
    // instead of 50.
    if (!impl_->QueueEmpty()) continue;
    impl_->FlushPending();
    if (!reportable || !stateExists) continue;
    const auto now = Clock().SteadyNow();
    if (*reportable > kUploadAfterLines || now - *lastUpload > kUploadEvery) {
      *reportable = 0;
      *lastUpload = now;
      // The copy is made before the message below is queued, so that message belongs to the next
      // upload; passed as false, it does not count as reportable.
      SendSession();
      AddText(TranslatedText("Common", "logSendStart"), "<no>", false);
    }
  }
  // Also reached with nothing queued, which gives lines held back by a full disk another try.
  impl_->FlushPending();
  return stateExists;
}

void TLog::Execute() {
  int reportable = 0;
  auto lastUpload = Clock().SteadyNow();
  while (!impl_->terminated) {
    bool signalled;
    {
      std::unique_lock lock(impl_->csFile);
      impl_->eContinue.wait_for(lock, kWriterWait,
                                [&] { return impl_->signalled || impl_->terminated; });
      signalled = impl_->signalled;
      impl_->signalled = false;
    }
    // After an hour without an upload the drain runs even without a signal, but the upload test
    // lies inside Drain's loop, so an idle log starts none until an entry comes.
    if (!signalled && Clock().SteadyNow() - lastUpload <= kUploadEvery) continue;
    try {
      if (!Drain(&reportable, &lastUpload)) return;
    } catch (...) {
      // An exception that left the thread's function would end the whole program. Entries queued
      // from now on are written by the drain in WaitFor.
      return;
    }
  }
}

void TLog::AddException(const std::string& MethodName, const std::exception* ExceptionObj,
                        const std::string& AddOnText, bool SendToServer) {
  try {
    if (ExceptionObj) {
      const auto* own = dynamic_cast<const Exception*>(ExceptionObj);
      DebugOutput("Log exception: " + MethodName + ": [" + ClassName(*ExceptionObj) + "] \"" +
                  ExceptionObj->what() + "\" [" + (own ? own->StackTrace() : "") + "]; " +
                  AddOnText);
    } else {
      DebugOutput("Log exception: " + MethodName + ": " + AddOnText);
    }
    // The cast of a null pointer gives null, so a call without an exception goes on. Silent
    // exceptions have already reached the debug output at this point.
    if (dynamic_cast<const TEmptyException*>(ExceptionObj)) return;
    const bool onExit = CheckExit(false, true);
    auto item = std::make_unique<RLogItem>();
    item->AddOn = CleanField(onExit ? "OnExit > " + AddOnText : AddOnText);
    item->time = LogNow();
    item->methodName = CleanField(MethodName);
    item->sendToServer = SendToServer;
    if (ExceptionObj) {
      DescribeException(*ExceptionObj, onExit, *item);
      TExceptionEventSink sink;
      {
        std::lock_guard lock(impl_->sinksMutex);
        // Copied out so that the sink runs without sinksMutex held and may itself replace the
        // sinks.
        sink = impl_->eventSink;
      }
      if (sink) sink(item->exceptionType, item->exceptionText, MethodName, 1, AddOnText);
    } else {
      item->exceptionType = item->exceptionText = "<no>";
    }
    impl_->Enqueue(std::move(item));
  } catch (...) {
    // The log never raises to its caller.
  }
}

// Class and text of a logged exception; a worker-thread failure also logs
// the kinds of threads that run in large numbers.
void TLog::DescribeException(const std::exception& e, bool onExit, RLogItem& item) {
  item.exceptionType = onExit ? "TExitException" : ClassName(e);
  const auto* withAddon = dynamic_cast<const TMyExceptionWithAddon*>(&e);
  // A non-empty Addon takes the place of what(), it is not added to it.
  item.exceptionText =
      CleanField(withAddon && !withAddon->Addon.empty() ? withAddon->Addon : e.what());
  if (const auto* db = dynamic_cast<const TDBException*>(&e)) {
    // Cleaned a second time because the stack trace can bring line breaks and push the joined text
    // over the length limit again.
    item.exceptionText = CleanField(item.exceptionText + " [" + db->StackTrace() + "]");
  }
  const auto* system = dynamic_cast<const std::system_error*>(&e);
  // This is the code std::thread raises when the system cannot start another thread. The lines
  // about crowded kinds are queued before the exception's own entry and so stand above it in the
  // file.
  if (system && system->code() == std::errc::resource_unavailable_try_again) {
    LogCrowdedThreadKinds();
  }
}

void TLog::LogCrowdedThreadKinds() {
  const auto crowded = TMyProc::GetThreadStat(9);
  if (crowded.empty()) return;
  AddText("Threads with many Instance:", "", true);
  for (auto it = crowded.rbegin(); it != crowded.rend(); ++it) {
    AddText(it->ThreadName + " " + std::to_string(it->Count), "", true);
  }
}

void TLog::AddCurrentException(const std::string& MethodName, const std::string& AddOnText,
                               bool SendToServer) {
  try {
    // Rethrows to learn the type; outside a catch block this would end the program.
    throw;
  } catch (const std::exception& e) {
    AddException(MethodName, &e, AddOnText, SendToServer);
  } catch (...) {
    AddException(MethodName, nullptr, AddOnText, SendToServer);
  }
}

void TLog::AddText(const std::string& Text, const std::string& MethodName, bool SendToServer) {
  try {
    DebugOutput(MethodName == "<no>" ? "Log message: \"" + Text + "\""
                                     : "Log message: " + MethodName + ": \"" + Text + "\"");
    if (!gDesktop.Get()) return;
    auto item = std::make_unique<RLogItem>();
    item->AddOn = CleanField(CheckExit(false, false) ? "OnExit > " + Text : Text);
    item->time = LogNow();
    item->methodName = CleanField(MethodName);
    item->exceptionType = item->exceptionText = "<no>";
    item->sendToServer = SendToServer;
    impl_->Enqueue(std::move(item));
  } catch (...) {
  }
}

void TLog::AddDbgText(const std::string& Text, const std::string& MethodName) {
  if (DebugMode()) AddText(Text, MethodName, false);
}

std::string TLog::LogFileName() const {
  std::lock_guard lock(impl_->csFile);
  return impl_->logFileName;
}

void TLog::SetLogFileName(const std::string& Value) {
  {
    std::lock_guard lock(impl_->csFile);
    impl_->SetLogFileNameLocked(Value);
    // Wakes the writer for the entries that waited in the queue for a file name.
    impl_->signalled = true;
  }
  impl_->eContinue.notify_one();
}

void TLog::Clear(bool toCheckLogDate) {
  // Held until the file is open again. An entry the writer took just before goes to `pending` and
  // is written after the reopening.
  std::lock_guard lock(impl_->csFile);
  const std::string name = impl_->logFileName;
  if (name.empty()) return;
  try {
    impl_->CloseFile();
    std::error_code ec;
    if (!toCheckLogDate) {
      DiscardLogFile(name);
    } else if (!CheckExit(false)) {
      TrimFile(name);
      // On failure file_size returns the largest value, which passes the comparison, so `ec` is
      // tested after the call to keep the file then.
      if (fs::file_size(name, ec) > kMaxLogBytes && !ec) DiscardLogFile(name);
    }
  } catch (...) {
  }
  // Outside the try block, so the log goes on in its file even when the work above failed. After a
  // move to the Trash this creates a new file.
  impl_->SetLogFileNameLocked(name);
}

std::vector<std::string> TLog::GetLog() {
  std::vector<std::string> lines;
  std::lock_guard lock(impl_->csFile);
  const std::string name = impl_->logFileName;
  if (name.empty()) return lines;
  // Closing flushes `pending`, so the result has those lines; entries still in the queue are
  // missing from it.
  impl_->CloseFile();
  try {
    std::ifstream in(name, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  } catch (const std::exception& e) {
    impl_->QueueException("TLog.GetLog", e);
  }
  impl_->SetLogFileNameLocked(name);
  return lines;
}

void TLog::SendSession() {
  std::lock_guard lock(impl_->csFile);
  const std::string name = impl_->logFileName;
  if (name.empty()) return;
  try {
    std::string copy;
    std::error_code ec;
    for (int n = 1; copy.empty() || fs::exists(copy, ec); ++n) {
      // "vexil.log" gives "vexil.tmp~1~", or "vexil.tmp~2~" when the first exists, so the copy of
      // an upload still running is not overwritten.
      copy = fs::path(name).replace_extension(".tmp~" + std::to_string(n) + "~").string();
    }
    impl_->CloseFile();
    if (!fs::copy_file(name, copy, fs::copy_options::none, ec)) {
      // A copy cut short (a full disk) is neither sent nor left behind.
      fs::remove(copy, ec);
    } else {
      // The thread holds `this`, which stays valid because WaitFor joins the uploads before the
      // log is freed.
      impl_->uploads.Start([] { return gDesktop.Get() && !DebugMode(); },
                           [this, copy] { TLogSendSessionThread(*this, copy).Execute(); });
    }
  } catch (...) {
  }
  impl_->SetLogFileNameLocked(name);
}

std::optional<TLogUploadParams> TLog::UploadParams() {
  TLogUploadSource source;
  {
    std::lock_guard lock(impl_->sinksMutex);
    source = impl_->uploadSource;
  }
  // Called without sinksMutex, so the source may take its own time or locks; no source means no
  // parameters.
  return source ? source() : std::nullopt;
}

// While this is held, other threads that log wait and the writer takes nothing. The holder itself
// may log, as csFile is reentrant, and the same thread must call UnLock.
void TLog::Lock() {
  impl_->csFile.lock();
}
void TLog::UnLock() {
  impl_->csFile.unlock();
}

void TLog::WithoutUploads(const std::function<void()>& work) {
  impl_->uploads.WithoutUploads(work);
}

void TLog::SetUploadSource(TLogUploadSource source) {
  std::lock_guard lock(impl_->sinksMutex);
  impl_->uploadSource = std::move(source);
}

void TLog::SetExceptionEventSink(TExceptionEventSink sink) {
  std::lock_guard lock(impl_->sinksMutex);
  impl_->eventSink = std::move(sink);
}

std::string TLog::CleanField(const std::string& text) {
  return CleanLogField(text);
}

std::string TLog::FormatLine(const RLogItem& item) {
  return FormatLogLine(item);
}

void StartLog() {
  if (gLog.Get()) return;
  gLog.Set(std::make_unique<TLog>());
  // Looks gLog up at each message instead of keeping the pointer, so a message that comes when
  // there is no log is dropped.
  SetPlatformLogSink([](const std::string& method, const std::string& text) {
    if (TLog* log = gLog.Get()) log->AddText(text, method, true);
  });
}

void StopLog() noexcept {
  TLog* log = gLog.Get();
  if (!log) return;
  // The sink goes first, so that platform messages stop feeding the log. It is freed last, so code
  // that logs through gLog while the uploads end still finds it.
  SetPlatformLogSink(nullptr);
  log->Terminate();
  log->WaitFor();
  gLog.Free();
}

}  // namespace vexil
