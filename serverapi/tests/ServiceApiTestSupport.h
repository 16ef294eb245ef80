#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serverapi/ConnectionGate.h"
#include "serverapi/InetStatus.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/LocalServiceLauncher.h"

namespace vexil::test {

// The server calls of a running program against one stand-in service per
// suite: every test signs in with an account of its own, the API server
// counts as reachable, and the gate's flags are cleared afterwards.
class ServiceApiTest : public ServicePerSuite<ServerApiTest> {
 protected:
  // The password hash the accounts of the tests have.
  static constexpr const char* kPassword = "md5:0123456789abcdef0123456789abcdef";

  ServiceApiTest() {
    login = "user" + std::to_string(++count_) + "@example.com";
    Service().CreateAccount(login, kPassword);
    account->FLogin = login;
    account->password = kPassword;
    UseApiAddress(Service().ApiUrl());
    InetStatus().ApiServerInfo().SetState(TServerState::ssOk);
  }
  ~ServiceApiTest() override {
    ResetWaitForLogin();
    if (IsPausedFlag()) SetPausedFlag(false);
    InetStatus().ApiServerInfo().SetState(TServerState::ssUnknown);
  }

  // The identities of the requests of `operation` so far, in order.
  static std::vector<std::string> Identities(const std::string& operation) {
    std::vector<std::string> found;
    for (const std::string& entry : Service().Requests()) {
      const std::size_t op = entry.find('\t');
      const std::size_t id = entry.find('\t', op + 1);
      if (entry.substr(op + 1, id - op - 1) == operation) found.push_back(entry.substr(id + 1));
    }
    return found;
  }
  static std::size_t Calls(const std::string& operation) { return Identities(operation).size(); }
  // The plain HTTP requests whose path starts with `prefix`.
  static std::size_t PathCalls(const std::string& prefix) {
    std::size_t count = 0;
    for (const std::string& entry : Service().Requests()) count += entry.starts_with(prefix);
    return count;
  }

  // The identity the signed-in account sends from the fixture's computer.
  std::string IdentityOf(const std::string& who) const { return who + "||desk||md5"; }

  std::string login;

 private:
  static inline int count_ = 0;
};

}  // namespace vexil::test
