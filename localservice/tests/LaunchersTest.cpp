// The programs a test starts keep none of its open files: a test killed by
// its time-out may leave one running, and a file it kept open (the lock of
// whoever runs the tests among them) would stay held for as long as it runs.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "localservice/LocalService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

struct LaunchCase {
  const char* name;
  // Starts the program and answers its process id while `keep` runs the test.
  std::function<void(const std::function<void(pid_t)>& keep)> run;
};

TEST(LaunchersTest, AStartedProgramKeepsNoneOfTheTestsOpenFiles) {
  Sandbox sandbox;
  // Inherited across exec, as a descriptor of the test's runner is; a high
  // number, which the program's own files do not take.
  const int opened = open((sandbox.Dir("held") / "lock").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(opened, 3);
  const int held = fcntl(opened, F_DUPFD, 500);
  close(opened);
  ASSERT_GE(held, 500);
  const LaunchCase cases[] = {
      {"a child program",
       [](const auto& keep) {
         ChildProcess child("/bin/sleep", {"30"});
         keep(child.Pid());
       }},
      {"the stand-in service",
       [](const auto& keep) {
         LocalServiceLauncher service;
         keep(service.Pid());
         // Answering, so that the stop comes after the service listens.
         service.ClearFaults();
       }},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.run([&](pid_t pid) {
      const std::filesystem::path inherited =
          "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(held);
      EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(inherited); }));
    });
  }
  close(held);
}

// A service stopped as soon as it has started (a test that fails at once)
// ends, also when its server had not begun to listen yet.
TEST(LaunchersTest, AServiceStoppedRightAfterItsStartEnds) {
  Sandbox sandbox;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TLocalServiceOptions options;
    options.dataFolder = sandbox.Dir("data" + std::to_string(round));
    auto service = std::make_shared<TLocalService>(options);
    ASSERT_GT(service->Start(), 0);
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    // Detached: a stop that hangs fails the test instead of stopping it.
    std::thread([service, stopped] {
      service->Stop();
      *stopped = true;
    }).detach();
    ASSERT_TRUE(Eventually([&] { return stopped->load(); }));
  }
}

// A stop ends the connections clients keep open without a request at once,
// instead of waiting out their idle time (long here, so that only the stop
// can end them).
TEST(LaunchersTest, AStopEndsTheConnectionsClientsKeepOpen) {
  Sandbox sandbox;
  TLocalServiceOptions options;
  options.dataFolder = sandbox.Dir("data");
  options.keepAliveIdleSeconds = 3600;
  auto service = std::make_shared<TLocalService>(options);
  const int port = service->Start();
  ASSERT_GT(port, 0);
  std::vector<std::unique_ptr<httplib::Client>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
    clients.back()->set_keep_alive(true);
    const auto reply = clients.back()->Get("/admin/requests");
    ASSERT_TRUE(reply && reply->status == 200);
  }
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  std::thread([service, stopped] {
    service->Stop();
    *stopped = true;
  }).detach();
  EXPECT_TRUE(Eventually([&] { return stopped->load(); }));
  // The kept connections ended with the service: a request finds none.
  for (auto& client : clients) EXPECT_FALSE(client->Get("/admin/requests"));
}

// The connection counts a test reads: the connections that carried requests
// of the log since it was last cleared, and the most one of them carried; a
// connection kept across a clear counts from the clear.
TEST(ServiceConnectionsTest, TheCountsFollowTheRequestsOfEachConnectionSinceTheLogWasCleared) {
  LocalServiceLauncher service;
  service.Admin("/admin/requests/clear");
  httplib::Client kept("127.0.0.1", service.Port());
  kept.set_keep_alive(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(kept.Get("/dev/ping.jsp"));
  ASSERT_TRUE(httplib::Client("127.0.0.1", service.Port()).Get("/dev/ping.jsp"));
  auto counts = service.Admin("/admin/connections");
  EXPECT_EQ(counts["logged"], "2");
  EXPECT_EQ(counts["busiest"], "3");
  service.Admin("/admin/requests/clear");
  ASSERT_TRUE(kept.Get("/dev/ping.jsp"));
  counts = service.Admin("/admin/connections");
  EXPECT_EQ(counts["logged"], "1");
  EXPECT_EQ(counts["busiest"], "1");
}

}  // namespace
}  // namespace vexil::test
