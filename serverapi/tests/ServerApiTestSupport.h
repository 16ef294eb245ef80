#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/UserOptions.h"
#include "foundation/tests/LogTestSupport.h"
#include "platform/MessageBus.h"
#include "serverapi/Account.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/InetCheck.h"
#include "serverapi/InetStatus.h"
#include "serverapi/SoapCodec.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/LoopbackServer.h"

namespace vexil::test {

// What a test's service answers to one SOAP request.
using TSoapScript = std::function<void(const TSoapRequest& request, const httplib::Request& http,
                                       httplib::Response& reply)>;

// A SOAP service of the test on 127.0.0.1: decodes every request posted to
// the API path, counts it and answers as the test's script says.
class SoapLoopback {
 public:
  explicit SoapLoopback(TSoapScript script)
      : script_(std::move(script)), server_([this](httplib::Server& s) {
          // Also the absolute form a proxy receives.
          s.Post(std::string("(http://[^/]+)?") + kApiPath,
                 [this](const httplib::Request& http, httplib::Response& reply) {
                   ++requests_;
                   const TSoapRequest request = codec_.DecodeRequest(http.body);
                   script_(request, http, reply);
                 });
        }) {}

  std::string Address() const { return server_.Url(kApiPath); }
  int Requests() const { return requests_.load(); }
  LoopbackServer& Server() { return server_; }
  const TSoapCodec& Codec() const { return codec_; }

  // A reply of `operation` with `result` (typed as in the operation table).
  template <class R>
  void Answer(httplib::Response& reply, const std::string& operation, const R& result) const {
    reply.set_content(codec_.Reply(operation, result), "text/xml; charset=utf-8");
  }
  void Fault(httplib::Response& reply, const std::string& text) const {
    reply.status = 500;
    reply.set_content(codec_.EncodeFault(TSoapFault(text)), "text/xml; charset=utf-8");
  }

 private:
  TSoapCodec codec_;
  TSoapScript script_;
  std::atomic<int> requests_{0};
  LoopbackServer server_;
};

// The main window as the workers reach it: records every message posted to it.
class MainWindowRecorder : public IMainWindowState {
 public:
  MainWindowRecorder() {
    handle_ = Bus().CreateWindow(loop_, [this](Message& m) {
      messages_.push_back(m);
      return LResult{0};
    });
  }
  ~MainWindowRecorder() override { Bus().DestroyWindow(handle_); }
  bool MainFormVisible() override { return false; }
  void ShowApplicationWindow() override {}
  WindowHandle GetHandle() override { return handle_; }

  // The messages posted since the last call (handled on the calling thread).
  std::vector<Message> Messages() {
    loop_.ProcessPending();
    return std::exchange(messages_, {});
  }
  std::vector<Message> Messages(std::uint32_t msg) {
    std::vector<Message> found;
    for (const Message& m : Messages()) {
      if (m.msg == msg) found.push_back(m);
    }
    return found;
  }

 private:
  MessageLoop loop_;
  WindowHandle handle_ = 0;
  std::vector<Message> messages_;
};

// The running program as the server calls need it: log, text table,
// application state, user options and a signed-in account, in a sandbox on
// the fake clock.
class ServerApiTest : public LogTest {
 protected:
  ServerApiTest() {
    Log().SetLogFileName(logFile);
    auto options = std::make_unique<TUserOptions>();
    userOptions = options.get();
    userOptions->SetComputerName("desk");
    gUserOptions.Set(std::move(options));
    auto account = std::make_unique<TAccount>();
    account->FLogin = "ann@example.com";
    account->password = "hash";
    this->account = account.get();
    gAccount.Set(std::move(account));
    desktop->volumeSNMD5 = "md5";
    desktop->signUpParam = "tag!!:";
    desktop->FLoggedIn = true;
    CreateInterfaceController();
    mainWindow = std::make_shared<MainWindowRecorder>();
    gInterfaceController.Get()->MainWindow.Set(mainWindow);
  }
  ~ServerApiTest() override {
    // A sign-in starts the standing connection and e-mail checks; they read
    // the state and the account until stopped.
    StopVerifyCheck();
    StopInetCheck();
    // The service's address, once asked for (an update check asks for it),
    // starts the periodic ping, which reads the user options until stopped.
    InetStatus().Stop();
    gInterfaceController.Get()->MainWindow.Set(nullptr);
    FreeInterfaceController();
    // A finished transfer asks for the free space on a thread of the
    // account's own, which reads the account when its answer comes.
    EXPECT_TRUE(Eventually([] { return gThreadCount.GetAccountFreeSpace.load() == 0; }))
        << "the free-space thread ended before the account goes";
    gAccount.Free();
    gUserOptions.Free();
  }

  void UseApiAddress(const std::string& address) {
    desktop->SetApiAddr(address);
    desktop->apiAddrDefault = address;
  }

  TUserOptions* userOptions = nullptr;
  TAccount* account = nullptr;
  std::shared_ptr<MainWindowRecorder> mainWindow;
};

// The server calls against one stand-in service per suite.
using LocalServiceApiTest = ServicePerSuite<ServerApiTest>;

}  // namespace vexil::test
