/*
 * A worker thread polls a folder for command files and passes their text to a callback. Execute
 * waits for the application state, then repeats Pass and a pause until the thread is terminated or
 * the state goes. Pass checks the driver's flag file, the folder and each candidate file again
 * every time, so a change takes effect at the next pass. The file is removed before its command
 * runs, so a command that ends the program is not met again at the next start.
 */
#include "app/stats/SyncTesterMonitor.h"

#include <algorithm>
#include <vector>

#include "app/stats/SyncTester.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "platform/Clock.h"
#include "platform/PrivateFile.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;
// Bounds each sleep, and so how late a wait notices termination.
constexpr auto kStep = 100ms;
constexpr auto kBetweenCommands = 500ms;
constexpr auto kBeforeReading = 1ms;

void LogFailure(const char* method) {
  if (gLog.Get()) LogCaught(method);
}

bool IsCommandName(const std::string& name) {
  constexpr std::string_view kExtension = ".cmd";
  // The strict comparison leaves out a file named just ".cmd"; the case must match too, so "A.CMD"
  // is no command.
  return name.size() > kExtension.size() &&
         name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

// The command files of the folder by name, in byte order.
std::vector<fs::path> CommandFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (IsCommandName(entry.path().filename().string())) files.push_back(entry.path());
  }
  // Directory iteration has no set order. Names compare as text, so "10.cmd" runs before "2.cmd";
  // drivers need leading zeros for a numeric order.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return files;
}

// Takes the file's text and the file itself, whether or not reading worked.
std::string TakeCommand(const fs::path& file) {
  // The destructor runs after the text is read and also when reading raises; a file that stayed
  // would be first again in the next pass and block those after it.
  struct TRemoveAfter {
    const fs::path& file;
    ~TRemoveAfter() {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  } removeAfter{file};
  return ReadOwnFile(file, TSyncTesterMonitor::kMaxCommandSize);
}

}  // namespace

TSyncTesterMonitor::TSyncTesterMonitor(std::string folder, bool testMode,
                                       std::function<void(const std::string&)> runCommand)
    : FSTFolderName(std::move(folder)), testMode_(testMode), runCommand_(std::move(runCommand)) {}

TSyncTesterMonitor::~TSyncTesterMonitor() {
  // The thread must end here, while the members that Execute uses still exist.
  TerminateAndWait();
}

bool TSyncTesterMonitor::Running() const {
  return !Terminated() && gDesktop.Get() != nullptr;
}

bool TSyncTesterMonitor::Pause(std::chrono::milliseconds total) {
  while (total > 0ms) {
    const auto step = std::min<std::chrono::milliseconds>(total, kStep);
    Clock().Sleep(step);
    total -= step;
    if (!Running()) return false;
  }
  return true;
}

void TSyncTesterMonitor::Execute() {
  try {
    while (!Terminated() && gDesktop.Get() == nullptr) Clock().Sleep(kStep);
    if (!testMode_) return;
    while (Running()) {
      // The inner handler keeps one failed pass from ending the loop.
      try {
        Pass();
      } catch (...) {
        LogFailure("TSyncTesterMonitor.Execute(1)");
      }
      // The pause starts when the pass is over, so a long command delays the next by its own
      // running time as well.
      if (!Pause(kBetweenCommands)) return;
    }
  } catch (...) {
    LogFailure("TSyncTesterMonitor.Execute");
  }
}

void TSyncTesterMonitor::Pass() {
  if (!SyncTesterDriverRuns(FSTFolderName)) return;
  const std::optional<fs::path> file = NextCommandFile();
  if (!file) return;
  Clock().Sleep(kBeforeReading);
  const std::string command = TakeCommand(*file);
  runCommand_(command);
}

bool TSyncTesterMonitor::FolderUsable() {
  if (IsOwnClosedFolder(FSTFolderName)) {
    refusalLogged_ = false;
    return true;
  }
  // One refusal is logged until the folder becomes usable again; the flag needs no lock since only
  // the worker gets here.
  if (!std::exchange(refusalLogged_, true) && gLog.Get()) {
    Log().AddText("Commands are not read: " + FSTFolderName +
                      " is not a folder of this user closed to others",
                  "TSyncTesterMonitor.Execute", false);
  }
  return false;
}

std::optional<fs::path> TSyncTesterMonitor::NextCommandFile() {
  if (!FolderUsable()) return std::nullopt;
  for (const fs::path& file : CommandFiles(FSTFolderName)) {
    // A refused file is passed over, so it does not hold up later names.
    if (IsOwnRegularFile(file)) return file;
  }
  return std::nullopt;
}

}  // namespace vexil
