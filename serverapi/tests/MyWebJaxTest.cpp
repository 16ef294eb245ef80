/*
 * Exercises the attempt loop shared by the wrapper's operations: pass the gate, build the
 * identification, send the call, and after a failure wait and try again, up to five times. A
 * TJaxOperation describes how one operation goes through that loop, and OpenJax lets the tests run
 * a single simple call under any such description. Time comes from a fake clock, so the ten-second
 * waits are checked by their recorded slices. The stop flag, the pause and the sign-in wait are
 * shared state, and the tests put them back once they have served their purpose.
 */
#include "serverapi/MyWebJax.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "foundation/Exceptions.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

// The wrapper with its attempt loop open to the tests: runs the free-space
// operation under any operation description.
class OpenJax : public TMyWebJax {
 public:
  using TMyWebJax::Execute;
  // The request sent is getFreeSpace whatever op is called, so faults and counts go by that name
  // while log lines go by op.name. The result stays -1 unless an attempt completes.
  std::int64_t FreeSpace(const TJaxOperation& op, bool* succeeded = nullptr) {
    std::int64_t result = -1;
    const bool done = Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
      result = web.Call<std::int64_t>("getFreeSpace", ids.identity, ids.credentials);
    });
    // Not reached when Execute throws, so under a raising policy the caller's variable keeps its
    // old value.
    if (succeeded) *succeeded = done;
    return result;
  }
};

class MyWebJaxTest : public test::ServiceApiTest {
 protected:
  MyWebJaxTest() { jax.GetDesktopApp(Service().ApiUrl(), true, nullptr); }

  // The log once the writer has caught up with `text`.
  std::vector<std::string> LogWith(const std::string& text) { return WaitForText(text); }
  void ExpectNoIdentificationLogged() {
    // Reads the file as it is now, without waiting. Call it after LogWith, or lines not yet
    // written would be missed.
    const std::vector<std::string> lines = ReadLines(logFile);
    EXPECT_EQ(CountOf(lines, kPassword), 0);
    // Also catches a logged password hash that is not kPassword, such as the wrong one used in a
    // test below.
    EXPECT_EQ(CountOf(lines, "||desk||md5"), 0);
  }

  OpenJax jax;
};

TEST_F(MyWebJaxTest, EachVariantSendsItsIdentification) {
  const std::string other = "other-" + login;
  Service().CreateAccount(other, kPassword, {{"email", "mail-" + login}});
  struct Case {
    const char* name;
    const char* operation;  // as the service names it
    std::function<void()> call;
    // What the service must have received, one entry per request in order. An extra retry would
    // therefore fail the comparison as well.
    std::vector<std::string> identities;
  };
  const Case cases[] = {
      {"signed-in account",
       "getFreeSpace",
       [&] { EXPECT_GE(jax.getFreeSpace(), 0); },
       {IdentityOf(login)}},
      {"account info of another login",
       "getAccountInfo",
       [&] { EXPECT_FALSE(jax.GetAccountInfo(other, kPassword).Email.empty()); },
       {IdentityOf(other)}},
      // The service's empty answer is a success; the new account takes the
      // password sent after the client tag.
      {"sign-up",
       "signup",
       [&] {
         // Sign-up identifies itself by the bare login, unlike the other cases, which go through
         // IdentityOf.
         EXPECT_EQ(jax.signUp("new-" + login, kPassword), "");
         EXPECT_FALSE(jax.GetAccountInfo("new-" + login, kPassword).Email.empty());
       },
       {"new-" + login}},
      {"sign-up with name",
       "signupWithName",
       [&] { EXPECT_EQ(jax.signUpWithName("named-" + login, kPassword, "A", "B"), ""); },
       {"named-" + login}},
      {"e-mail address",
       "getFreeSpace",
       [&] {
         account->FEMail = "mail-" + login;
         // Login and address now belong to the same other account, so the call succeeds with
         // either and only the recorded identity shows which was sent.
         account->FLogin = other;
         TJaxOperation op("getFreeSpace");
         op.identify = EmailIdentification;
         EXPECT_GE(jax.FreeSpace(op), 0);
         account->FEMail = "";
         EXPECT_GE(jax.FreeSpace(op), 0);  // no address: the login
         // Puts the fixture's login back, so that later cases do not run as the other account.
         account->FLogin = login;
       },
       {IdentityOf("mail-" + login), IdentityOf(other)}},
      {"no identification",
       "getOwnedSizeLimit",
       [&] { EXPECT_GT(jax.getOwnedSizeLimit(), 0); },
       {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must see its own requests only; getFreeSpace, for one, is used by two cases.
    Service().Admin("/admin/requests/clear");
    c.call();
    EXPECT_EQ(Identities(c.operation), c.identities);
  }
}

TEST_F(MyWebJaxTest, EveryAttemptPassesTheGateAndIdentifiesAnew) {
  account->password = "md5:wrong";
  auto call = std::async(std::launch::async, [&] { return jax.getFreeSpace(); });
  // The refused attempt asks for a new sign-in; the next one waits for it.
  ASSERT_TRUE(test::Eventually([&] { return IsWaitingForLogin(); }, 5s, 2ms));
  // Gives a second attempt time to appear if it were not held back. Without this pause the count
  // of 1 could pass too early.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Calls("getFreeSpace"), 1u);
  // Sign-up does not wait for the sign-in, the ordinary operations do.
  EXPECT_EQ(jax.signUp("waiting-" + login, kPassword), "");
  EXPECT_EQ(Calls("signup"), 1u);

  // The password is corrected before the gate opens. The other way round, the released attempt
  // could still pick up the wrong one.
  account->password = kPassword;
  ResetWaitForLogin();
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_GE(call.get(), 0);
  // The second request succeeds only because the identification is built again for each attempt,
  // not once per operation.
  EXPECT_EQ(Calls("getFreeSpace"), 2u);
  const auto lines = LogWith("TMyWebJax.getFreeSpace");
  EXPECT_EQ(CountOf(lines, "attempt=1"), 1);
  // Only failed attempts are logged, so the successful second one leaves no line.
  EXPECT_EQ(CountOf(lines, "attempt=2"), 0);
  ExpectNoIdentificationLogged();
}

TEST_F(MyWebJaxTest, EachGateKindWaitsForItsFlags) {
  // Expected behaviour per gate. The transfer gate is the one that also waits while paused; the
  // ordinary gate waits for the sign-in alone.
  struct Case {
    TGateKind gate;
    bool waitsWhilePaused;
    bool waitsForSignIn;
  } cases[] = {
      {TGateKind::gkOrdinary, false, true},
      {TGateKind::gkTransfer, true, true},
      {TGateKind::gkSignUp, false, false},
      {TGateKind::gkNone, false, false},
  };
  const auto waits = [&](TGateKind gate, const std::function<void()>& set,
                         const std::function<void()>& clear) {
    set();
    TJaxOperation op("gate", TEndPolicy::epRaise, gate);
    auto call = std::async(std::launch::async, [&] { return jax.FreeSpace(op); });
    // A call still unfinished after 100 ms counts as waiting.
    const bool waited = call.wait_for(100ms) == std::future_status::timeout;
    // The flag is cleared before the checks so that a held call can finish; call.get() would
    // otherwise block.
    clear();
    EXPECT_EQ(call.wait_for(5s), std::future_status::ready);
    EXPECT_GE(call.get(), 0);
    return waited;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.gate));
    EXPECT_EQ(waits(
                  c.gate, [] { SetPausedFlag(true); }, [] { SetPausedFlag(false); }),
              c.waitsWhilePaused);
    EXPECT_EQ(waits(
                  c.gate, [] { SetWaitForLogin(TReloginType::rlRelogin, 1); },
                  [] { ResetWaitForLogin(); }),
              c.waitsForSignIn);
  }
  // The ungated operation does not even wait for an unreachable server.
  InetStatus().ApiServerInfo().SetState(TServerState::ssNoConnect);
  EXPECT_GE(jax.FreeSpace(TJaxOperation("ungated", TEndPolicy::epRaise, TGateKind::gkNone)), 0);
}

TEST_F(MyWebJaxTest, AGuardedGateEndsTheOperationWithItsDefault) {
  desktop->stopProcess = true;
  TJaxOperation op("guarded");
  op.guardGate = true;
  // Starts as true, so the later false must have been written by the operation.
  bool succeeded = true;
  // With guardGate the stop met at the gate becomes a plain "not done", and the result keeps its
  // default of -1. Without it the same stop leaves as TExitException.
  EXPECT_EQ(jax.FreeSpace(op, &succeeded), -1);
  EXPECT_FALSE(succeeded);
  EXPECT_THROW(jax.getFreeSpace(), TExitException);  // unguarded: the stop leaves
  desktop->stopProcess = false;
  EXPECT_EQ(Calls("getFreeSpace"), 0u);
}

TEST_F(MyWebJaxTest, FiveFailedAttemptsTenSecondsApartThenTheEndPolicy) {
  Service().ScriptFault("getMaxFileSize", "http500", 5);
  clock.ClearSleeps();
  EXPECT_EQ(jax.getMaxFileSize(), -1);
  EXPECT_EQ(Calls("getMaxFileSize"), 5u);
  const auto sleeps = clock.Sleeps();
  // Ten seconds in 50 ms slices are 200 sleeps. Five attempts have four waits between them, as
  // none follows the last.
  ASSERT_EQ(sleeps.size(), 4u * 200u);  // four waits of 10 s in 50 ms slices
  for (const auto& slice : sleeps) EXPECT_EQ(slice, 50ms);

  const auto lines = LogWith("Cannot execute getMaxFileSize");
  EXPECT_EQ(CountOf(lines, "TMyWebJax.getMaxFileSize"), 5);
  for (int attempt = 1; attempt <= 5; ++attempt) {
    EXPECT_EQ(CountOf(lines, "attempt=" + std::to_string(attempt)), 1) << attempt;
  }
  EXPECT_EQ(CountOf(lines, "Cannot execute getMaxFileSize"), 1);
  ExpectNoIdentificationLogged();

  Service().ScriptFault("getFreeSpace", "drop", 5);
  // The same five failures end differently here: getFreeSpace raises, while getMaxFileSize above
  // returned -1.
  EXPECT_THROW(jax.getFreeSpace(), TExecuteException);
  EXPECT_EQ(Calls("getFreeSpace"), 5u);
}

TEST_F(MyWebJaxTest, EndPolicies) {
  struct Case {
    TEndPolicy policy;
    bool raises;
    bool logged;
    bool flagged;
  } cases[] = {
      {TEndPolicy::epRaise, true, false, false},
      {TEndPolicy::epLog, false, true, false},
      {TEndPolicy::epLogFlag, false, true, true},
      {TEndPolicy::epQuiet, false, false, false},
  };
  // Numbers the operation names, policy1 to policy4, so that the log lines of one case are not
  // counted for another.
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.policy));
    Service().ScriptFault("getFreeSpace", "fault", 5, "java.lang.RuntimeException: busy");
    // Starts as the opposite of the expected end value. For epLogFlag it must change from false to
    // true, for the other policies from true to false.
    bool isError = !c.flagged;  // the operation clears it on entry
    TJaxOperation op("policy" + std::to_string(++run), c.policy);
    op.isError = &isError;
    bool succeeded = true;
    if (c.raises) {
      EXPECT_THROW(jax.FreeSpace(op, &succeeded), TExecuteException);
    } else {
      EXPECT_EQ(jax.FreeSpace(op, &succeeded), -1);
      EXPECT_FALSE(succeeded);
    }
    EXPECT_EQ(isError, c.flagged);
    const std::string marker = "after " + op.name;
    // Two of the policies write no end line to wait for. The marker follows the operation's own
    // lines, so once it is in the file those are there too.
    Log().AddText(marker);
    const auto lines = LogWith(marker);
    EXPECT_EQ(CountOf(lines, "TMyWebJax." + op.name), 5);
    EXPECT_EQ(CountOf(lines, "Cannot execute " + op.name), c.logged ? 1 : 0);
  }
  // A successful attempt after failures clears nothing and logs no end.
  Service().ScriptFault("getFreeSpace", "fault", 2, "java.lang.RuntimeException: busy");
  bool isError = true;
  TJaxOperation op("recovered", TEndPolicy::epLogFlag);
  op.isError = &isError;
  // Two faults are used up and the third attempt succeeds, so neither the end policy nor its flag
  // comes into play.
  EXPECT_GE(jax.FreeSpace(op), 0);
  EXPECT_FALSE(isError);
}

TEST_F(MyWebJaxTest, ReplyWithoutElementIsSuccessOnlyWhereTheRuleHolds) {
  const std::int64_t file = Service().CreateFile(login, 0, "a.txt");
  Service().ScriptFault("deleteFile", "noelement", 1);
  // For deleteFile a reply without the result element counts as done, so the single request is not
  // repeated.
  EXPECT_TRUE(jax.deleteFile(file));
  EXPECT_EQ(Calls("deleteFile"), 1u);

  Service().ScriptFault("deleteFileFinal", "noelement", 5);
  // The same reply is a failure for deleteFileFinal and is retried until the attempts run out.
  EXPECT_FALSE(jax.deleteFileFinal(file));
  EXPECT_EQ(Calls("deleteFileFinal"), 5u);
  const auto lines = LogWith("Cannot execute deleteFileFinal");
  EXPECT_EQ(CountOf(lines, "TMyWebJax.deleteFileFinal"), 5);
  // The separator after the name matters: "TMyWebJax.deleteFile" alone would also match the five
  // deleteFileFinal lines.
  EXPECT_EQ(CountOf(lines, "TMyWebJax.deleteFile|||"), 0);
}

TEST_F(MyWebJaxTest, PermissionDeniedLeavesOnlyTheChangingOperations) {
  const std::string other = "owner-" + login;
  Service().CreateAccount(other, kPassword);
  const std::int64_t foreign = Service().CreateFile(other, 0, "theirs.txt");
  try {
    jax.deleteFile(foreign);
    ADD_FAILURE() << "no fault";
  } catch (const TSoapFault& fault) {
    // Caught by hand because the text has to be checked as well as the type. The service's fault
    // leaves unchanged instead of becoming a TExecuteException.
    EXPECT_TRUE(std::string(fault.what()).starts_with("Permission denied"));
  }
  EXPECT_EQ(Calls("deleteFile"), 1u);

  Service().ScriptFault("getFreeSpace", "fault", 5, "Permission denied");
  // The same refusal is an ordinary failure for an operation that only reads: five attempts, then
  // the general exception.
  EXPECT_THROW(jax.getFreeSpace(), TExecuteException);
  EXPECT_EQ(Calls("getFreeSpace"), 5u);
}

TEST_F(MyWebJaxTest, FinalFaultsEndAtOnceWithTheOperationsOwnResult) {
  Service().ScriptFault("signup", "fault", 1, "Login already in use");
  // A final fault ends each operation in its own way: sign-up returns the text, GetAccountInfo
  // throws the fault, and getMaxFileSize gives -1.
  EXPECT_EQ(jax.signUp("taken-" + login, kPassword), "Login already in use");
  EXPECT_EQ(Calls("signup"), 1u);

  Service().ScriptFault("getAccountInfo", "fault", 1, "Account locked");
  try {
    jax.GetAccountInfo();
    ADD_FAILURE() << "no fault";
  } catch (const TSoapFault& fault) {
    EXPECT_STREQ(fault.what(), "Account locked");
  }
  EXPECT_EQ(Calls("getAccountInfo"), 1u);

  // Other operations keep their neutral result.
  Service().ScriptFault("getMaxFileSize", "fault", 1, "Folder not found");
  EXPECT_EQ(jax.getMaxFileSize(), -1);
  EXPECT_EQ(Calls("getMaxFileSize"), 1u);
}

TEST_F(MyWebJaxTest, NotFoundAtACustomAddressRebindsToTheDefault) {
  const std::string custom = Service().BaseUrl() + "/custom/DesktopApp";
  desktop->SetApiAddr(custom);
  jax.GetDesktopApp(custom, true, nullptr);
  clock.ClearSleeps();
  EXPECT_GE(jax.getFreeSpace(), 0);
  EXPECT_EQ(jax.ApiAddr(), Service().ApiUrl());
  // The rebinding must reach the shared desktop settings too, not just this wrapper.
  EXPECT_EQ(desktop->ApiAddr(), Service().ApiUrl());
  // The request to the custom address is not counted under the operation, so only the one at the
  // default address appears.
  EXPECT_EQ(Calls("getFreeSpace"), 1u);
  EXPECT_EQ(clock.Sleeps().size(), 200u);  // the next attempt after the wait
}

TEST_F(MyWebJaxTest, StopDuringTheWaitEndsTheOperationWithinOneSlice) {
  Service().ScriptFault("getFreeSpace", "http500", 5);
  {
    // Time moves only when the test advances it, so the call can be stopped at a chosen point of
    // its wait.
    test::FakeClock manual(test::FakeClock::Mode::Manual);
    auto call = std::async(std::launch::async, [&] { return jax.getFreeSpace(); });
    // A failed check must not leave the call asleep for good: the future's end waits for it.
    const std::unique_ptr<void, std::function<void(void*)>> release(&manual, [&](void*) {
      desktop->stopProcess = true;
      manual.WakeAll();
    });
    ASSERT_TRUE(manual.WaitForSleepers(1));
    const std::size_t before = manual.Sleeps().size();
    manual.Advance(1230ms);  // somewhere inside the wait
    // The call has looked at the stop flag and sits in its next slice.
    for (int i = 0; i < 500 && manual.Sleeps().size() == before; ++i)
      std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(manual.WaitForSleepers(1));
    // Set while the call sleeps, then followed by exactly one slice: the stop has to be noticed
    // when that slice ends, not after the full ten seconds.
    desktop->stopProcess = true;
    manual.Advance(50ms);
    ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
    EXPECT_THROW(call.get(), TExitException);
  }
  desktop->stopProcess = false;
  // The manual clock ended with the block above, so the fixture's clock is installed again.
  SetClock(&clock);
  EXPECT_EQ(Calls("getFreeSpace"), 1u);
  // Being stopped is not a failed operation, so no end text may be logged.
  EXPECT_EQ(CountOf(ReadLines(logFile), "Cannot execute"), 0);
}

}  // namespace
}  // namespace vexil
