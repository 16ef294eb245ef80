#pragma once

#include <string>

#include "foundation/Globals.h"
#include "foundation/UserOptions.h"
#include "platform/Thread.h"

namespace vexil {

// The test of proxy settings before they are taken over: asks the ping page
// of the service's API server through the proxy under test (`ProxyOpt`, a
// copy the thread owns) until it answers, for up to 10 s (4 s without a
// proxy). The starter sets ProxyOpt and the end handler, makes nothing else
// of it and starts it; it frees itself at its end. The end handler (on the
// main thread) reads `ResultText`: empty after a connection through the
// proxy worked, else the text to show: the prepared failure text, or the
// message of the program's own exception that ended the test. `Aborted`: the
// test was cancelled (Terminate) or given up as the program stops, and its
// result is void. Counted as CheckProxy while it exists.
class TCheckProxyThread : public TThread {
 public:
  TCheckProxyThread();

  bool Aborted = false;
  std::string ResultText;
  TProxyOptions ProxyOpt;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_;
};

}  // namespace vexil
