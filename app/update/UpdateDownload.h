#pragma once

// The program update's download: the installer the service offers is
// fetched as a transfer of its own (ptUpdate) into the temporary folder,
// after its detached signature, which the transfer's completion and the
// start check (UpdateSignature.h). The transfer engine records the states
// from downloading on; the installer runs at the exit for the update or at
// a later start.

#include <functional>
#include <string>

#include "foundation/Globals.h"
#include "platform/MessageBus.h"
#include "serverapi/AccountWorkers.h"

namespace vexil {

// The end of a download's start, on the main thread: the reason it could
// not start (empty when the transfer took over).
using TGetUpdateEnd = std::function<void(const std::string& resultText)>;

// The start of the download: asks the service for the installer's address,
// fetches its signature beside where the installer goes, and hands the
// installer to the transfer engine. Its steps go to sourceHandle (0x401:
// getting the link, then downloading the update). Frees itself; counted as
// GetProgramUpdate. resultText is the reason it did not start.
class TGetProgramUpdateThread : public TAccountWorker {
 public:
  TGetProgramUpdateThread() : counter_(&TThreadCount::GetProgramUpdate) {}

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_;
};

// Starts the download thread; the start's steps go to sourceHandle (0:
// none) and its end to FOnTerminate (none: the reason is only logged). Any
// thread; failures logged.
void GetUpdate(WindowHandle sourceHandle, TGetUpdateEnd FOnTerminate);

// Where the signature of the installer at `url` is: ".sig" added to the
// address's path, its query kept after it.
std::string UpdateSignatureUrl(const std::string& url);

namespace TUpdateProc {

// The user asked for the update: signed in, the progress window shows the
// download with its bar and hears its end; signed out, a notice (shown even
// with notices off) says to sign in first. Main thread.
void DoUpdate();

}  // namespace TUpdateProc
}  // namespace vexil
