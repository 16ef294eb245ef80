#pragma once

// The program update's check: which version of its installer the service
// offers, what the user is told of it, the 24-hour repeat of the check and
// what a stored state means at start and at sign-in. The operations act on
// the application state's update record (TUpdate), whose lock they take for
// every change and its save. The download of the installer and its run are
// in UpdateDownload.h.
//
//   Check ------------> TCheckUpdateThread (server) -> OnCheckTerminate (main
//     |                                                thread): box, notice,
//     |                                                download or nothing
//     +-> StartRegularCheck -> TUpdateRegularThread: every 24 hours the same
//                              question; a newer version queues the notice
//                              or starts a critical download

#include <memory>
#include <string>

#include "foundation/Globals.h"
#include "foundation/MyProcVersions.h"
#include "model/MyItem.h"
#include "serverapi/AccountWorkers.h"

namespace vexil {

struct TUpdate;

// How the service names the program's installer among its tools, and the
// name it is downloaded under.
inline constexpr const char* kUpdateAgent = "WINDOWS";
inline constexpr const char* kUpdateKey = "UPDATER_SYNC";
inline constexpr const char* kUpdateFileName = "Vexil_Update.exe";
// What the don't-ask key of the update question ends with.
inline constexpr const char* kUpdateQuestionSuffix = "DD76DD4A-87BD-479D-A399-8ACDAEF4A64F";
// The 24-hour check's period and the step in which it notices a stop.
inline constexpr int kRegularCheckMs = 86'400'000;
inline constexpr int kRegularCheckStepMs = 2'000;

// One version check: asks the service (after its settings) for the current
// version of the installer. Frees itself; counted as CheckUpdate. Its end
// handler reads the fields: resultText is the failure's text, empty when a
// version came (currentVersion; the all-zero version for a text that is no
// version) or when the check was stopped (`stopped`).
class TCheckUpdateThread : public TAccountWorker {
 public:
  TCheckUpdateThread() : counter_(&TThreadCount::CheckUpdate) {}
  bool silentCheck = false;
  bool IgnoreDontAsk = false;
  bool stopped = false;
  TProgramVersion currentVersion;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_;
};

// The 24-hour check: waits a day in steps, asks the service as the check
// does and, for a newer version than the program's, queues the update
// notice (or starts the silent download of a critical update); again until
// told to end, the program stops, nobody is signed in or a call fails. It
// never changes the update record. Frees itself; counted as UpdateRegular
// and in the record's UpdateRegularThreadCount.
class TUpdateRegularThread : public TThread {
 public:
  explicit TUpdateRegularThread(TProgramVersion programVersion);
  ~TUpdateRegularThread() override;
  // True when called from a 24-hour check's wait for its day (the calls of
  // its clock while it waits in steps).
  static bool WaitsOnThisThread();
  TProgramVersion currentVersion;

 protected:
  void Execute() override;

 private:
  bool Interrupted() const;
  bool WaitADay() const;
  const TProgramVersion programVersion_;
  TThreadCounter counter_;
};

namespace TUpdateProc {

// Starts one version check, unless the installer of a downloaded update is
// on disk; the end goes to FOnTerminate, or to OnCheckTerminate without
// one. A silent check (or any check while updates are critical) shows
// nothing but the notice. Then, while the program runs and a user is
// signed in, the 24-hour check starts again. Any thread; failures logged.
void Check(TThreadEndHandler FOnTerminate, bool silent, bool AIgnoreDontAsk);
// The check's end, on the main thread: what the version found means for the
// user and for the update record (see the source for the rules' order).
void OnCheckTerminate(TThread& Sender);
// Tells a running 24-hour check to end and starts a new one. Any thread.
void StartRegularCheck();
// A 24-hour check ended: the record forgets its thread only when no later
// one is alive.
void OnRegularCheckTerminate(TThread& Sender);
// Queues the update notice (header "New version available", the two texts
// joined by a blank) with the don't-ask key; true when the queue took it.
bool QueueUpdateNotice(const std::string& dontAskKey);
// The don't-ask key of the notice: the program's major, minor and release
// digits run together.
std::string NoticeKey();

// What a stored state means when a sign-in (or sign-up) begins, on its
// thread (never called for a downloaded update): nothing pending removes a
// leftover installer from the temporary folder, an available or
// downloading update is forgotten. (The start's rules are the main
// controller's HandleUpdateStatus.)
void HandleStatus();

// Deletes the installer the record names (with its signature) when it lies
// in the temporary folder; a file anywhere else is left and logged under
// `context`. The deletion's error text, empty when nothing is left of ours.
// The caller holds the record's lock.
std::string DeleteRecordedInstaller(TUpdate& update, const char* context);
// The record back to nothing pending: status none, id 0, saved.
void ResetUpdate();

}  // namespace TUpdateProc
}  // namespace vexil
