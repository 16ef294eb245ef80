/*
 * Runs the account's background workers against a local service whose accounts and failures each
 * test arranges. A test typically sets up the service, starts a worker through an account method
 * with an end handler, waits for that handler, and then checks the account's fields, the messages
 * posted to windows and the number of requests. Pauses are checked by counting the slices the fake
 * clock recorded, so sleeps set off earlier have to be cleared first. The hooks in
 * AccountServices, the desktop flags and the thread counters are shared with the workers, so hooks
 * are set before a worker starts and changed flags are put back.
 */
#include "serverapi/Account.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "foundation/BuildSettings.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/UserOptions.h"
#include "serverapi/AccountServices.h"
#include "serverapi/AccountWorkers.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

using test::Eventually;

// The account against the stand-in service: every worker is started as the
// program starts it, and the test waits for its end handler.
class AccountTest : public test::ServiceApiTest {
 protected:
  AccountTest() { account->SetLogin(login); }
  // Hooks set by the tests capture locals of the test body by reference. Those are gone by now, so
  // the hooks are dropped before anything can call them again.
  ~AccountTest() override { AccountServices().Clear(); }

  // An end handler that hands the worker's result text to the test.
  struct TEnd {
    // The promise is shared with the handler, so it outlives this object if the wait times out
    // while the worker is still running. It can be fulfilled once and its future taken once, hence
    // a new TEnd for each worker.
    std::shared_ptr<std::promise<std::string>> result =
        std::make_shared<std::promise<std::string>>();
    TNotifyEvent Handler() {
      auto promise = result;
      return [promise](TThread& thread) {
        // The cast is unchecked, so this handler may be given only to threads derived from
        // TAccountWorker. The text is copied out here because the thread object may be gone soon
        // after its end handler.
        promise->set_value(static_cast<TAccountWorker&>(thread).resultText.Get());
      };
    }
    std::string Wait() {
      auto future = result->get_future();
      // This limit is real time, not the fake clock's. A worker that hangs fails the test, and the
      // returned marker keeps later comparisons from matching by chance.
      if (future.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "the worker did not end";
        return "<running>";
      }
      return future.get();
    }
  };

  // The processing states posted to the source window, in order.
  std::vector<WParam> Statuses() {
    std::vector<WParam> found;
    for (const Message& m : source.Messages(WM_PROCESSING_STATUS)) found.push_back(m.wParam);
    return found;
  }
  static WParam Status(TProcessingFormStatus s) { return static_cast<WParam>(s); }

  // The parameters are taken by value because the login is added here. It confines the change to
  // this test's own account.
  void UpdateServiceAccount(httplib::Params params) {
    params.emplace("login", login);
    Service().Admin("/admin/account/update", params);
  }

  std::string SignIn(bool loopSOAP) {
    TEnd end;
    // The returned thread is compared with nullptr and not kept, because the object goes by itself
    // after its end handler.
    EXPECT_NE(account->SignIn(source.GetHandle(), false, end.Handler(), loopSOAP), nullptr);
    return end.Wait();
  }
  std::string GetData(bool loopSOAP = false) {
    TEnd end;
    EXPECT_NE(account->GetData(source.GetHandle(), end.Handler(), loopSOAP), nullptr);
    return end.Wait();
  }

  // This window is handed to the workers as their source and receives their progress. News for the
  // whole program, such as WM_VERIFIED_CHANGED, goes to mainWindow instead.
  test::MainWindowRecorder source;
};

TEST_F(AccountTest, LoginAndEMailAreStoredTrimmed) {
  account->SetLogin("  ann@example.com \t");
  account->SetEMail("\n mail@example.com ");
  EXPECT_EQ(account->Login(), "ann@example.com");
  EXPECT_EQ(account->EMail(), "mail@example.com");
  // The defaults let a new account work before the service has answered: it may upload and counts
  // as active, verified and a sync user. The size limit 5242880 is 5 * 1024 * 1024.
  const TAccount fresh;
  EXPECT_TRUE(fresh.hasRightUpload && fresh.Active && fresh.SyncUser && fresh.Verified);
  EXPECT_FALSE(fresh.Banned || fresh.premium || fresh.reAnalyze);
  EXPECT_EQ(fresh.NotOwnedSizeLimit, 5242880);
  EXPECT_EQ(fresh.itemsPerPage, 100);
  const TFolderWay way = fresh.FolderWay;
  EXPECT_EQ(way.List, std::vector<std::int64_t>{0});
  EXPECT_EQ(way.Step, -1);
  EXPECT_TRUE(way.toAdd);
}

TEST_F(AccountTest, TheUploaderFlagIsTheOneTheOptionsFileKeeps) {
  EXPECT_FALSE(account->UploaderLoggedIn()) << "made options clear the flag";
  // The path points into the sandbox, so saving touches no real options file.
  userOptions->Path = sandbox.Dir("home/.local/share/Vexil").string();
  for (const bool value : {true, false}) {
    account->SetUploaderLoggedIn(value);
    userOptions->Save();
    // The flag is turned round in memory after saving, so a Load that did nothing would be
    // noticed. Both values are tried because one of them is also the default.
    account->SetUploaderLoggedIn(!value);
    userOptions->Load();
    EXPECT_EQ(account->UploaderLoggedIn(), value);
  }
}

// Workers replace the account's texts while other threads read them: a
// reader always gets one of the values written, whole.
TEST_F(AccountTest, FieldsReadWhileWorkersWriteThemAreWhole) {
  const std::string shortName = "Ann";
  // One text is short and the other 300 characters long, so assignments keep changing the length
  // and usually the storage too. An unguarded read could then see a mix.
  const std::string longName(300, 'x');
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      account->Name = i % 2 ? shortName : longName;
      // The two numbers have their set bits in different 32-bit halves, so a half-written value
      // such as 2^40 + 1 would be counted as torn.
      account->FreeSpace = i % 2 ? 1 : 1LL << 40;
    }
    done = true;
  });
  int torn = 0;
  while (!done) {
    const std::string name = account->Name;
    // Empty text, and 0 for the number, are allowed because the reader may come before the first
    // write. Name and space are not compared with each other, as they may stem from different
    // rounds.
    if (name != shortName && name != longName && !name.empty()) ++torn;
    const std::int64_t space = account->FreeSpace;
    if (space != 1 && space != 1LL << 40 && space != 0) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
}

TEST_F(AccountTest, SignInAcceptedPostsItsStepsAndSendsTheUsageEvent) {
  std::vector<std::string> events;
  // The hooks write to plain locals without a lock. This works because the test reads them only
  // after SignIn has waited for the end handler.
  AccountServices().SendUsageEvent.Set([&](const std::string& label) { events.push_back(label); });
  int updateChecks = 0;
  AccountServices().CheckUpdate.Set([&] { ++updateChecks; });
  EXPECT_EQ(SignIn(false), "");
  EXPECT_EQ(events, std::vector<std::string>{"Login"});
  EXPECT_EQ(updateChecks, 1);
  EXPECT_EQ(Statuses(), (std::vector<WParam>{Status(TProcessingFormStatus::pfsCheckConnect),
                                             Status(TProcessingFormStatus::pfsCheckUpdate),
                                             Status(TProcessingFormStatus::pfsLogin)}));
  EXPECT_EQ(Calls("login"), 1u);
  // The counter drops when the thread object goes, just after its end handler.
  EXPECT_TRUE(Eventually([] { return gThreadCount.Login.load() == 0; }));
}

TEST_F(AccountTest, RefusedCredentialsRaiseTheLoginException) {
  account->password = "md5:wrong";
  // Looping is switched on, yet the worker ends after one request: refused credentials are a final
  // answer and not a failure to be tried again.
  const std::string text = SignIn(true);
  EXPECT_EQ(
      text,
      TLoginException("The Login and/or Password did not match our records").TranslatedMessage());
  // The comparison above would also hold for two empty texts, so the text is checked by itself.
  EXPECT_FALSE(text.empty());
  // The refusal is the answer; no sign-in request is raised by the login.
  EXPECT_EQ(Calls("login"), 1u);
  EXPECT_FALSE(IsWaitingForLogin());
}

TEST_F(AccountTest, DowntimeWithoutLoopEndsAtOnceWithTheSettingsMessage) {
  // The downtime is switched on when the worker loads the settings, not before. This shows that
  // the settings are loaded ahead of the login, which is then never sent.
  AccountServices().LoadServerSettings.Set([&] {
    desktop->Downtime = true;
    desktop->DowntimeMessage = "Back at 6:00";
  });
  EXPECT_EQ(SignIn(false), "Back at 6:00");
  EXPECT_EQ(Calls("login"), 0u);
  desktop->Downtime = false;
}

TEST_F(AccountTest, DowntimeWithLoopWaitsInTenSecondStepsUntilTheSettingsClear) {
  int loads = 0;
  // Loads 1 and 2 report downtime and load 3 clears it. That makes two waits of 10 s, or 2 * 100
  // slices of 100 ms, and the status is set after each load.
  AccountServices().LoadServerSettings.Set([&] { desktop->Downtime = ++loads < 3; });
  std::vector<TApplicationStatus> statuses;
  AccountServices().SetAppStatus.Set([&](TApplicationStatus s) { statuses.push_back(s); });
  clock.ClearSleeps();
  EXPECT_EQ(SignIn(true), "");
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(statuses, (std::vector<TApplicationStatus>{TApplicationStatus::asDowntime,
                                                       TApplicationStatus::asDowntime,
                                                       TApplicationStatus::asNormal}));
  const auto sleeps = clock.Sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(100)), 200);
  EXPECT_EQ(Calls("login"), 1u);
}

// Fault mended: a failed round of the looping sign-in waits before the next
// one instead of asking again at once.
TEST_F(AccountTest, LoopingSignInWaitsBetweenFailedRounds) {
  // Five failures use up exactly one round. With four, the fifth attempt would succeed within the
  // round and the pause would not be reached.
  Service().ScriptFault("login", "http500", 5);
  clock.ClearSleeps();
  EXPECT_EQ(SignIn(true), "");
  EXPECT_EQ(Calls("login"), 6u);  // five attempts of the first round, then one
  const auto sleeps = clock.Sleeps();
  // The round's pause, in 100 ms slices (the operation's own waits use 50 ms).
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(100)), 100);
}

TEST_F(AccountTest, AccountDataOfAFreeAccountFillsTheFieldsAndDownloadParameters) {
  UpdateServiceAccount({{"spaceLimit", "123456789"}, {"maxFileSize", "1000"}});
  EXPECT_EQ(GetData(), "");
  EXPECT_FALSE(account->premium);
  EXPECT_EQ(account->Space, 123456789);
  // The test account holds no files, so the free space equals the whole limit. Other tests rely on
  // this to set the free space through spaceLimit.
  EXPECT_EQ(account->FreeSpace, 123456789);
  EXPECT_EQ(account->MaxFileSize, 1000);
  EXPECT_EQ(account->EMail(), login);
  EXPECT_TRUE(account->Verified);
  const std::string lower = login;  // the test logins are lower case already
  // A free account gets two parameters from the same login, hashed behind two different constants.
  // Each is "&dd=" with 32 hex digits, which gives the 4 + 32 characters checked below.
  EXPECT_EQ(account->OwnedDDParam.Get(),
            "&dd=" + TMyProc::GetStringMD5(std::string(build::kDownloadSalt) + lower));
  EXPECT_EQ(account->NotOwnedDDParam.Get(),
            "&dd=" + TMyProc::GetStringMD5(std::string(build::kDownloadPrefix) + lower));
  EXPECT_EQ(account->OwnedDDParam.Get().size(), 4u + 32u);
  EXPECT_NE(account->OwnedDDParam.Get(), account->NotOwnedDDParam.Get());
  EXPECT_EQ(Statuses(), std::vector<WParam>{Status(TProcessingFormStatus::pfsGetAccountInfo)});
  const auto verified = mainWindow->Messages(WM_VERIFIED_CHANGED);
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_EQ(verified[0].lParam, 2);
  EXPECT_TRUE(Eventually([] { return gThreadCount.GetAccountData.load() == 0; }));
}

TEST_F(AccountTest, TheDownloadParametersUseTheLowerCaseLogin) {
  // The hash is taken over the lower-case login, so the parameter does not depend on how the user
  // typed it.
  account->SetLogin("Ann@Example.COM");
  account->MakeDDParams();
  EXPECT_EQ(account->OwnedDDParam.Get(),
            "&dd=" + TMyProc::GetStringMD5(std::string(build::kDownloadSalt) + "ann@example.com"));
}

TEST_F(AccountTest, APaidAccountKeepsItsDownloadParameters) {
  UpdateServiceAccount({{"premium", "1"}});
  EXPECT_EQ(GetData(), "");
  EXPECT_TRUE(account->premium);
  // Account data leaves these fields alone for a premium account. Here they still have the empty
  // text they started with.
  EXPECT_EQ(account->OwnedDDParam.Get(), "");
  EXPECT_EQ(account->NotOwnedDDParam.Get(), "");
}

TEST_F(AccountTest, AnInactiveAccountOpensTheStartPageAndFails) {
  // The opener must exist before the worker runs, so that the page is recorded and no browser
  // starts.
  test::RecordingOpener opener(sandbox);
  UpdateServiceAccount({{"active", "0"}});
  EXPECT_EQ(GetData(), TAccountInactiveException(login).Message());
  const auto calls = opener.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  const std::string url = calls[0].back();
  // Searching backwards from position 0 can match just at the start, so this tests that the
  // address begins with the web site.
  EXPECT_EQ(url.rfind(build::kWebSite, 0), 0u) << url;
  EXPECT_NE(url.find("login=user"), std::string::npos) << url;
  EXPECT_EQ(url.find(kPassword), std::string::npos);
}

TEST_F(AccountTest, ABannedAccountFails) {
  UpdateServiceAccount({{"banned", "1"}});
  EXPECT_EQ(GetData(), TAccountBannedException(login).Message());
}

TEST_F(AccountTest, AnAccountToSplitGetsTheHint) {
  accountInfo info;
  info.activeUser = true;
  info.syncUser = false;
  info.verified = true;
  // The reply is scripted because the test sets its flags one by one. The loopback is created
  // merely for its codec, so its handler does nothing.
  Service().ScriptFault(
      "getAccountInfo", "reply", 1,
      test::SoapLoopback([](auto&, auto&, auto&) {}).Codec().Reply("getAccountInfo", info));
  AccountServices().IsToSplit.Set([] { return true; });
  EXPECT_EQ(GetData(), "");
  const auto hints = mainWindow->Messages(WM_SHOW_HINT);
  ASSERT_EQ(hints.size(), 1u);
  // The cast throws if the payload has another type. The reference points into hints, which
  // therefore has to stay alive until the last check.
  const auto& hint = std::any_cast<const RHintMess&>(hints[0].payload);
  EXPECT_EQ(hint.HintType, THintType::htDefault);
  EXPECT_EQ(hint.Url, std::string(build::kWebSite) + "/separationInfo");
  EXPECT_EQ(hint.Mess, TranslatedText("Common", "split"));
  EXPECT_EQ(hint.UrlMess, TranslatedText("LoginForm", "NoAccLinkSplit"));
}

// Fault mended: with loopSOAP a final fault of the server ends the loop
// after one request; a passing failure waits 10 s before the next round.
TEST_F(AccountTest, LoopingAccountDataStopsOnAFinalFaultAndPausesOnOthers) {
  Service().ScriptFault("getAccountInfo", "fault", 1, "Account storage is read-only");
  EXPECT_EQ(GetData(true), TranslatedText("Errors", "Execute") + " GetAccountInfo");
  EXPECT_EQ(Calls("getAccountInfo"), 1u);

  // The request log is emptied so that the next count starts at zero: five failed attempts and one
  // good one give 6.
  Service().Admin("/admin/requests/clear");
  Service().ScriptFault("getAccountInfo", "http500", 5);
  clock.ClearSleeps();
  EXPECT_EQ(GetData(true), "");
  EXPECT_EQ(Calls("getAccountInfo"), 6u);
  const auto sleeps = clock.Sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(100)), 100);
}

TEST_F(AccountTest, SignUpStoresTheNewLoginAndOpensThePaymentPageForPremium) {
  test::RecordingOpener opener(sandbox);
  const std::string newLogin = "new-" + login;
  TEnd end;
  // The call sent depends on the names: with a first and last name it is signupWithName, and with
  // empty ones, as in the second attempt, signup. Only a premium sign-up is expected to open the
  // payment page.
  ASSERT_NE(account->SignUp(source.GetHandle(), end.Handler(), newLogin,
                            "md5:ffffffffffffffffffffffffffffffff", "Ann", "Lee", true),
            nullptr);
  EXPECT_EQ(end.Wait(), "");
  EXPECT_EQ(account->Login(), newLogin);
  EXPECT_EQ(account->password.Get(), "md5:ffffffffffffffffffffffffffffffff");
  EXPECT_EQ(Calls("signupWithName"), 1u);
  const auto calls = opener.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), std::string(build::kWebSite) + "/payment.jsp");

  TEnd again;  // the login exists now
  account->SignUp(source.GetHandle(), again.Handler(), newLogin, "md5:00", "", "", false);
  EXPECT_NE(again.Wait(), "");
  EXPECT_EQ(Calls("signup"), 1u);
}

// A plain TMyException is written for the user and its text passes through. Database and foreign
// exceptions are reduced to "error", so their details stay out of the result. A load that does not
// throw gives an empty text.
TEST_F(AccountTest, LoadDataShowsOnlyAPlainErrorsOwnText) {
  struct Case {
    std::function<void()> load;
    std::string expected;
  } cases[] = {{[] {}, ""},
               {[] { throw TMyException("Database is busy"); }, "Database is busy"},
               {[] { throw TDBException("disk I/O error"); }, "error"},
               {[] { throw std::runtime_error("odd"); }, "error"}};
  for (const Case& c : cases) {
    AccountServices().LoadLocalData.Set(c.load);
    TEnd end;
    ASSERT_NE(account->LoadData(source.GetHandle(), end.Handler()), nullptr);
    EXPECT_EQ(end.Wait(), c.expected);
  }
}

TEST_F(AccountTest, FreeSpaceUpdateSetsTheLimitFlagAtTenMegabytes) {
  struct Case {
    std::int64_t limit;
    bool over;
  } cases[] = {{10485759, true}, {10485760, false}, {0, true}};
  for (const Case& c : cases) {
    UpdateServiceAccount({{"spaceLimit", std::to_string(c.limit)}});
    // No answer equals -1, so each round changes the field and posts one message, which makes the
    // three counted at the end.
    account->FreeSpace = -1;
    // With false the call has finished when it returns, so the fields can be read at once. With
    // true it merely starts a worker.
    EXPECT_TRUE(account->UpdateFreeSpace(source.GetHandle(), false));
    EXPECT_EQ(account->LimitStatus->OverSizeLimit, c.over) << c.limit;
    EXPECT_EQ(account->FreeSpace, c.limit);
  }
  EXPECT_EQ(source.Messages(WM_FILL_SPACE_BAR).size(), 3u);
}

TEST_F(AccountTest, AFailedFreeSpaceCallChangesNothing) {
  account->FreeSpace = 77;
  account->LimitStatus->OverSizeLimit = true;
  // Five failures exhaust the attempts of the call. The values set above must then survive, and no
  // window is told to redraw.
  Service().ScriptFault("getFreeSpace", "http500", 5);
  EXPECT_FALSE(account->UpdateFreeSpace(source.GetHandle(), false));
  EXPECT_EQ(account->FreeSpace, 77);
  EXPECT_TRUE(account->LimitStatus->OverSizeLimit);
  EXPECT_TRUE(source.Messages(WM_FILL_SPACE_BAR).empty());
}

TEST_F(AccountTest, SetFreeSpacePostsOnlyChanges) {
  account->FreeSpace = 5;
  // A negative amount is stored as 0 and posts nothing. Of the two calls with 100 the first is a
  // change and posts; the second is not.
  account->SetFreeSpace(-5, source.GetHandle());
  EXPECT_EQ(account->FreeSpace, 0);
  EXPECT_TRUE(source.Messages(WM_FILL_SPACE_BAR).empty());
  account->SetFreeSpace(100, source.GetHandle());
  account->SetFreeSpace(100, source.GetHandle());
  EXPECT_EQ(source.Messages(WM_FILL_SPACE_BAR).size(), 1u);
}

TEST_F(AccountTest, TheFreeSpaceWorkerRunsOnceAtATimeAndReportsToItsWindow) {
  UpdateServiceAccount({{"spaceLimit", "50000000"}});
  {
    // While one worker runs no second one starts.
    TThreadCounter running(&TThreadCount::GetAccountFreeSpace);
    EXPECT_TRUE(account->UpdateFreeSpace(source.GetHandle(), true));
    EXPECT_EQ(gThreadCount.GetAccountFreeSpace.load(), 1);
  }
  clock.ClearSleeps();
  EXPECT_TRUE(account->UpdateFreeSpace(source.GetHandle(), true));
  ASSERT_TRUE(Eventually([] { return gThreadCount.GetAccountFreeSpace.load() == 0; }));
  EXPECT_EQ(account->FreeSpace, 50000000);
  EXPECT_EQ(source.Messages(WM_FILL_SPACE_BAR).size(), 1u);
  EXPECT_EQ(Calls("getFreeSpace"), 1u);
  const auto sleeps = clock.Sleeps();
  // The worker waits 50 * 200 ms = 10 s before it asks the service.
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(200)), 50);
}

// The account's own workers read it until their bodies end, and the account
// goes only after them: those that pause (the free-space worker before it
// asks, the run's limit check between its rounds) are woken and end; one
// whose call is under way ends it first (before, the account was freed
// under it, and the limit check slept on into the program's end).
TEST_F(AccountTest, TheAccountGoesOnlyAfterTheBodiesOfItsWorkers) {
  UpdateServiceAccount({{"spaceLimit", "50000000"}});
  // In manual mode nobody advances the clock, so both workers stay in their pauses until the
  // account itself wakes them.
  clock.SetMode(test::FakeClock::Mode::Manual);
  auto pausing = std::make_unique<TAccount>();
  pausing->LimitStatus->StartCheckLimitStatusThread();
  ASSERT_TRUE(pausing->UpdateFreeSpace(source.GetHandle(), true));
  // Both must be asleep before the account goes; otherwise the test could miss the case it is for.
  ASSERT_TRUE(clock.WaitForSleepers(2));
  pausing.reset();
  EXPECT_TRUE(Eventually([] { return gThreadCount.GetAccountFreeSpace.load() == 0; }));
  // The woken free-space worker ends without sending its request.
  EXPECT_EQ(Calls("getFreeSpace"), 0u);
  EXPECT_FALSE(clock.WaitForSleepers(1, 200ms)) << "nothing of the account sleeps on";
  clock.SetMode(test::FakeClock::Mode::Auto);

  Service().ScriptFault("getFreeSpace", "delay", 1, "", 1500);
  ASSERT_TRUE(account->UpdateFreeSpace(source.GetHandle(), true));
  // The request has to be under way first. Freed earlier, the account would meet a pausing worker
  // again instead of one waiting for its answer.
  ASSERT_TRUE(Eventually([&] { return Calls("getFreeSpace") == 1u; }));
  // The account must not be used after this. Freeing it blocks until the delayed answer has been
  // handled, which is why the message is already there on the next line.
  gAccount.Free();
  EXPECT_EQ(source.Messages(WM_FILL_SPACE_BAR).size(), 1u) << "the answer came before it went";
}

TEST_F(AccountTest, VerificationMailIsAskedForAndARefusalIsReported) {
  TEnd end;
  ASSERT_TRUE(account->VerifyEmail(end.Handler(), nullptr));
  EXPECT_EQ(end.Wait(), "");
  EXPECT_EQ(Calls("verifyEmail"), 1u);

  baseResponse refusal;
  refusal.errorMessage = "Already verified";
  Service().ScriptFault(
      "verifyEmail", "reply", 1,
      test::SoapLoopback([](auto&, auto&, auto&) {}).Codec().Reply("verifyEmail", refusal));
  TEnd refused;
  ASSERT_TRUE(account->VerifyEmail(refused.Handler(), nullptr));
  // The result names the failed operation; the service's own wording is not passed on.
  EXPECT_EQ(refused.Wait(), TExecuteException("verifyEmail").Message());
  EXPECT_EQ(Calls("verifyEmail"), 2u);  // a refusal is not asked again
}

TEST_F(AccountTest, RootSizeAndSyncUserWorkersReportThroughTheirFields) {
  const std::string owner = "size-" + login;
  const auto created = Service().CreateAccount(owner, kPassword);
  Service().CreateFile(owner, Service().CreateFolder(owner, created.root, "sub"), "a.bin", 1234);
  // The worker takes the login from the account, so this points it at the new owner. The file lies
  // in a subfolder, so the 1234 bytes show that the size covers folders below the root.
  account->FLogin = owner;
  TGetSharedDirSizeThread size;
  size.sourceHandle = source.GetHandle();
  size.Start();
  ASSERT_TRUE(Eventually([&] { return !size.InProgress; }));
  // The thread object lives on the stack. InProgress turning false is not enough: the thread must
  // have ended before the object is destroyed.
  size.WaitFor2();
  EXPECT_EQ(size.RootFolderSize, 1234);
  EXPECT_EQ(Statuses(), (std::vector<WParam>{Status(TProcessingFormStatus::pfsGetSpaceLimit), 0}));

  TGetSyncUserThread user;
  user.sourceHandle = source.GetHandle();
  user.login = owner;
  user.Start();
  ASSERT_TRUE(Eventually([&] { return !user.InProgress; }));
  user.WaitFor2();
  EXPECT_TRUE(user.IsSyncUser);
  EXPECT_EQ(Statuses(), (std::vector<WParam>{Status(TProcessingFormStatus::pfsSignup), 0}));
  EXPECT_EQ(Identities("getAccountInfo").size(), 1u);
}

TEST_F(AccountTest, TheLimitCheckRefreshesTheFreeSpaceOfAnAccountOverItsLimit) {
  UpdateServiceAccount({{"spaceLimit", "50000000"}});
  account->LimitStatus->OverSizeLimit = true;
  std::atomic<bool> ended{false};
  {
    auto check = std::make_unique<TCheckLimitStatusThread>(*account);
    check->OnTerminate = [&](TThread&) { ended = true; };
    // The thread frees itself, so this and the end handler are set before it starts. The
    // unique_ptr then gives up its pointer without touching the object, which may be gone already.
    check->SetFreeOnTerminate(true);
    check->Start();
    check.release();
  }
  // The limit is cleared before the free space is read again, on the
  // check's thread: both are waited for.
  EXPECT_TRUE(Eventually(
      [&] { return !account->LimitStatus->OverSizeLimit && account->FreeSpace == 50000000; }));
  EXPECT_EQ(account->FreeSpace, 50000000);
  // The check goes on in rounds until this flag is raised. Its end has to be awaited, because the
  // end handler writes to the local ended, and then the flag is cleared again.
  desktop->stopProcess = true;
  ASSERT_TRUE(Eventually([&] { return ended.load() && gThreadCount.GetAccountFreeSpace == 0; }));
  desktop->stopProcess = false;
}

}  // namespace
}  // namespace vexil
