// The operating-system, shell and worker-thread helpers of the controller.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "foundation/DesktopOpen.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcSystem.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "platform/Clock.h"
#include "platform/Opener.h"
#include "platform/Thread.h"
#include "platform/Trash.h"
#include "platform/TreeAt.h"
#include "platform/Zip.h"

namespace vexil {
namespace fs = std::filesystem;

TOSVersion TInterfaceController::OSVersionOf(const OsVersionRecord& Version) {
  switch (Version.major) {
    case 3:
      return TOSVersion::vwNT3;
    case 4:
      switch (Version.minor) {
        case 0:
          return Version.ntPlatform ? TOSVersion::vwNT4 : TOSVersion::vw95;
        case 10:
          return TOSVersion::vw98;
        case 90:
          return TOSVersion::vwME;
      }
      return TOSVersion::vwUnknown;
    case 5: {
      constexpr TOSVersion kFive[] = {TOSVersion::vwW2K, TOSVersion::vwXP, TOSVersion::vw2003};
      return Version.minor >= 0 && Version.minor <= 2 ? kFive[Version.minor]
                                                      : TOSVersion::vwUnknown;
    }
    case 6: {
      constexpr TOSVersion kSix[] = {TOSVersion::vwVista, TOSVersion::vwWin7, TOSVersion::vwWin8};
      return Version.minor >= 0 && Version.minor <= 2 ? kSix[Version.minor] : TOSVersion::vwUnknown;
    }
  }
  return TOSVersion::vwUnknown;
}

TOSVersion TInterfaceController::GetOSVersion() {
  try {
    const auto version = SystemInfo().OsVersion();
    return version ? OSVersionOf(*version) : TOSVersion::vwUnknown;
  } catch (...) {
    LogCaught("TMyProc.GetOSVersion");
    return TOSVersion::vwUnknown;
  }
}

std::string TInterfaceController::GetVolumeSN(const std::string& drive) {
  // One machine identity for every drive: the machine id stands for the volume.
  (void)drive;
  try {
    const auto id = SystemInfo().MachineId();
    const auto serial = id ? VolumeSerialFromMachineId(*id) : std::nullopt;
    return serial ? std::to_string(*serial) : "0";
  } catch (...) {
    LogCaught("TInterfaceController.GetVolumeSN");
    return "0";
  }
}

std::string TInterfaceController::GetComputerName() {
  try {
    return SystemInfo().HostName().value_or("SyncUser1");
  } catch (...) {
    LogCaught("TInterfaceController.GetComputerName");
    return "SyncUser1";
  }
}

std::string TInterfaceController::GetExecutableAppName() {
  return ExecutablePath();
}

std::uint32_t TInterfaceController::GetCurrentThreadID() {
  return CurrentThreadId();
}

bool TInterfaceController::GetFreeSpace(const std::string& Disk, std::int64_t& AFreeSpace) {
  AFreeSpace = 0;
  try {
    // The "drive root" of a missing folder or of a file is the nearest
    // existing folder above it: the same file system.
    const auto free = FreeSpace(Disk);
    if (!free) {
      return false;
    }
    AFreeSpace = *free;
    return true;
  } catch (...) {
    LogCaught("TLocalProc.GetFreeSpace");
    return false;
  }
}

std::int64_t TInterfaceController::GetFreeSpace(const std::string& Disk) {
  std::int64_t free = 0;
  return GetFreeSpace(Disk, free) ? free : 0;
}

std::string TInterfaceController::GetProxy() {
  return TMyProc::GetProxy();
}

std::string TInterfaceController::GetCookie(const std::string& url) {
  // The desktop keeps no cookie store that programs share.
  (void)url;
  return {};
}

namespace {

// Splits a command line at blanks; double quotes group, as the shell's
// parameter text does. No shell sees it.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::string arg;
  bool quoted = false, started = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      started = true;
    } else if (c == ' ' && !quoted) {
      if (started) {
        args.push_back(arg);
      }
      arg.clear();
      started = false;
    } else {
      arg += c;
      started = true;
    }
  }
  if (started) {
    args.push_back(arg);
  }
  return args;
}

void ShowErrorBox(const char* captionKey, const char* textKey) {
  TMyProc::MessageBox(TranslatedText("Errors", textKey), TranslatedText("Captions", captionKey),
                      mtError, {mbOK});
}

}  // namespace

int TInterfaceController::ShellExecute(const std::string& App, const std::string& CommandLine) {
  // Results as the shell gives them: above 32 started, 2 file not found.
  constexpr int kStarted = 33, kNotFound = 2;
  try {
    std::vector<std::string> argv = SplitCommandLine(CommandLine);
    argv.insert(argv.begin(), App);
    return StartProgram(argv) ? kStarted : kNotFound;
  } catch (...) {
    LogCaught("TInterfaceController.ShellExecute");
    return kNotFound;
  }
}

void TInterfaceController::OpenInternetExplorer(const std::string& URL, bool AUseThread,
                                                bool AOpenNoActive) {
  // The desktop's opener cannot open without activating; AOpenNoActive has no effect.
  (void)AOpenNoActive;
  try {
    if (URL.empty()) {
      ShowErrorBox("emptyLinkErr", "emptyLink");
      return;
    }
    if (AUseThread) {
      TShellExecuteThread::Open(URL);
      return;
    }
    OpenOnDesktop(URL, "openBrowserErr", "openBrowser");
  } catch (...) {
    LogCaught("TLocalProc.OpenInternetExplorer");
    ShowErrorBox("openBrowserErr", "openBrowser");
  }
}

bool TInterfaceController::DeleteToRecycleBin(const std::string& sFileName, bool toRecycle) {
  return DeleteToRecycleBinAt(AT_FDCWD, sFileName, sFileName, toRecycle);
}

bool TInterfaceController::DeleteToRecycleBinAt(int dir, const std::string& name,
                                                const std::string& sFileName, bool toRecycle) {
  try {
    // A handle the caller has just closed may still be held for a moment.
    Clock().Sleep(std::chrono::milliseconds(10));
    struct stat info {};
    if (name.empty() || fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return true;
    }
    std::string error;
    if (toRecycle) {
      MoveToTrashAt(dir, name, fs::absolute(sFileName).string(), error);
    } else if (const int failed = RemoveTreeAt(dir, name)) {
      error = std::strerror(failed);
    }
    if (error.empty()) {
      return true;
    }
    if (TLog* log = gLog.Get()) {
      log->AddText("[Error code: 1] " + sFileName + ": " + error,
                   "TInterfaceController.DeleteToRecycleBin", true);
    }
    return false;
  } catch (...) {
    LogCaught("TInterfaceController.DeleteToRecycleBin");
    return false;
  }
}

bool TInterfaceController::Unzip(const std::string& From, const std::string& ToPath) {
  try {
    std::string error;
    if (vexil::Unzip(From, ToPath, error)) {
      return true;
    }
    throw TLocalException(error);
  } catch (...) {
    LogCaught("TInterfaceController.Unzip");
    return false;
  }
}

void TInterfaceController::BrowseFolder(const std::string& path, bool checkOpened, bool minimized) {
  // No file manager tells which folders it shows, and none opens minimized:
  // the folder always opens in the desktop's file manager.
  (void)checkOpened;
  (void)minimized;
  try {
    std::error_code failed;
    if (path.empty() || !fs::is_directory(path, failed)) {
      return;
    }
    CheckExit(true);
    OpenOnDesktop(path.back() == '/' ? path : path + "/", "browseFolderErr", "BrowseFolder");
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCaught("TLocalProc.BrowseFolder");
  }
}

namespace {
thread_local int comInitialisations = 0;
// A body on a reused thread starts unpaired, as on a thread of its own.
[[maybe_unused]] const bool kComInitialisationsReset =
    (AddThreadStateReset([] { comInitialisations = 0; }), true);
}  // namespace

void TInterfaceController::CoInitialize() {
  CoInitializeEx(0);
}

int TInterfaceController::CoInitializeEx(int CoInit) {
  // No COM here: only the per-thread pairing of the calls is kept.
  (void)CoInit;
  return comInitialisations++ == 0 ? 0 : 1;
}

void TInterfaceController::CoUninitialize() {
  if (comInitialisations > 0) {
    --comInitialisations;
  }
}

void TInterfaceController::MySleepEx(std::uint32_t MSec, bool AUseInThread) {
  if (AUseInThread) {
    TMyProc::MySleep(static_cast<int>(MSec), 50);
    return;
  }
  // The main thread keeps handling its messages while it waits; short
  // pauses between the rounds keep it from spinning a processor.
  constexpr auto kRound = std::chrono::milliseconds(10);
  const auto end = Clock().SteadyNow() + std::chrono::milliseconds(MSec);
  for (;;) {
    CheckExit(true, true);
    ProcessMessages();
    const auto now = Clock().SteadyNow();
    if (now >= end) {
      return;
    }
    Clock().Sleep(std::min<IClock::Duration>(
        kRound, std::chrono::duration_cast<IClock::Duration>(end - now)));
  }
}

void TInterfaceController::SafeWaitFor(TThread& Thread) {
  if (Thread.Terminated()) {
    return;
  }
  try {
    Thread.WaitFor();
  } catch (const EThread&) {
  }
}

int TInterfaceController::KillThread(std::uintptr_t hThread) {
  // No thread is ended by force: a worker that ignores the stop is left to end.
  (void)hThread;
  return 0;
}

void TInterfaceController::OutputDebugString(const std::string& OutputString) {
  if (!OutputString.empty()) {
    std::fprintf(stderr, "%s\n", OutputString.c_str());
  }
}

void TInterfaceController::ProcessMessages() {
  MainLoop().ProcessPending();
}

void TShellExecuteThread::Open(const std::string& AURL) {
  auto* thread = new TShellExecuteThread(AURL);
  FRunning.fetch_add(1);
  thread->SetFreeOnTerminate(true);
  thread->Start();
}

bool WaitForShellThreads(std::chrono::milliseconds bound) {
  // A bound on real threads, not a rule of the program: the real clock.
  const auto end = std::chrono::steady_clock::now() + bound;
  while (TShellExecuteThread::Running() > 0 || gThreadCount.ExplorerRun.load() > 0) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TShellExecuteThread::Execute() {
  try {
    OpenOnDesktop(FURL, "openBrowserErr", "openBrowser");
  } catch (...) {
    LogCaught("TShellExecuteThread.Execute");
  }
}

}  // namespace vexil
