#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBus.h"
#include "platform/NamedMutex.h"
#include "platform/WindowEndpoint.h"

namespace vexil::test {

// The client as the shell extension sees it from outside, through the
// platform's real parts: its single-instance mutex and its main window
// ("TfMain", caption "Vexil"), whose endpoint takes WM_COPYDATA texts; the
// texts are recorded. Start-up and shut-down hold the mutex alone.
class TFakeClient {
 public:
  enum class TParts { cpMutexAndWindow, cpMutexOnly, cpWindowOnly };

  explicit TFakeClient(TParts parts = TParts::cpMutexAndWindow);
  ~TFakeClient();
  TFakeClient(const TFakeClient&) = delete;
  TFakeClient& operator=(const TFakeClient&) = delete;

  // The command texts the window received, in order.
  std::vector<std::string> Commands() const;

 private:
  std::unique_ptr<NamedMutex> mutex_;
  MessageLoop loop_;
  WindowHandle window_ = 0;
  std::thread runner_;
  std::unique_ptr<WindowEndpoint> endpoint_;
  mutable std::mutex received_;
  std::vector<std::string> commands_;
};

}  // namespace vexil::test
