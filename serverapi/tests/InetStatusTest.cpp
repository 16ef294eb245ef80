#include "serverapi/InetStatus.h"

#include <chrono>
#include <thread>

#include "serverapi/ConnectionGate.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;
using test::Eventually;

// The monitor against the ping page of the stand-in service, on the fake
// clock: a probe runs in real time, the pauses between probes on the clock.
class InetStatusTest : public test::LocalServiceApiTest {
 protected:
  InetStatusTest() { InetStatus().SetOnChangeState(OnChangeInetState); }
  ~InetStatusTest() override {
    InetStatus().Stop();
    InetStatus().SetOnChangeState(nullptr);
  }

  static std::string PingUrl() { return Service().BaseUrl() + "/dev/ping.jsp"; }
  static void WaitForPings(int count) {
    EXPECT_TRUE(Eventually([count] { return Pings() >= count; }));
  }
  static int Pings() {
    int count = 0;
    for (const auto& line : Service().Requests()) count += line.starts_with("/dev/ping.jsp");
    return count;
  }
  // Waits (real time, bounded) until a probe has ended in a final state.
  static TServerState Settled() {
    TServerState state;
    Eventually([&state] {
      state = InetStatus().ApiServerInfo().State();
      return state == TServerState::ssOk || state == TServerState::ssNoConnect;
    });
    return state;
  }
  // The availability each API-state message told the main window.
  std::vector<LParam> StateMessages() {
    std::vector<LParam> told;
    for (const Message& m : mainWindow->Messages(WM_INET_STATE_CHANGED)) {
      EXPECT_EQ(m.lParam, 2);
      told.push_back(static_cast<LParam>(m.wParam));
    }
    return told;
  }
  // The state messages once `count` of them have come (real time, bounded):
  // a change is posted just after the state is stored, so a settled state
  // may not have told the window yet.
  std::vector<LParam> StateMessages(std::size_t count) {
    std::vector<LParam> told;
    EXPECT_TRUE(Eventually([&] {
      for (const LParam availability : StateMessages()) told.push_back(availability);
      return told.size() >= count;
    }));
    return told;
  }

  test::FakeClock manual{test::FakeClock::Mode::Manual};
};

TEST_F(InetStatusTest, OnlyAPongWithStatus200MeansTheServerAnswers) {
  struct Case {
    const char* name;
    const char* fault;  // the ping page's scripted failure, or nullptr
    const char* text;
    TServerState expected;
  };
  const Case cases[] = {
      {"PONG", nullptr, "", TServerState::ssOk},
      {"garbage body", "fault", "<html>PONG</html>", TServerState::ssNoConnect},
      {"empty body", "fault", "", TServerState::ssNoConnect},
      {"not found", "http404", "", TServerState::ssNoConnect},
      {"server error", "http500", "", TServerState::ssNoConnect},
      {"dropped connection", "drop", "", TServerState::ssNoConnect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault) Service().ScriptFault("/dev/ping.jsp", c.fault, 1, c.text);
    InetStatus().SetApiServer(PingUrl());
    EXPECT_EQ(Settled(), c.expected);
    InetStatus().Stop();
    Service().ClearFaults();
  }
}

TEST_F(InetStatusTest, ProbesEvery30sWhileAnsweringAnd5sWhileNot) {
  InetStatus().SetApiServer(PingUrl());
  ASSERT_EQ(Settled(), TServerState::ssOk);
  ASSERT_TRUE(manual.WaitForSleepers(1));
  const int first = Pings();
  manual.Advance(29900ms);
  ASSERT_TRUE(manual.WaitForSleepers(1));
  EXPECT_EQ(Pings(), first);
  Service().ScriptFault("/dev/ping.jsp", "http404", 100);
  manual.Advance(100ms);
  WaitForPings(first + 1);
  ASSERT_EQ(Settled(), TServerState::ssNoConnect);  // the next probe, now failing
  ASSERT_TRUE(manual.WaitForSleepers(1));
  const int failing = Pings();
  EXPECT_EQ(failing, first + 1);
  manual.Advance(4900ms);
  ASSERT_TRUE(manual.WaitForSleepers(1));
  EXPECT_EQ(Pings(), failing);
  Service().ClearFaults();
  manual.Advance(100ms);
  WaitForPings(failing + 1);
  EXPECT_EQ(Settled(), TServerState::ssOk);
  // Every change but the ones to "in check" told the main window.
  EXPECT_EQ(StateMessages(3), (std::vector<LParam>{1, 0, 1}));
}

TEST_F(InetStatusTest, AProbeMakesTheStateInCheckSoTheGateWaits) {
  Service().ScriptFault("/dev/ping.jsp", "delay", 1, "", 300);
  InetStatus().SetApiServer(PingUrl());
  Eventually([] { return InetStatus().ApiServerInfo().State() == TServerState::ssInCheck; }, 5s);
  EXPECT_FALSE(IsApiServerAvailable(true));
  EXPECT_TRUE(IsApiServerAvailable(false));
  EXPECT_EQ(Settled(), TServerState::ssOk);
  EXPECT_TRUE(IsApiServerAvailable(true));
}

TEST_F(InetStatusTest, ANewAddressMakesTheStateUnknownAndIsProbed) {
  InetStatus().SetApiServer(PingUrl());
  ASSERT_EQ(Settled(), TServerState::ssOk);
  // The check thread waits out its interval on the clock before the address
  // changes, so the advance below is what ends that wait.
  ASSERT_TRUE(manual.WaitForSleepers(1));
  mainWindow->Messages();
  test::RefusingPort refusing;
  const std::string unreachable =
      "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/dev/ping.jsp";
  InetStatus().SetApiServer(unreachable);
  InetStatus().UpdateStatus();
  manual.Advance(50ms);  // the sleeper on the clock sees the wake-up
  EXPECT_EQ(Settled(), TServerState::ssNoConnect);
  EXPECT_EQ(InetStatus().ApiServerInfo().URL(), unreachable);
  EXPECT_EQ(StateMessages(2), (std::vector<LParam>{0, 0}));  // unknown, then no connection
}

TEST_F(InetStatusTest, APingCountsEveryAnsweringStatusAndGivesTheBody) {
  std::string text;
  EXPECT_EQ(TInetStatus::HttpPing(PingUrl(), text), TServerState::ssOk);
  EXPECT_EQ(text, "PONG");
  Service().ScriptFault("/dev/ping.jsp", "http404");
  EXPECT_EQ(TInetStatus::HttpPing(PingUrl(), text), TServerState::ssOk);
  EXPECT_NE(text.find("Not Found"), std::string::npos);
  Service().ScriptFault("/dev/ping.jsp", "http500");
  EXPECT_EQ(TInetStatus::HttpPing(PingUrl(), text), TServerState::ssNoConnect);
  EXPECT_EQ(TInetStatus::HttpPing("", text), TServerState::ssUnknown);
  desktop->stopProcess = true;
  EXPECT_EQ(TInetStatus::HttpPing(PingUrl(), text), TServerState::ssUnknown);
}

TEST_F(InetStatusTest, StoppingAMonitorThatNeverRanReturnsAtOnce) {
  TInetStatus monitor;
  monitor.Stop();
  EXPECT_EQ(monitor.ApiServerInfo().State(), TServerState::ssUnknown);
}

}  // namespace
}  // namespace vexil
