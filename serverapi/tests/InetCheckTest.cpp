#include "serverapi/InetCheck.h"

#include <chrono>
#include <numeric>
#include <thread>

#include "serverapi/ConnectionGate.h"
#include "serverapi/InetStatus.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;
using test::Eventually;

class InetCheckTest : public test::LocalServiceApiTest {
 protected:
  InetCheckTest() { UseApiAddress(Service().ApiUrl()); }
  ~InetCheckTest() override {
    StopInetCheck();
    StopVerifyCheck();
    EXPECT_TRUE(WaitForProbeThreads(10s));  // they read the state the fixture frees
  }

  static int Requests(const std::string& prefix) {
    int count = 0;
    for (const auto& line : Service().Requests()) count += line.starts_with(prefix);
    return count;
  }
  static int Pings() { return Requests("/dev/ping.jsp"); }
  // The sum of the pauses asked of the clock since the last call.
  std::chrono::milliseconds SleptSince() {
    const auto sleeps = clock.Sleeps();
    clock.ClearSleeps();
    return std::accumulate(sleeps.begin(), sleeps.end(), 0ms);
  }
};

TEST_F(InetCheckTest, BackOffStepsUpToTheGeneralPause) {
  const std::pair<bool, std::vector<int>> tables[] = {
      {false, {2000, 20000, 30000, 30000, 30000}},
      {true, {2000, 5000, 7000, 7000, 7000}},
  };
  for (const auto& [custom, steps] : tables) {
    TDelayType delay = TDelayType::dtNone;
    SleptSince();
    for (int expected : steps) {
      CheckDelaySleep(delay, true, custom);
      EXPECT_EQ(SleptSince(), std::chrono::milliseconds(expected)) << custom;
    }
    CheckDelaySleep(delay, false, custom);
    EXPECT_EQ(SleptSince(), std::chrono::milliseconds(steps.back()));
  }
  TDelayType none = TDelayType::dtNone;
  CheckDelaySleep(none, false, true);
  EXPECT_EQ(SleptSince(), 100ms);
}

TEST_F(InetCheckTest, AProxyTestIsTrueOnlyAfterAProbeSucceeded) {
  struct Case {
    const char* name;
    const char* fault;  // of the ping page, scripted for every probe
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"PONG", nullptr, "", true},
      {"no ping page", "http404", "", true},
      {"garbage body", "fault", "PING", false},
      {"server error", "http500", "", false},
      {"dropped connection", "drop", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service().ClearFaults();
    if (c.fault) Service().ScriptFault("/dev/ping.jsp", c.fault, 1000, c.text);
    std::atomic<bool> waiting{true};
    EXPECT_EQ(TestInetConnection({}, Service().ApiUrl(), true, &waiting, 4000), c.expected);
    // A first success returns without waiting for another probe.
    EXPECT_EQ(waiting.load(), !c.expected);
  }
}

TEST_F(InetCheckTest, AnUnreachableServerFailsTheTestAfterItsTimeLimit) {
  test::RefusingPort refusing;
  const std::string url = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x";
  std::atomic<bool> waiting{false};
  EXPECT_FALSE(TestInetConnection({}, url, true, &waiting, 4000));
  EXPECT_TRUE(waiting);
}

// A test given up as the application stops proves nothing; the probe
// thread still running writes into flags that live on. Nobody being signed
// in gives nothing up.
TEST_F(InetCheckTest, AGivenUpTestIsFalseAndItsProbeEndsSafely) {
  desktop->FLoggedIn = false;
  EXPECT_TRUE(TestInetConnection({}, Service().ApiUrl(), true, nullptr, 4000));
  desktop->FLoggedIn = true;

  Service().ScriptFault("/dev/ping.jsp", "delay", 1, "", 300);
  const int before = Pings();
  std::thread stopper([&] {
    Eventually([&] { return Pings() > before; });
    desktop->stopProcess = true;
  });
  auto flags = std::make_shared<TProbeFlags>();
  std::weak_ptr<TProbeFlags> watch = flags;
  TNonAPICheckThread::Start({}, Service().ApiUrl(), std::move(flags));
  stopper.join();
  EXPECT_TRUE(Eventually([&] { return watch.expired(); }));  // the thread let go of them
}

// The threads that stay, on a hand-driven clock that outlives them.
class StayingCheckTest : public InetCheckTest {
 protected:
  // The verification call waits at the connection gate for a reachable server.
  StayingCheckTest() { InetStatus().ApiServerInfo().SetState(TServerState::ssOk); }
  ~StayingCheckTest() override {
    StopInetCheck();
    StopVerifyCheck();
    InetStatus().ApiServerInfo().SetState(TServerState::ssUnknown);
  }
  test::FakeClock manual{test::FakeClock::Mode::Manual};
};

TEST_F(StayingCheckTest, TheApiProbeWaitsAfterASuccessAndBacksOffAfterFailures) {
  const auto advance = [&](std::chrono::milliseconds total) {
    ASSERT_TRUE(manual.AdvanceSleeper(total));
  };
  // The clock grants slices to whichever thread sleeps on it, so the probe's
  // own pause is known to within a slice or two: grant slices one by one
  // until the expected probe arrives.
  const auto advanceUntilPings = [&](int expected) {
    for (int slice = 0; slice < 4; ++slice) {
      if (!manual.AdvanceSleeper(50ms)) return false;
      if (Eventually([&] { return Pings() == expected; }, 500ms)) return true;
    }
    return false;
  };
  StartInetCheck({});
  ASSERT_TRUE(Eventually([] { return Pings() == 1 && !InetChecking(); }));
  advance(1s);
  EXPECT_EQ(Pings(), 1);  // waits for the next start
  // The answer comes late: the probe is seen while the thread still waits
  // for it.
  Service().ScriptFault("/dev/ping.jsp", "delay", 1, "", 300);
  StartInetCheck({});  // resumes the waiting thread, which looks at its next slice
  ASSERT_TRUE(advanceUntilPings(2));
  // A start only resumes a thread that waits for one; a start while its
  // probe is still out falls to that probe's answer.
  ASSERT_TRUE(manual.WaitForSleepers(1));

  Service().ScriptFault("/dev/ping.jsp", "http500", 1000);
  StartInetCheck({});
  ASSERT_TRUE(advanceUntilPings(3));
  for (const int pause : {2000, 20000, 30000, 30000}) {
    SCOPED_TRACE(pause);
    const int before = Pings();
    advance(std::chrono::milliseconds(pause) - 100ms);
    EXPECT_EQ(Pings(), before);
    EXPECT_TRUE(advanceUntilPings(before + 1));
  }
}

TEST_F(StayingCheckTest, TheVerificationCheckAsksEvery600sUntilVerified) {
  Service().CreateAccount("vera@example.com", "md5:abc", {{"verified", "0"}});
  account->FLogin = "vera@example.com";
  account->password = "md5:abc";
  account->Verified = false;
  const auto asked = [] { return Requests("/jax3/DesktopApp\tisVerified"); };
  const auto advance = [&](std::chrono::milliseconds total) {
    ASSERT_TRUE(manual.AdvanceSleeper(total));
  };

  StartVerifyCheck({}, Service().ApiUrl());
  ASSERT_TRUE(Eventually([&] { return asked() == 1; }));
  ASSERT_TRUE(manual.WaitForSleepers(1));
  EXPECT_FALSE(account->Verified);
  StartVerifyCheck({}, Service().ApiUrl());  // sleeping: nothing changes
  advance(600000ms - 50ms);
  EXPECT_EQ(asked(), 1);
  Service().Admin("/admin/account/update", {{"login", "vera@example.com"}, {"verified", "1"}});
  advance(50ms);
  ASSERT_TRUE(Eventually([&] { return asked() == 2; }));
  ASSERT_TRUE(Eventually([&] { return account->Verified.load(); }));
  // The flag is set before the message goes out.
  std::vector<Message> messages;
  EXPECT_TRUE(Eventually([&] {
    for (const Message& m : mainWindow->Messages(WM_VERIFIED_CHANGED)) messages.push_back(m);
    return messages.size() >= 2;
  }));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].wParam, 0u);
  EXPECT_EQ(messages[1].lParam, 2);

  // Verified: the thread waits; a new start asks again.
  advance(1200000ms);
  EXPECT_EQ(asked(), 2);
  account->Verified = false;
  StartVerifyCheck({}, Service().ApiUrl());
  advance(50ms);
  EXPECT_TRUE(Eventually([&] { return asked() == 3; }));
}

}  // namespace
}  // namespace vexil
