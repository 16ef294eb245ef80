#pragma once

#include <string>

#include "foundation/Globals.h"
#include "serverapi/AccountWorkers.h"

namespace vexil {

// The password reminder of the sign-in window: asks the service to send the
// password of `Login` to its address. The starter sets `Login` and
// `sourceHandle` (which hears WM_PROCESSING_STATUS with pfsRemindPass), makes
// the thread free itself on termination and starts it; its terminate handler
// reads `resultText`: empty when the service took the request, the
// service's or the program's reason otherwise, "error" for any other
// failure (logged "TRemindThread.Execute"). Counted as Remind while it
// exists.
class TRemindThread : public TAccountWorker {
 public:
  TRemindThread() : counter_(&TThreadCount::Remind) {}
  std::string Login;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_;
};

}  // namespace vexil
