// The usage statistics of a running program against the stand-in service's
// collection endpoint, on a fake clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/controller/FormEvents.h"
#include "app/controller/ProgramTransferHooks.h"
#include "app/stats/GALog.h"
#include "app/stats/GASender.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/tests/LogTestSupport.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LocalServiceLauncher.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

// One hit as the endpoint got it: its user agent and its parameters.
struct THit {
  std::string userAgent;
  std::string payload;
  // Putting "&" around both texts makes only a whole pair match: "v=1" is not found in "av=1", nor
  // "ev=1" in "ev=10". The pair must be given percent-encoded, as it is in the payload.
  bool Has(const std::string& pair) const {
    return ("&" + payload + "&").find("&" + pair + "&") != std::string::npos;
  }
};

// Each test gets a started sender aimed at the local service, with the clock standing still until
// the test moves it. The tests report through TGALog and read back what the service recorded. Both
// switches are left at their defaults here, so a test turns on what it needs.
class UsageStatisticsTest : public ServicePerSuite<LogTest> {
 protected:
  UsageStatisticsTest() {
    Log().SetLogFileName(logFile);
    const std::string endpoint = "127.0.0.1:" + std::to_string(Service().Port());
    setenv("VEXIL_ANALYTICS_ENDPOINT", endpoint.c_str(), 1);
    auto account = std::make_unique<TAccount>();
    account->SetLogin("ann@example.com");
    gAccount.Set(std::move(account));
    desktop->volumeSNMD5 = "0123456789abcdef0123456789abcdef";
    // Hits show this as "251": the first three numbers joined, without the fourth.
    desktop->Version = {2, 5, 1, 301};
    desktop->GASendEventTrackingID = "UA-EVENT";
    desktop->GASendExceptionTrackingID = "UA-EXCEPTION";
    desktop->GASendAppName = "Vexil";
    // Comes last, so the endpoint, the account and the desktop's settings are all in place when
    // the statistics start.
    StartUsageStatistics();
  }
  ~UsageStatisticsTest() override {
    // The statistics stop while the account still exists; only then are the account and the
    // endpoint setting taken away.
    StopUsageStatistics();
    gAccount.Free();
    unsetenv("VEXIL_ANALYTICS_ENDPOINT");
  }

  // Reads the service's whole request list afresh on every call. A line holds path, user agent and
  // payload, separated by tabs, and requests to other paths are left out. Posts that the service
  // answered with a failure are in the list too, so a hit that was tried again appears more than
  // once.
  std::vector<THit> Hits() {
    std::vector<THit> hits;
    for (const std::string& line : Service().Requests()) {
      std::istringstream fields(line);
      std::string path;
      THit hit;
      std::getline(fields, path, '\t');
      std::getline(fields, hit.userAgent, '\t');
      std::getline(fields, hit.payload, '\t');
      if (path == "/collect") hits.push_back(hit);
    }
    return hits;
  }
  // Waits for the next hit; then the clock moves on by the second the
  // sender waits after a success.
  THit NextHit() {
    std::vector<THit> hits;
    EXPECT_TRUE(Eventually([&] {
      hits = Hits();
      return hits.size() > seen_;
    })) << "hit "
        << seen_ + 1;
    // After a timeout the failure is already recorded. The empty hit lets the caller go on, and
    // HitsBefore takes its empty payload as the sign to stop.
    if (hits.size() <= seen_) return {};
    // With the clock standing still the sender would hold the next queued hit back, and the next
    // call would run into its timeout.
    clock.Advance(1000ms);
    return hits[seen_++];
  }
  std::vector<THit> NextHits(size_t count) {
    std::vector<THit> hits;
    for (size_t i = 0; i < count; ++i) hits.push_back(NextHit());
    return hits;
  }
  // A last event that every switch lets through, and the hits before it.
  std::vector<THit> HitsUntilMarker() {
    // The switch stays on afterwards. A caller that needs it off must set it again, as the table
    // test does for each case.
    desktop->GASendEvent = true;
    TGALog::SendEvent("Event", "Feature", "marker", 0);
    return HitsBefore("el=marker");
  }
  // The same with a session hit as the marker, which leaves the event
  // switch (and so the heartbeat) as it is.
  std::vector<THit> HitsUntilSessionMarker() {
    // This switch, which also governs session hits, stays on after the call.
    desktop->GASendException = true;
    TGALog::SessionEnd();
    return HitsBefore("sc=end");
  }
  // Collects the hits in front of the marker and drops the marker itself. Since hits leave in the
  // order they were reported, an empty result proves that nothing was queued earlier, without
  // waiting for a timeout.
  std::vector<THit> HitsBefore(const std::string& marker) {
    std::vector<THit> hits;
    for (;;) {
      const THit hit = NextHit();
      if (hit.payload.empty() || hit.Has(marker)) break;
      hits.push_back(hit);
    }
    return hits;
  }
  void ClearHits() {
    Service().Admin("/admin/requests/clear");
    // The count goes back together with the list. Left at its old value, NextHit would wait for
    // more hits than the emptied list will get.
    seen_ = 0;
  }

  FakeClock clock{FakeClock::Mode::Manual};
  // How many entries of Hits() the test has consumed, and so the index of the next one to read.
  size_t seen_ = 0;
};

TEST_F(UsageStatisticsTest, WithTheDefaultsNothingIsSent) {
  TGALog::SendEvent(TGACategory::gacEvent, TGAAction::gaaAccount, "Login");
  TGALog::SendExceptionEvent("EFault", "text", "T.M", 1, "");
  TGALog::SendException("text", false);
  TGALog::SessionStart();
  // 1740000 ms are the 29 minutes after which a heartbeat would be due; one more second takes the
  // clock past that point.
  clock.Advance(1740000ms + 1000ms);  // no heartbeat either
  EXPECT_TRUE(HitsUntilSessionMarker().empty());
}

// Which report goes out under which switch and tracking id.
TEST_F(UsageStatisticsTest, EachReportFollowsItsSwitchAndTrackingId) {
  // The switch and the tracking id do not always go together. An exception event follows the event
  // switch but carries the exception id, while session hits follow the exception switch and carry
  // the event id. The cases therefore turn on one switch at a time.
  const struct {
    const char* what;
    bool event;
    bool exception;
    std::function<void()> report;
    std::vector<std::string> expected;  // pairs of the hit; empty: no hit
  } cases[] = {
      {"usage event",
       true,
       false,
       [] { TGALog::SendEvent(TGACategory::gacEvent, TGAAction::gaaFileOperation, "Upload"); },
       {"tid=UA-EVENT", "t=event", "ec=Event", "ea=File%20operation", "el=Upload", "ev=0"}},
      {"usage event switched off",
       false,
       true,
       [] { TGALog::SendEvent("Event", "Account", "Login"); },
       {}},
      {"exception event",
       true,
       false,
       [] { TGALog::SendExceptionEvent("EFault", "went wrong", "T.M", 1, "more"); },
       {"tid=UA-EXCEPTION", "ec=EFault", "ea=went%20wrong", "el=T.M", "ev=1", "cd1=more"}},
      {"exception event switched off",
       false,
       true,
       [] { TGALog::SendExceptionEvent("EFault", "x", "T.M", 1, ""); },
       {}},
      {"exception",
       false,
       true,
       [] { TGALog::SendException("broken", true); },
       {"tid=UA-EXCEPTION", "t=exception", "exd=broken", "exf=1"}},
      {"exception switched off", true, false, [] { TGALog::SendException("broken", true); }, {}},
      {"session start",
       false,
       true,
       [] { TGALog::SessionStart(); },
       {"tid=UA-EVENT", "t=event", "sc=start"}},
      {"session end",
       false,
       true,
       [] { TGALog::SessionEnd(); },
       {"tid=UA-EVENT", "t=event", "sc=end"}},
      {"session switched off", true, false, [] { TGALog::SessionEnd(); }, {}},
  };
  for (const auto& c : cases) {
    desktop->GASendEvent = c.event;
    desktop->GASendException = c.exception;
    // The report must run before HitsUntilMarker, which turns the event switch on; otherwise the
    // "switched off" cases would be reported under the wrong setting.
    c.report();
    const std::vector<THit> hits = HitsUntilMarker();
    ClearHits();
    if (c.expected.empty()) {
      EXPECT_TRUE(hits.empty()) << c.what;
      continue;
    }
    // Ends the test on a wrong count, because hits[0] is read from here on.
    ASSERT_EQ(hits.size(), 1u) << c.what;
    for (const std::string& pair : c.expected)
      EXPECT_TRUE(hits[0].Has(pair)) << c.what << " " << pair;
    EXPECT_TRUE(hits[0].Has("v=1")) << c.what;
    EXPECT_TRUE(hits[0].Has("av=251")) << c.what;
    EXPECT_TRUE(hits[0].Has("an=Vexil")) << c.what;
    EXPECT_TRUE(hits[0].Has("ul=en-us")) << c.what;
    // The client id is the MD5 of the login followed directly by the volume's hash, so it depends
    // on the account and the machine.
    EXPECT_TRUE(
        hits[0].Has("cid=" + TMyProc::GetStringMD5("ann@example.com" + desktop->volumeSNMD5)))
        << c.what;
    // rfind from position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(hits[0].userAgent.rfind("Vexil/251 (", 0), 0u) << hits[0].userAgent;
  }
}

TEST_F(UsageStatisticsTest, AStoppingProgramBuildsNoHits) {
  desktop->GASendEvent = true;
  desktop->GASendException = true;
  desktop->stopProcess = true;
  TGALog::SendEvent("Event", "Account", "Login");
  TGALog::SendExceptionEvent("EFault", "late", "T.M", 1, "");
  TGALog::SessionEnd();
  EXPECT_FALSE(TGALog::GetGA("UA-EVENT"));
  // The marker is a report like the others and would not be built while the program counts as
  // stopping.
  desktop->stopProcess = false;
  EXPECT_TRUE(HitsUntilMarker().empty());
}

// Each hit carries the id of the login that was set when it was reported. The login changes
// between the two reports, and both hits are read only afterwards.
TEST_F(UsageStatisticsTest, ANewEmailChangesTheClientIdOfLaterHits) {
  desktop->GASendEvent = true;
  TGALog::SendEvent("Event", "Account", "first");
  Account().SetLogin("bob@example.com");
  TGALog::SendEvent("Event", "Account", "second");
  const std::vector<THit> hits = NextHits(2);
  EXPECT_TRUE(
      hits[0].Has("cid=" + TMyProc::GetStringMD5("ann@example.com" + desktop->volumeSNMD5)));
  EXPECT_TRUE(
      hits[1].Has("cid=" + TMyProc::GetStringMD5("bob@example.com" + desktop->volumeSNMD5)));
}

TEST_F(UsageStatisticsTest, SecretsInExceptionTextsNeverLeaveTheMachine) {
  desktop->GASendEvent = true;
  desktop->GASendException = true;
  // The password stands once inside the message, with another option behind it, and once in the
  // additional text that is sent as cd1.
  TGALog::SendExceptionEvent("EFault", "run -password=hunter2 -login=a", "T.M", 1,
                             "-password=hunter2");
  TGALog::SendException("started with -password=hunter2", false);
  const std::vector<THit> hits = HitsUntilMarker();
  // The count must be checked first: with no hits the loop below would have nothing to search and
  // would pass.
  ASSERT_EQ(hits.size(), 2u);
  for (const THit& hit : hits)
    EXPECT_EQ(hit.payload.find("hunter2"), std::string::npos) << hit.payload;
}

// While the endpoint fails the hits wait; they leave in order, a second
// apart, once it answers 200, and a failed post is tried again after 60 s.
TEST_F(UsageStatisticsTest, HitsWaitWhileTheEndpointFailsAndLeaveInOrder) {
  desktop->GASendEvent = true;
  // The first two posts fail, so "one" needs three attempts: at the start, after 60 s and after
  // 120 s.
  Service().ScriptFault("/collect", "http500", 2);
  for (const char* label : {"one", "two", "three"}) TGALog::SendEvent("Event", "Feature", label);
  ASSERT_TRUE(Eventually([&] { return Hits().size() == 1; }));
  // One millisecond short of the wait; the step of 1 ms below completes the 60 s.
  clock.Advance(59999ms);
  EXPECT_TRUE(Eventually([&] { return Hits().size() == 1; }));
  clock.Advance(1ms);
  ASSERT_TRUE(Eventually([&] { return Hits().size() == 2; })) << "tried again after 60 s";
  clock.Advance(60000ms);
  // Steps over the two failed posts of "one", so that NextHits starts with its third, successful
  // attempt.
  seen_ = 2;
  const std::vector<THit> hits = NextHits(3);
  const std::vector<THit> all = Hits();
  // Two failed posts and three successful ones make five. The first three are all "one", which
  // shows that a failing hit keeps its place at the head of the queue.
  ASSERT_EQ(all.size(), 5u);
  for (int i : {0, 1, 2}) EXPECT_TRUE(all[i].Has("el=one")) << i;
  EXPECT_TRUE(all[3].Has("el=two"));
  EXPECT_TRUE(all[4].Has("el=three"));
}

TEST_F(UsageStatisticsTest, TheNextHitWaitsASecondAfterASuccess) {
  desktop->GASendEvent = true;
  TGALog::SendEvent("Event", "Feature", "one");
  TGALog::SendEvent("Event", "Feature", "two");
  ASSERT_TRUE(Eventually([&] { return Hits().size() == 1; }));
  // Together with the later step of 1 ms this makes exactly the 1000 ms the sender waits after a
  // success.
  clock.Advance(999ms);
  // The second goes only once the second is full.
  EXPECT_EQ(Hits().size(), 1u);
  clock.Advance(1ms);
  ASSERT_TRUE(Eventually([&] { return Hits().size() == 2; }));
  EXPECT_TRUE(Hits()[1].Has("el=two"));
}

TEST_F(UsageStatisticsTest, AHeartbeatFollows29MinutesWithoutAnyHit) {
  desktop->GASendEvent = true;
  TGALog::SendEvent("Event", "Feature", "early");
  NextHit();
  // NextHit has already moved the clock by 1000 ms, so this reaches 1739000 ms after "early", one
  // second short of the 29 minutes.
  clock.Advance(1739000ms - 1000ms);
  TGALog::SendEvent("Event", "Feature", "restarts");  // the wait starts again
  NextHit();
  clock.Advance(1739000ms - 1000ms);
  // Completes 1740000 ms since "restarts": 1000 in NextHit, 1738000 in the step before and 1000
  // here.
  clock.Advance(1000ms);
  const THit heartbeat = NextHit();
  EXPECT_TRUE(heartbeat.Has("ec=Event") && heartbeat.Has("ea=Account") &&
              heartbeat.Has("el=Activity") && heartbeat.Has("ev=0"))
      << heartbeat.payload;
  EXPECT_EQ(Hits().size(), 3u) << "none between the two events";
}

TEST_F(UsageStatisticsTest, TheLogsExceptionsAndTheAccountsEventsAreReported) {
  desktop->GASendEvent = true;
  // From here on the log, the account's services, the forms and the transfer hooks report by
  // themselves; the test calls none of the TGALog methods directly until the marker.
  InstallUsageStatisticsSinks();
  try {
    throw std::runtime_error("disk gone");
  } catch (const std::exception& e) {
    Log().AddException("TTest.Method", e, "with -password=hunter2");
  }
  CallService(AccountServices().SendUsageEvent, std::string("Login"));
  // The same service as for "Login", yet the action differs: "Login" is reported under Account and
  // "Reanalize" under Application.
  CallService(AccountServices().SendUsageEvent, std::string("Reanalize"));
  SendFormEvent("History");
  TProgramTransferHooks hooks;
  hooks.UsageEvent(kUsageFileOperation, "Upload");
  hooks.UsageEvent(kUsageFeature, "Screenshot");
  const std::vector<THit> hits = HitsUntilMarker();
  // One hit for each of the six sources above, in the order of the calls, so the index below names
  // the source.
  ASSERT_EQ(hits.size(), 6u);
  EXPECT_TRUE(hits[0].Has("ea=disk%20gone") && hits[0].Has("el=TTest.Method") &&
              hits[0].Has("ev=1") && hits[0].Has("tid=UA-EXCEPTION"));
  EXPECT_EQ(hits[0].payload.find("hunter2"), std::string::npos);
  EXPECT_TRUE(hits[1].Has("ea=Account") && hits[1].Has("el=Login"));
  EXPECT_TRUE(hits[2].Has("ea=Application") && hits[2].Has("el=Reanalize"));
  EXPECT_TRUE(hits[3].Has("ea=Form") && hits[3].Has("el=History"));
  EXPECT_TRUE(hits[4].Has("ea=File%20operation") && hits[4].Has("el=Upload"));
  EXPECT_TRUE(hits[5].Has("ea=Feature") && hits[5].Has("el=Screenshot"));
  // The event switch is still on, so only the missing sink can hold back the next call. The marker
  // does not need the sinks, as it goes straight to TGALog.
  RemoveUsageStatisticsSinks();
  CallService(AccountServices().SendUsageEvent, std::string("Login"));
  EXPECT_TRUE(HitsUntilMarker().empty()) << "nothing after the sinks went";
}

TEST(AnalyticsEndpointTest, AnAddressWithoutSchemeIsPlainHttpAndNoAddressIsNone) {
  // One trailing slash is dropped but a path is kept. Another scheme, a missing host or a blank in
  // the address gives no endpoint.
  const struct {
    const char* value;
    std::optional<std::string> endpoint;
  } cases[] = {
      {nullptr, std::nullopt},  // the build's setting: none by default
      {"", std::nullopt},
      {"127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://collect.example.com/", "https://collect.example.com"},
      {"http://collect.example.com/base", "http://collect.example.com/base"},
      {"ftp://collect.example.com", std::nullopt},
      {"http://", std::nullopt},
      {"collect example", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.value) {
      setenv("VEXIL_ANALYTICS_ENDPOINT", c.value, 1);
    } else {
      unsetenv("VEXIL_ANALYTICS_ENDPOINT");
    }
    EXPECT_EQ(AnalyticsEndpoint(), c.endpoint) << (c.value ? c.value : "(unset)");
  }
  unsetenv("VEXIL_ANALYTICS_ENDPOINT");
}

// The sender on its own: a raised post is a failed one, and the queue keeps
// at most its bound, dropping the oldest.
TEST(GASenderTest, ARaisedPostIsTriedAgainAndTheQueueDropsItsOldest) {
  FakeClock clock(FakeClock::Mode::Manual);
  std::mutex mutex;
  std::vector<std::string> posted;
  int calls = 0;
  // Declared after the mutex, the list and the counter its callback uses, so it is destroyed
  // before them. The first call raises; the later ones store the payload and return true for
  // success.
  TGASender sender([&](const std::string& payload) {
    const std::lock_guard lock(mutex);
    if (++calls == 1) throw std::runtime_error("no network");
    posted.push_back(payload);
    return true;
  });
  // Queued before Start, so nothing can leave in between. Two hits more than the bound push out
  // "hit0" and "hit1", and "hit2" becomes the head.
  for (size_t i = 0; i < TGASender::kMaxQueued + 2; ++i) sender.Send("hit" + std::to_string(i));
  sender.Start();
  // The failed attempt must have happened before the clock moves, since the 60 s are counted from
  // it.
  EXPECT_TRUE(Eventually([&] {
    const std::lock_guard lock(mutex);
    return calls == 1;
  }));
  clock.Advance(60000ms);
  EXPECT_TRUE(Eventually([&] {
    const std::lock_guard lock(mutex);
    return posted.size() == 1;
  }));
  // The lock is the last local, so it is released before the sender is destroyed and a callback
  // still running can finish.
  const std::lock_guard lock(mutex);
  EXPECT_EQ(posted[0], "hit2") << "the two oldest were dropped";
}

}  // namespace
}  // namespace vexil::test
