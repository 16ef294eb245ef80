/*
 * Exercises the account side of TMyWebJax against the test service: sign-in, account values,
 * sign-up, e-mail verification and password changes. The tests separate three outcomes: a refusal
 * handed back after one request, a failed exchange tried up to five times, and a call that has to
 * go through while the client is paused or waiting for a new sign-in. Tests that need their own
 * account values or change a password first switch to a separate account with SignInWithAccount.
 * Calls that might block run in std::async, so that waiting for them has a time limit.
 */
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/TextTable.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/MyWebJax.h"
#include "serverapi/SoapCodec.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/ServiceApiTestSupport.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMismatch = "The Login and/or Password did not match our records";

class MyWebJaxSignInTest : public test::ServiceApiTest {
 protected:
  MyWebJaxSignInTest() { jax.GetDesktopApp(Service().ApiUrl(), true, nullptr); }

  // A signed-in account of its own with an e-mail address and these values.
  std::string SignInWithAccount(httplib::Params values) {
    const std::string who = "own-" + login;
    values.emplace("email", who);
    Service().CreateAccount(who, kPassword, values);
    // Only the login is switched. The client's password is left as it is, which works because the
    // new account is created with kPassword.
    account->FLogin = who;
    return who;
  }

  TMyWebJax jax;
};

TEST_F(MyWebJaxSignInTest, SignInAnswersTheRefusalAfterOneAttemptWithoutASignInRequest) {
  EXPECT_EQ(jax.login(false), "");
  account->password = "md5:ffffffffffffffffffffffffffffffff";
  Service().Admin("/admin/requests/clear");
  EXPECT_EQ(jax.login(false), kMismatch);
  EXPECT_EQ(Calls("login"), 1u);
  // A refused password in an ordinary operation makes the client wait for a new sign-in. login
  // must only report the refusal, so neither the waiting state nor the window message may appear.
  EXPECT_FALSE(IsWaitingForLogin());
  EXPECT_TRUE(mainWindow->Messages(WM_NEED_RELOGIN).empty());

  // The right password is put back first, so that the dropped connections are the only cause of
  // the failure that follows.
  account->password = kPassword;
  Service().ScriptFault("login", "drop", 5);
  Service().Admin("/admin/requests/clear");
  // Without any answer from the service there is no text to return, so the call throws after its
  // fifth attempt.
  EXPECT_THROW(jax.login(false), TExecuteException);
  EXPECT_EQ(Calls("login"), 5u);
  // Another final fault is the answer too.
  Service().ScriptFault("login", "fault", 1, "Account locked");
  EXPECT_EQ(jax.login(true), "Account locked");
}

TEST_F(MyWebJaxSignInTest, AccountInfoFlagsAndLimitsOfTheSignedInAccount) {
  const std::string who =
      SignInWithAccount({{"premium", "1"}, {"spaceLimit", "5000"}, {"maxFileSize", "700"}});
  Service().CreateFile(who, 0, "a.bin", 1200);
  const TDateTime before = Now();
  const TAccountInfo info = jax.GetAccountInfo();
  EXPECT_EQ(info.Email, who);
  EXPECT_TRUE(info.AccountPremium);
  EXPECT_TRUE(info.ActiveUser);
  EXPECT_FALSE(info.BanUser);
  EXPECT_EQ(info.SpaceLimit, 5000);
  // The free space follows from the values set up above: a limit of 5000 less the 1200 bytes of
  // a.bin gives 3800.
  EXPECT_EQ(info.FreeSpace, 3800);
  EXPECT_EQ(info.MaxFileSize, 700);
  EXPECT_NEAR(info.LastLogin, before, 1.0);

  EXPECT_EQ(jax.getFreeSpace(), 3800);
  EXPECT_EQ(jax.getSpaceLimit(), 5000);
  EXPECT_EQ(jax.getMaxFileSize(), 700);
  EXPECT_GT(jax.getOwnedSizeLimit(), 0);
  EXPECT_GT(jax.getNotOwnedSizeLimit(), 0);
  // Pairs each flag query with its name on the service and its expected value, so success and
  // failure are checked the same way for all of them.
  struct Flag {
    const char* name;
    std::function<bool(bool&)> call;
    bool expected;
  } flags[] = {
      {"isAccountPremium", [&](bool& e) { return jax.isAccountPremium(e); }, true},
      {"isAccountActive", [&](bool& e) { return jax.isAccountActive(e); }, true},
      {"isAccountBanned", [&](bool& e) { return jax.isAccountBanned(e); }, false},
      {"isExistsLoginPassword", [&](bool& e) { return jax.isExistsLoginPassword(e); }, true},
      {"hasRightUpload", [&](bool& e) { return jax.hasRightUpload(e); }, true},
      {"uploaderLoggedIn", [&](bool& e) { return jax.uploaderLoggedIn("3.1", "00:11", e); }, true},
  };
  for (const Flag& flag : flags) {
    SCOPED_TRACE(flag.name);
    // Starts as true so that the check below proves the call cleared it.
    bool isError = true;
    EXPECT_EQ(flag.call(isError), flag.expected);
    EXPECT_FALSE(isError);
    // After five failures the flag is False and the error is told.
    Service().ScriptFault(flag.name, "http500", 5);
    // False is also a valid answer of these queries, so only isError, false before this call,
    // tells a failure from a real "no".
    EXPECT_FALSE(flag.call(isError));
    EXPECT_TRUE(isError);
  }
  EXPECT_EQ(Identities("hasRightUpload").front(), "") << "sent without identification";
  Service().ScriptFault("getSpaceLimit", "http500", 5);
  EXPECT_EQ(jax.getSpaceLimit(), -1);
  const auto lines = WaitForText("Cannot execute getSpaceLimit");
  // These two operations log the attempt with a colon. Others, such as getMaxFileSize, write
  // "attempt=5" and are not matched by this search.
  EXPECT_EQ(CountOf(lines, "attempt:5"), 2);  // getSpaceLimit and isExistsLoginPassword
  Service().Admin("/admin/config", {{"key", "uploaderVersion"}, {"value", "42"}});
  EXPECT_EQ(jax.getCurrentUploaderVersion(), 42);
}

TEST_F(MyWebJaxSignInTest, SignUpDoesNotWaitWhileThePauseLasts) {
  SetPausedFlag(true);
  auto call = std::async(std::launch::async, [&] { return jax.signUp("new-" + login, kPassword); });
  // Bounds the wait: a sign-up held back by the pause would show up here as a timeout.
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(call.get(), "");
  auto named = std::async(std::launch::async, [&] {
    return jax.signUpWithName("named-" + login, kPassword, "Ann", "Lee");
  });
  ASSERT_EQ(named.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(named.get(), "");
  SetPausedFlag(false);
  // The two names given at sign-up come back joined by a space, which also shows that the account
  // was really created during the pause.
  EXPECT_EQ(jax.GetAccountInfo("named-" + login, kPassword).Name, "Ann Lee");
  EXPECT_EQ(jax.signUp("new-" + login, kPassword),
            "User with login new-" + login + " already exists");
}

TEST_F(MyWebJaxSignInTest, VerificationRefusedEndsAfterExactlyOneCall) {
  EXPECT_TRUE(jax.verifyEmail());
  baseResponse refused;
  // The exchange itself succeeds and carries a "no" in its body. This must not be treated like a
  // fault of the connection, which would be retried.
  refused.success = false;
  refused.errorMessage = "Verification mail limit reached";
  Service().ScriptFault("verifyEmail", "reply", 1,
                        TSoapCodec().Reply("verifyEmail", std::optional<baseResponse>(refused)));
  Service().Admin("/admin/requests/clear");
  EXPECT_THROW(jax.verifyEmail(), TExecuteException);
  EXPECT_EQ(Calls("verifyEmail"), 1u);
  EXPECT_EQ(CountOf(WaitForText("Verification mail limit reached"), "TMyWebJax.verifyEmail"), 1);
  // Failures of the exchange are tried again.
  Service().ScriptFault("verifyEmail", "http500", 2);
  Service().Admin("/admin/requests/clear");
  EXPECT_TRUE(jax.verifyEmail());
  // Two http500 answers and then the success make three requests.
  EXPECT_EQ(Calls("verifyEmail"), 3u);
}

TEST_F(MyWebJaxSignInTest, PasswordChangeAndReminder) {
  const std::string who = SignInWithAccount({});
  const std::string newHash = "md5:11111111111111111111111111111111";
  // The change takes place on the service only; account->password keeps the old value until it is
  // assigned below, which is why the next login is refused.
  EXPECT_EQ(jax.changePassword(newHash), "");
  EXPECT_EQ(jax.GetAccountInfo(who, newHash).Email, who);
  EXPECT_EQ(jax.login(false), kMismatch) << "the old password is refused";
  account->password = newHash;
  EXPECT_EQ(jax.login(false), "");
  EXPECT_EQ(jax.changePassword(""), "Password must not be empty");
  // The empty password is judged by the service, not by the client: one request for the new hash
  // and one for the empty one.
  EXPECT_EQ(Calls("changePassword"), 2u);
  Service().ScriptFault("changePassword", "http500", 5);
  EXPECT_EQ(jax.changePassword(newHash), TranslatedText("Errors", "programExecution"))
      << "a change that never reached the service is no success";

  // The reminder reaches the service and tells what became of it.
  EXPECT_EQ(jax.ResetPassword(who), "");
  EXPECT_EQ(Calls("restorePassword"), 1u);
  EXPECT_EQ(jax.ResetPassword("nobody@example.com"),
            "No account with the e-mail nobody@example.com");
  EXPECT_EQ(Calls("restorePassword"), 2u);
  Service().ScriptFault("restorePassword", "http500", 5);
  EXPECT_FALSE(jax.ResetPassword(who).empty());
  // The two earlier requests plus the five failed attempts make seven.
  EXPECT_EQ(Calls("restorePassword"), 7u);
  // Asked while the client waits for a new sign-in, it does not wait.
  SetWaitForLogin(TReloginType::rlRelogin, 1);
  auto call = std::async(std::launch::async, [&] { return jax.ResetPassword(who); });
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(call.get(), "");
}

}  // namespace
}  // namespace vexil
