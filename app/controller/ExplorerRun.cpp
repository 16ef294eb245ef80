/*
 * Restarts the desktop's file manager on a self-freeing thread while the user's run-once registry
 * entries are set aside. One shell binding is shared behind a mutex, and a run works on its own
 * copy taken at the start. The open folders are noted before the shell is ended, because they are
 * compared afterwards with what the new shell shows. The run-once key is moved back last, after
 * every wait and also after a failed restart.
 */
#include "app/controller/ExplorerRun.h"

#include <algorithm>
#include <mutex>

#include "explorer/KillTask.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcShell.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/SlotCensus.h"
#include "platform/Registry.h"

namespace vexil {
namespace {

constexpr const char* kContext = "TExplorerRunThread.Execute";
constexpr int kPollSeconds = 10;

std::mutex& ShellLock() {
  static std::mutex lock;
  return lock;
}

// Built on first use, so the binding is ready even when g_shellCensus takes its address during
// static initialization.
TExplorerShell& BoundShell() {
  static TExplorerShell shell{
      "",
      nullptr,
      [] {
        std::vector<std::string> folders;
        TLocalProc::GetOpenFolders(folders);
        return folders;
      },
      [](const std::string& folder) { TInterfaceController::BrowseFolder(folder, false, true); },
      nullptr,
      nullptr};
  return shell;
}

// Whether a binding was made: the desktop's file manager, bound at the
// start, may name no process when none is installed.
bool& ShellBound() {
  static bool bound = false;
  return bound;
}

// A slot of the start-up: the program binds the desktop's file manager.
const TCensusEntry g_shellCensus(&BoundShell(), "ExplorerShell", [] {
  const std::lock_guard guard(ShellLock());
  return ShellBound();
});

bool HoldsEntries(const std::string& key) {
  Registry registry(RegRoot::CurrentUser);
  return registry.KeyExists(key) &&
         (!registry.SubKeyNames(key).empty() || !registry.ValueNames(key).empty());
}

void LogLine(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddText(text, kContext);
}

bool ShellRuns(const TExplorerShell& shell) {
  return shell.running ? shell.running() : TaskRunning(shell.processName);
}

}  // namespace

void SetExplorerShell(TExplorerShell shell) {
  const std::lock_guard guard(ShellLock());
  // Shell and flag change under one lock, so the census cannot see a binding counted as made
  // before it is in place.
  BoundShell() = std::move(shell);
  ShellBound() = true;
}

TExplorerShell ExplorerShell() {
  const std::lock_guard guard(ShellLock());
  // Returns a copy, so the callbacks run without the lock and a later SetExplorerShell does not
  // disturb a restart under way.
  return BoundShell();
}

TExplorerRunThread::TExplorerRunThread() {
  gThreadCount.ExplorerRun.fetch_add(1);
  SetFreeOnTerminate(true);
}

TExplorerRunThread::~TExplorerRunThread() {
  gThreadCount.ExplorerRun.fetch_sub(1);
}

void TExplorerRunThread::Run() {
  (new TExplorerRunThread())->Start();
}

void TExplorerRunThread::Execute() {
  const TExplorerShell shell = ExplorerShell();
  try {
    // Nothing has been stopped yet, so a failure in this block ends the run with the shell
    // untouched.
    if (shell.openFolders) OpenFolderList = shell.openFolders();
    ParkRunOnce();
  } catch (...) {
    LogCaught(kContext);
    return;
  }
  try {
    if (!shell.processName.empty()) {
      RestartShell(shell);
    } else {
      LogLine("No file manager to restart: none is installed");
    }
  } catch (const TExitException&) {
  } catch (...) {
    LogCaught(kContext);
  }
  // Back in place whatever happened since it was parked; moved even empty.
  TLocalProc::RenameKey(RegRoot::CurrentUser, kParked, kRunOnce, true, false);
}

// Entries the user left to run once would run when the shell starts again.
void TExplorerRunThread::ParkRunOnce() {
  if (!HoldsEntries(kRunOnce)) return;
  if (!TLocalProc::RenameKey(RegRoot::CurrentUser, kRunOnce, kParked, true, true)) {
    LogLine("The run-once entries could not be set aside; the restart goes on");
  }
}

void TExplorerRunThread::RestartShell(const TExplorerShell& shell) {
  if (shell.stop) {
    shell.stop();
  } else {
    KillTask(shell.processName);
  }
  TMyProc::MySleep(1000);
  if (!ShellRuns(shell)) {
    // The shell gets time to come back by itself. If it returns after 4 s, the look at 1 s misses
    // it, the one at 11 s finds it, and start is not called.
    TMyProc::MySleep(10000);
    if (!ShellRuns(shell) && shell.start) shell.start();
  }
  WaitForShell(shell);
  ReopenFolders(shell);
  TMyProc::MySleep(3000);
}

void TExplorerRunThread::WaitForShell(const TExplorerShell& shell) {
  // Looks up to 10 times, a second apart. Running out is not reported, and the folders are
  // reopened either way.
  for (int second = 0; second < kPollSeconds; ++second) {
    if (ShellRuns(shell)) {
      TMyProc::MySleep(1000);
      return;
    }
    TMyProc::MySleep(1000);
  }
}

void TExplorerRunThread::ReopenFolders(const TExplorerShell& shell) {
  if (!shell.openFolders || !shell.openFolder) return;
  // Asked again because the new shell may have restored some windows. With /a and /b noted and /b
  // shown now, only /a is opened.
  const std::vector<std::string> open = shell.openFolders();
  for (const std::string& folder : OpenFolderList) {
    const bool shown =
        std::any_of(open.begin(), open.end(), [&](const std::string& o) { return o == folder; });
    if (!shown) shell.openFolder(folder);
  }
}

}  // namespace vexil
