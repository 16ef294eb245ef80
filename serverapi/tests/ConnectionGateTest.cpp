/*
 * Checks how failed API calls are sorted into result codes, and how requests are held back until
 * the server answers, the user has signed in and the pause is over. Server state, sign-in flag and
 * pause flag live outside the fixtures, so they are set and cleared around each test. A listener
 * records the reported statuses and counts the resumes. The waiting tests run the gate on a second
 * thread and move a manual clock from the test thread.
 */
#include "serverapi/ConnectionGate.h"

#include <chrono>
#include <future>
#include <memory>

#include "platform/Http.h"
#include "serverapi/InetStatus.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/ServerApiTestSupport.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

// Starts with the current address equal to the default one, so a test that needs a custom server
// has to set it. The login is the address quoted in the text about an unverified e-mail.
class ConnectionGateTest : public test::ServerApiTest {
 protected:
  ConnectionGateTest() {
    SetGateListener(
        {[this](TApplicationStatus s) { statuses.push_back(s); }, [this] { ++resumed; }});
    desktop->apiAddrDefault = "http://api.example/jax3/DesktopApp";
    desktop->SetApiAddr(desktop->apiAddrDefault);
    userOptions->Login = "ann@example.com";
  }
  // The shared flags are cleared while the listener is still in place. The listener goes last but
  // must go, since its callbacks capture this fixture and would otherwise outlive it.
  ~ConnectionGateTest() override {
    ResetWaitForLogin();
    if (IsPausedFlag()) SetPausedFlag(false);
    InetStatus().ApiServerInfo().SetState(TServerState::ssUnknown);
    SetGateListener({});
  }
  static void SetServer(TServerState state) { InetStatus().ApiServerInfo().SetState(state); }

  // Filled by the listener in the order the gate reports, so tests can compare whole sequences or
  // just the last entry.
  std::vector<TApplicationStatus> statuses;
  int resumed = 0;
};

TEST_F(ConnectionGateTest, FailuresAreClassifiedByFaultTextAndHttpStatus) {
  struct Case {
    const char* name;
    // A factory rather than a ready exception, because classifying may rewrite the text of the
    // exception it is given.
    std::function<std::unique_ptr<std::exception>()> make;
    int code;
    TReloginType relogin;  // rlNone: no message, flag stays clear
    bool customAddress = false;
  };
  const auto fault = [](const char* text) {
    return [text] { return std::make_unique<TSoapFault>(text); };
  };
  // Code 1 goes with a sign-in request, 2 with a permission fault, -2 with a 404 from a custom
  // address, -1 with time-outs, broken connections and server trouble, and 0 with the rest.
  // "Permission denied" counts only at the start of the text, so "Error: Permission denied" gives
  // 0. For a fault that is both inactive and unverified, inactive wins here.
  const Case cases[] = {
      {"database time-out", fault("com.x.DBTimeoutException: slow"), -1, TReloginType::rlNone},
      {"runtime", fault("java.lang.RuntimeException"), -1, TReloginType::rlNone},
      {"cache wait", fault("FileByParentDirCache semaphore wait timeout"), -1,
       TReloginType::rlNone},
      {"permission", fault("Permission denied for folder 7"), 2, TReloginType::rlNone},
      {"permission later", fault("Error: Permission denied"), 0, TReloginType::rlNone},
      {"login", fault("The Login and/or Password did not match our records"), 1,
       TReloginType::rlRelogin},
      {"inactive", fault("User inactive"), 1, TReloginType::rlAccRemoved},
      {"inactive and unverified", fault("User inactive; Email is not verified"), 1,
       TReloginType::rlAccRemoved},
      {"unverified", fault("Email is not verified"), 1, TReloginType::rlVerify},
      {"other fault", fault("Folder not found"), 0, TReloginType::rlNone},
      {"404 default address", [] { return std::make_unique<TSoapHttpError>(404, ""); }, -1,
       TReloginType::rlNone},
      {"404 custom address", [] { return std::make_unique<TSoapHttpError>(404, ""); }, -2,
       TReloginType::rlNone, true},
      {"404 of the HTTP layer",
       [] { return std::make_unique<EHttpProtocolError>(404, "HTTP/1.1 404 Not Found", ""); }, -2,
       TReloginType::rlNone, true},
      {"500", [] { return std::make_unique<TSoapHttpError>(500, ""); }, -1, TReloginType::rlNone,
       true},
      {"read time-out", [] { return std::make_unique<EHttpReadTimeout>(); }, -1,
       TReloginType::rlNone},
      {"dropped", [] { return std::make_unique<EHttpConnectionClosed>(); }, -1,
       TReloginType::rlNone},
      {"garbage reply", [] { return std::make_unique<TSoapParseError>("not XML"); }, -1,
       TReloginType::rlNone},
      {"value that cannot be sent",
       [] { return std::make_unique<TSoapEncodeError>("Not allowed in a request"); }, 0,
       TReloginType::rlNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sign-in flag and the queued window messages would carry over from the case before, so
    // both are cleared before the next exception is classified.
    ResetWaitForLogin();
    mainWindow->Messages();
    const std::string custom = "http://custom.example:8080/jax3/DesktopApp";
    desktop->SetApiAddr(c.customAddress ? custom : desktop->apiAddrDefault);
    auto e = c.make();
    EXPECT_EQ(ClassifyApiException(*e), c.code);
    const auto messages = mainWindow->Messages(WM_NEED_RELOGIN);
    EXPECT_EQ(IsWaitingForLogin(), c.relogin != TReloginType::rlNone);
    if (c.relogin == TReloginType::rlNone) {
      EXPECT_TRUE(messages.empty());
    } else {
      // Exactly one message is expected, and the assertion stops the test before messages[0] is
      // read from an empty list.
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(ToReloginType(static_cast<WParam>(messages[0].lParam)), c.relogin);
      EXPECT_EQ(messages[0].wParam, 1u);
      EXPECT_EQ(statuses.back(), TApplicationStatus::asWaitForLogin);
    }
    // Only code -2 gives up the custom address and restores the default. The "500" case also
    // starts from the custom address, but its code is -1, so that address has to stay.
    EXPECT_EQ(desktop->ApiAddr(),
              c.code == -2 || !c.customAddress ? desktop->apiAddrDefault : custom);
  }
}

// Classifying replaces the fault's own text in place, so whoever shows what() afterwards gets the
// instructions with the user's login filled in.
TEST_F(ConnectionGateTest, AnUnverifiedAddressFaultCarriesTheTextForTheUser) {
  TSoapFault fault("Email is not verified");
  EXPECT_EQ(ClassifyApiException(fault), 1);
  EXPECT_STREQ(fault.what(),
               "Verify your e-mail address to access your account.\r\nA confirmation letter "
               "with instructions was sent to ann@example.com");
}

// The translated message is recognised as well as the English one, and anywhere in the text. When
// a text is both inactive and unverified, this check answers rlVerify, whereas
// ClassifyApiException sends rlAccRemoved for the same words.
TEST_F(ConnectionGateTest, SignInTextsAndTheirReloginTypes) {
  translation.SetText("Errors", "incorrectLoginOrPassword", "Falsches Passwort");
  struct Case {
    const char* text;
    TReloginType type;
  };
  const Case cases[] = {
      {"The Login and/or Password did not match our records", TReloginType::rlRelogin},
      {"Error: Falsches Passwort", TReloginType::rlRelogin},
      {"User inactive; Email is not verified", TReloginType::rlVerify},
      {"User inactive", TReloginType::rlAccRemoved},
      {"Folder not found", TReloginType::rlNone},
      {"", TReloginType::rlNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from a value no case expects, which proves that the type is written even when the
    // text is not a sign-in message.
    TReloginType type = TReloginType::rlReloginComplete;
    EXPECT_EQ(IsReloginMessage(c.text, type), c.type != TReloginType::rlNone);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(IsReloginText(c.text), c.type != TReloginType::rlNone);
  }
  // An empty string is contained in every text, so a blank translation must be ignored or any
  // fault would look like a wrong password.
  translation.SetText("Errors", "incorrectLoginOrPassword", "");
  EXPECT_FALSE(IsLoginMismatchText("anything"));
}

// With true only ssOk passes. With false only ssNoConnect fails, so an unknown state or a running
// check gets the benefit of the doubt.
TEST_F(ConnectionGateTest, AvailabilityIsStrictOnlyForAnAnsweringServer) {
  const std::pair<TServerState, std::pair<bool, bool>> cases[] = {
      {TServerState::ssUnknown, {false, true}},
      {TServerState::ssInCheck, {false, true}},
      {TServerState::ssOk, {true, true}},
      {TServerState::ssNoConnect, {false, false}},
  };
  for (const auto& [state, expected] : cases) {
    SetServer(state);
    EXPECT_EQ(IsApiServerAvailable(true), expected.first);
    EXPECT_EQ(IsApiServerAvailable(false), expected.second);
  }
}

// The gate on the fake clock: a waiting request sleeps in its slices and
// goes on within one slice once the state allows.
TEST_F(ConnectionGateTest, PausedIsOneStateOfTheGateAndTheApplication) {
  // These hooks join the application object to the gate; the checks below then see a change made
  // on one side from the other.
  desktop->Services.StatusThatApplies.Set(GateStatusThatApplies);
  desktop->Services.SetPausedFlag.Set(SetPausedFlag);
  desktop->Pause(true);
  EXPECT_TRUE(IsPausedFlag());
  EXPECT_TRUE(desktop->GetPaused());
  EXPECT_TRUE(desktop->lockResume);
  SetPausedFlag(false);
  EXPECT_FALSE(desktop->GetPaused());
  EXPECT_FALSE(desktop->lockResume);

  SetWaitForLogin(TReloginType::rlRelogin, 1);
  EXPECT_EQ(desktop->AppStatus(), TApplicationStatus::asWaitForLogin);
  desktop->Pause(false);
  EXPECT_FALSE(IsPausedFlag()) << "no pause while a sign-in is awaited";
  SetServer(TServerState::ssNoConnect);
  // Ending the sign-in wait does not simply restore the normal status. The server was lost in the
  // meantime, so asNotConnected is what applies now.
  ResetWaitForLogin();
  EXPECT_EQ(desktop->AppStatus(), TApplicationStatus::asNotConnected);
  SetServer(TServerState::ssOk);
  desktop->SetAppStatus(TApplicationStatus::asNormal);
  EXPECT_FALSE(desktop->GetPaused());
}

// Lets long waits be tested without spending the time: the gate sleeps on the manual clock, and
// the test decides when that clock moves.
class GateWaitTest : public ConnectionGateTest {
 protected:
  // Launched as a real thread because the gate blocks its caller. The future hands on an exception
  // from the gate, and its destructor waits for the thread, so a test has to let each request
  // through before it ends.
  std::future<void> Enter(bool skipPause, bool skipLogin) {
    return std::async(std::launch::async, [=] {
      CheckAllConnectionFlags(1, "http://api.example/jax3/DesktopApp", true, skipPause, skipLogin);
    });
  }
  // Advances the clock by `d` in slices as long as the request waits.
  bool StillWaitsAfter(std::future<void>& gate, std::chrono::milliseconds d) {
    for (auto passed = 0ms; passed < d; passed += 50ms) {
      // Advancing before the request has gone to sleep would lose the step. If nobody sleeps
      // within two real seconds, the request is taken to have stopped waiting.
      if (!manual.WaitForSleepers(1, 2s)) return false;
      manual.Advance(50ms);
    }
    return gate.wait_for(20ms) == std::future_status::timeout;
  }
  bool GoesOnWithin(std::future<void>& gate, std::chrono::milliseconds bound) {
    // The bound is inclusive, so 0ms still gives one round and one 50ms step, and 100ms gives
    // three rounds. The final two real seconds only let the woken thread finish, without moving
    // the clock.
    for (auto passed = 0ms; passed <= bound; passed += 50ms) {
      if (gate.wait_for(20ms) == std::future_status::ready) return true;
      manual.Advance(50ms);
    }
    return gate.wait_for(2s) == std::future_status::ready;
  }

  test::FakeClock manual{test::FakeClock::Mode::Manual};
};

// A check in progress does not open the gate either; in both states tested before ssOk the request
// stays, however long it has already waited.
TEST_F(GateWaitTest, ARequestWaitsWhileTheServerIsNotKnownToAnswer) {
  SetServer(TServerState::ssNoConnect);
  auto gate = Enter(true, false);
  EXPECT_TRUE(StillWaitsAfter(gate, 60s));  // no upper bound
  SetServer(TServerState::ssInCheck);
  EXPECT_TRUE(StillWaitsAfter(gate, 1s));
  SetServer(TServerState::ssOk);
  EXPECT_TRUE(GoesOnWithin(gate, 500ms));
  gate.get();
}

// All three requests start under the same two blocks and differ only in what they skip, so each
// cleared flag should release exactly the request it was holding.
TEST_F(GateWaitTest, ARequestWaitsForTheSignInAndForTheResume) {
  SetServer(TServerState::ssOk);
  SetWaitForLogin(TReloginType::rlRelogin, 1);
  SetPausedFlag(true);
  auto skipsPause = Enter(true, false);
  auto waitsForBoth = Enter(false, false);
  auto skipsBoth = Enter(true, true);
  EXPECT_TRUE(GoesOnWithin(skipsBoth, 0ms));
  EXPECT_TRUE(StillWaitsAfter(skipsPause, 2s));
  ResetWaitForLogin();
  EXPECT_TRUE(GoesOnWithin(skipsPause, 100ms));
  EXPECT_TRUE(StillWaitsAfter(waitsForBoth, 2s));
  // Set by hand to show that ending the pause at the gate also releases the application's resume
  // lock.
  desktop->lockResume = true;
  SetPausedFlag(false);
  EXPECT_TRUE(GoesOnWithin(waitsForBoth, 100ms));
  EXPECT_EQ(resumed, 1);
  EXPECT_FALSE(desktop->lockResume);
  EXPECT_EQ(statuses, (std::vector{TApplicationStatus::asWaitForLogin, TApplicationStatus::asPaused,
                                   TApplicationStatus::asNormal, TApplicationStatus::asNormal}));
  EXPECT_TRUE(Contains(WaitForText("Paused: False"), "|||<no>|||Paused: True"));
}

// With pause and sign-in both skipped, only the lost server holds the request. A stop has to end
// that wait through TExitException, without a log line naming the gate.
TEST_F(GateWaitTest, AStopDuringTheWaitEndsItSilently) {
  SetServer(TServerState::ssNoConnect);
  auto gate = Enter(true, true);
  EXPECT_TRUE(StillWaitsAfter(gate, 1s));
  desktop->stopProcess = true;
  manual.Advance(500ms);
  // An assertion, because get() on a request that is still waiting would block the test for good.
  ASSERT_EQ(gate.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(gate.get(), TExitException);
  StopLog();
  EXPECT_FALSE(Contains(ReadLines(logFile), "CheckAllConnectionFlags"));
}

}  // namespace
}  // namespace vexil
