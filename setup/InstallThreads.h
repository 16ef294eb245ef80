#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "setup/PTypes.h"

// The work of a run on one worker thread: the installation (the action
// list, after the update walk over an existing installation) and the
// uninstall walk (the uninstall list, then the product's data folders, menu
// folder and keys). Lines, progress and the end reach the progress page on
// the main thread through the thread synchronizer (a wait for each); the
// wizard learns the result from 0x0592 (sent: the flags are stored before
// it goes on) and then 0x0591 (posted: it changes page). One run function
// starts either thread, asynchronously (the wizard) or synchronously (the
// silent run, the update walk), and a synchronous wait on the main thread
// keeps the main loop running meanwhile.
namespace vexil::setup {

inline constexpr std::uint32_t WM_SETUP_CHANGEPAGE = 0x0591;
inline constexpr std::uint32_t WM_SETUP_SETRESULT = 0x0592;

// The progress page as the threads reach it (on the main thread only).
class IProgressPage {
 public:
  virtual ~IProgressPage() = default;
  virtual void AddDetailsLine(const std::string& line) = 0;
  virtual void SetInstallPosition(int position) = 0;
  virtual void SetInstallMax(int max) = 0;
  virtual int InstallMax() const = 0;
};

// A hook run by the install thread after all actions (neither program sets one).
using TInstallProc = std::function<void(const TAddToLog& log)>;

class TCommonInstallThread : public TThread {
 public:
  TCommonInstallThread(IProgressPage* form, TInstallProc toolbar, TInstallProc addon,
                       WindowHandle handleMes, std::vector<std::string>* verList,
                       bool freeOnTerminate, bool isUpdating);

  std::atomic<bool> Finished{false};
  std::atomic<bool> OK{false};
  std::atomic<bool> DoNotRestartExplorer{false};
  std::atomic<int> Done{0};
  std::atomic<int> ResultFlag{0};
  const WindowHandle HandleMes;
  std::atomic<bool> IsUpdating;

  // The details sink the actions are given: the line to the page's list.
  void AddToDetails(const std::string& line);

 protected:
  void SyncPosition();
  void SyncMax(int max);
  // The page's bar to its end, then 0x0592 sent and 0x0591 posted.
  void NotifyFinished();

  IProgressPage* const Form;
  TInstallProc InstallToolbarProc;
  TInstallProc InstallAddonProc;
  std::vector<std::string>* VerList;
};

class TInstallThread : public TCommonInstallThread {
 public:
  using TCommonInstallThread::TCommonInstallThread;
  ~TInstallThread() override { TerminateAndWait(); }

 protected:
  void Execute() override;
};

class TUninstallThread : public TCommonInstallThread {
 public:
  using TCommonInstallThread::TCommonInstallThread;
  ~TUninstallThread() override { TerminateAndWait(); }

  // The entries of `list` (changed in place: codes 16 to 20 become their
  // lower code outside an update); the number of items found in use.
  int ProcessUninstallList(std::vector<std::string>& list, bool setMax);

  std::atomic<int> Max{0};

 protected:
  void Execute() override;

 private:
  int DeleteFilesAndDirs(const std::vector<std::string>& dirs,
                         const std::vector<std::string>& files);
  void DeleteRegKeys(const std::vector<std::string>& keys);
  void DeleteFileEntry(const std::string& payload);
  void DeleteRegEntry(const std::string& payload);
  int FInUse = 0;
};

// Starts the uninstall (`uninstall`) or the install thread with the page
// and the window for the result messages. Asynchronous: true at once, the
// thread frees itself. Synchronous: waits for its end (the main loop
// running every 50 ms of program clock when called on the main thread),
// gives its restart flag and answers its OK.
bool RunInstallThread(bool uninstall, IProgressPage* form, WindowHandle handleMes,
                      bool& doNotRestartExplorer, std::vector<std::string>* verList, bool update,
                      bool synchronous, TInstallProc toolbar = {}, TInstallProc addon = {});

// Makes the calling thread the setup's main thread: the thread synchronizer
// runs work there through a window of the main loop.
void InstallSetupSynchronizer();

// Whether the run is silent (the update walk then keeps the previous folder).
void SetSilentRun(bool silent);
bool SilentRun();

// The step at which the last installation run failed, as its details line
// ("Copying file: Vexil - failed"); empty after a run that succeeded. A
// failed run was undone whole before this is set.
void SetInstallFailure(const std::string& step);
std::string InstallFailure();

}  // namespace vexil::setup
