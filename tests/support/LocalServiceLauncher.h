#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

namespace vexil::test {

// Runs the `localservice` program on 127.0.0.1 and a free port with a data
// folder of its own, and talks to its admin path. A folder whose tests use
// it adds `add_dependencies(<folder>_tests localservice)` to its
// CMakeLists.txt (also before the localservice folder is added), so the
// program is built first. The admin path is described in
// localservice/LocalService.h.
class LocalServiceLauncher {
 public:
  using TValues = std::map<std::string, std::string>;

  explicit LocalServiceLauncher(std::vector<std::string> extraArgs = {});
  ~LocalServiceLauncher();  // SIGTERM, then waits for the program
  LocalServiceLauncher(const LocalServiceLauncher&) = delete;
  LocalServiceLauncher& operator=(const LocalServiceLauncher&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The SOAP address the client binds to.
  std::string ApiUrl() const { return BaseUrl() + "/jax3/DesktopApp"; }
  const std::filesystem::path& DataFolder() const { return data_; }
  pid_t Pid() const { return pid_; }

  // POSTs `params` to the admin path `path` ("/admin/..."); the reply's
  // "key=value" lines. A refused admin call fails the test (ADD_FAILURE) and
  // gives no values.
  TValues Admin(const std::string& path, const httplib::Params& params = {});
  std::string Get(const std::string& path);

  // Shortcuts of the admin path.
  struct TAccount {
    std::int64_t id = 0;
    std::int64_t root = 0;
  };
  TAccount CreateAccount(const std::string& login, const std::string& password,
                         httplib::Params more = {});
  std::int64_t CreateFolder(const std::string& login, std::int64_t parent, const std::string& name);
  std::int64_t CreateFile(const std::string& login, std::int64_t parent, const std::string& name,
                          std::int64_t size = 0, const std::string& md5 = "");
  // Scripts a failure of `operation`: kind "fault", "http500", "http404",
  // "delay", "drop", "noxml", "noelement" or "reply" (`text` as the whole
  // XML reply).
  void ScriptFault(const std::string& operation, const std::string& kind, int times = 1,
                   const std::string& text = "", int delayMs = 0);
  void ClearFaults() { Admin("/admin/faults/clear"); }
  // The requests a "hold" fault keeps waiting now; Release lets go of them
  // and answers how many they were.
  int HeldRequests();
  int ReleaseHeld();
  // The request log: one entry per request, path, operation and identity
  // separated by tabs.
  std::vector<std::string> Requests();

  // Stops the program with SIGTERM; its exit status (0 after a clean stop).
  int Stop();
  // Starts the program again (stopping it first if it runs) on the same
  // port and data folder, as a service back from maintenance; raises when
  // it does not start.
  void Restart();

 private:
  void Launch(std::vector<std::string> extraArgs);

  std::vector<std::string> extraArgs_;
  std::filesystem::path data_;
  pid_t pid_ = -1;
  int port_ = 0;
  int status_ = -1;
};

// A login of its own for the running test, named after it
// ("Suite-Test@example.com"), so that a failure's service data says whose
// it is.
std::string LoginOfCurrentTest();

// One stand-in service for all tests of a suite, on top of the fixture
// `Base`; its fault scripts and request log are cleared before each test.
template <class Base = ::testing::Test>
class ServicePerSuite : public Base {
 public:
  static void SetUpTestSuite() { service_ = std::make_unique<LocalServiceLauncher>(); }
  static void TearDownTestSuite() { service_.reset(); }

 protected:
  ServicePerSuite() {
    service_->ClearFaults();
    service_->Admin("/admin/requests/clear");
  }
  static LocalServiceLauncher& Service() { return *service_; }

 private:
  static inline std::unique_ptr<LocalServiceLauncher> service_;
};

using LocalServiceSuite = ServicePerSuite<>;

}  // namespace vexil::test
