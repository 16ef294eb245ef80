#include "app/controller/NautilusShell.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/Opener.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProgram = "nautilus";
// How long a quit may take before the restart goes on as if it had not
// ended: Nautilus ends its windows and leaves the bus within a second.
constexpr auto kQuitBound = 10s;

// Real time, as KillTask waits for the processes it ended: the restart's
// own waits come after, on the program's clock.
void AwaitQuit() {
  const auto deadline = std::chrono::steady_clock::now() + kQuitBound;
  while (FileManagerRuns() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace

TExplorerShell NautilusShell() {
  TExplorerShell shell = ExplorerShell();
  const std::string program = FindProgram(kProgram);
  if (program.empty()) {
    shell.processName.clear();
    return shell;
  }
  shell.processName = kProgram;
  // Whether the restart found one running: only such a one is started again.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  shell.running = [] { return FileManagerRuns(); };
  // The quit closes its windows: their folders open again once it is back.
  shell.openFolders = [] { return FileManagerOpenFolders(); };
  shell.openFolder = [](const std::string& folder) { ShowFolderInFileManager(folder); };
  shell.stop = [program, ran] {
    ran->store(FileManagerRuns());
    if (!ran->load()) return;
    if (StartProgram({program, "-q"})) AwaitQuit();
  };
  shell.start = [program, ran] {
    if (ran->load()) StartProgram({program, "--gapplication-service"});
  };
  return shell;
}

}  // namespace vexil
