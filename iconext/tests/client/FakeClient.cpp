/*
 * Runs a message loop on its own thread and appends each WM_COPYDATA text to a list that Commands
 * copies under the same lock.
 */
#include "iconext/tests/client/FakeClient.h"

#include <any>

namespace vexil::test {

TFakeClient::TFakeClient(TParts parts) {
  if (parts != TParts::cpWindowOnly) {
    mutex_ = NamedMutex::Create("Sync_183CA2F8-008E-4897-A4C3-B46E9BF98233");
  }
  // window_ stays 0 here, which tells the destructor that no thread was started.
  if (parts == TParts::cpMutexOnly) return;
  window_ = Bus().CreateWindow(loop_, [this](Message& m) -> LResult {
    if (m.msg == WM_COPYDATA) {
      std::lock_guard lock(received_);
      commands_.push_back(std::any_cast<CopyData>(m.payload).data);
    }
    return 0;
  });
  runner_ = std::thread([this] { loop_.Run(); });
  endpoint_ = WindowEndpoint::Listen("TfMain", window_, "Vexil");
}

TFakeClient::~TFakeClient() {
  endpoint_.reset();
  if (window_ != 0) {
    // Quit comes first because join waits for Run to return.
    loop_.Quit();
    runner_.join();
    Bus().DestroyWindow(window_);
  }
}

std::vector<std::string> TFakeClient::Commands() const {
  std::lock_guard lock(received_);
  return commands_;
}

}  // namespace vexil::test
