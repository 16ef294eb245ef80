#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "foundation/InterfaceController.h"
#include "platform/MessageBus.h"

namespace vexil::host {

// The main window of a test host, on a message loop of its own: asks the
// user the delete question as the main window does and drops the workers'
// other messages.
class THostWindow : public IMainWindowState {
 public:
  THostWindow();
  ~THostWindow() override;
  bool MainFormVisible() override { return false; }
  void ShowApplicationWindow() override {}
  WindowHandle GetHandle() override { return handle_; }

 private:
  MessageLoop loop_;
  WindowHandle handle_ = 0;
  std::thread thread_;
};

// "--name value" pairs of the command line.
std::map<std::string, std::string> ReadArguments(int argc, char** argv);

// Moves HOME, the XDG folders and TMPDIR below `dir`, as the tests' sandbox
// lays them out, so that two hosts of one test keep apart.
void EnterSandbox(const std::string& dir);

// The program as far as the hosts need it: log, user options (read from
// userDir/options.xml when there), the application state's folders and the
// interface controller. The computer name is the host's identity in the
// server history.
void StartProgram(const std::string& userDir, const std::string& computerName);

// Signs in at `api` with the account's limits as the account data load
// brings them; false when refused.
bool SignIn(const std::string& api, const std::string& login, const std::string& password);

// Opens the user's sync.db and makes the sync controller with its transfer
// process. Transfers a killed run left unfinished are stopped, as the
// program's sign-in stops them, when the sync engine runs (its folder
// analysis starts them again); else they are ready for the transfer process.
void OpenUserData(const std::string& userDir, bool engine);

// Ends the process without tearing the program down under threads that are
// still on their way out.
[[noreturn]] void EndProgram(int code);

// The whole engine, headless, on the sync folder rooted at `root` (made
// for the account's root folder on the first run): synchronizes it, runs
// the history timer and returns once nothing is left to do (0), or after
// boundSeconds (3).
int RunSyncEngine(WindowHandle window, const std::string& root, int boundSeconds);

// The same engine kept running for a test that changes the trees meanwhile:
// every 200 ms `statusFile` is rewritten with "idle=0|1" (nothing left to do
// but the history's polling for a whole second) and "errors=N" (items in error), until boundSeconds
// have passed (3) or the process is ended. The overlay file is kept in the
// user's folder.
int ServeSyncEngine(WindowHandle window, const std::string& root, const std::string& statusFile,
                    int boundSeconds);

}  // namespace vexil::host
