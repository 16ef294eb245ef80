// The proxy check of new settings through the main controller, against the
// stand-in service through a test proxy on 127.0.0.1: taken over after a
// connection through it worked, switched off (saved so, the user told)
// after one failed, and a cancelled test's result ignored.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingHints.h"
#include "app/tests/RecordingMainForm.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "serverapi/InetCheck.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/TestProxy.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kBob = "Basic Ym9iOnNlY3JldA==";      // bob:secret
constexpr const char* kZoe = "Basic em/Dqzpww6Rzc3fDtnJ0";  // zoë:pässwört

class ProxyCheckTest : public ServiceApiTest {
 protected:
  ProxyCheckTest() {
    userOptions->Path = sandbox.Dir("home/.local/share/Vexil/user").string();
    userOptions->Proxy = {false, true, false, "", "", "old.lan", 3128};
    SetHintManager(hints);
    main.AttachForm(&form);
    form.Messages();  // the window's loop runs on the test's thread
    form.SetUseProxyChecked(true);
    form.SetProxyServerValue("typed.lan");
    main.proxyChanged = true;
    mainWindow->Messages();
  }
  ~ProxyCheckTest() override {
    EXPECT_TRUE(Ended());
    main.DetachForm(&form);
    SetHintManager(nullptr);
    EXPECT_TRUE(WaitForProbeThreads(10s));
  }

  static TProxyOptions Through(int port, std::string user = {}, std::string password = {}) {
    const bool authenticate = !user.empty();
    return {authenticate, true, false, std::move(user), std::move(password), "127.0.0.1", port};
  }
  // Every test thread has ended, its end handled on the test's thread.
  ::testing::AssertionResult Ended() {
    return Eventually(
        [&] {
          loop.Pump();
          return gThreadCount.CheckProxy.load() == 0;
        },
        60s);
  }
  // The options as options.xml holds them now.
  std::unique_ptr<TUserOptions> Stored() const {
    auto stored = std::make_unique<TUserOptions>();
    stored->Path = userOptions->Path;
    stored->Load();
    return stored;
  }
  static std::string Text(const char* key) { return TranslatedText("Infos", key); }

  MainThreadLoop loop;
  std::vector<std::string> record;
  TRecordingMainForm form{record};
  TMainController main{{}};
  std::shared_ptr<TRecordingHints> hints = std::make_shared<TRecordingHints>();
};

TEST_F(ProxyCheckTest, AProxyIsTakenOverOnlyOnceAConnectionThroughItWorks) {
  TestProxy working;
  TestProxy garbage(TestProxy::Mode::Garbage);
  TestProxy stalling(TestProxy::Mode::Stall);
  TestProxy asking(TestProxy::Mode::Forward, kBob);
  TestProxy utf8(TestProxy::Mode::Forward, kZoe);
  RefusingPort refusing;
  struct Case {
    const char* name;
    TProxyOptions proxy;
    bool works;
    bool secure = false;  // the server settings allow SSL
  };
  TProxyOptions unresolved = Through(3128);
  unresolved.Server = "proxy.invalid";
  const Case cases[] = {
      {"forwarding", Through(working.Port()), true},
      {"asking for the user's password", Through(asking.Port(), "bob", "secret"), true},
      {"a password beyond ASCII", Through(utf8.Port(), "zoë", "pässwört"), true},
      {"a wrong password", Through(asking.Port(), "bob", "wrong"), false},
      {"no password given", Through(asking.Port()), false},
      {"a host that does not resolve", unresolved, false},
      {"a port that refuses", Through(refusing.Port()), false},
      {"a reply that is no ping page's", Through(garbage.Port()), false},
      {"silence", Through(stalling.Port()), false},
      {"a port that refuses, with secure connections", Through(refusing.Port()), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    userOptions->Proxy = {false, true, false, "", "", "old.lan", 3128};
    desktop->AllowSSLFromAPI = c.secure;
    form.SetUseProxyChecked(true);
    main.proxyChanged = true;
    hints->hints.clear();
    mainWindow->Messages();

    main.CheckProxyOptions(c.proxy);
    ASSERT_TRUE(Ended());
    const auto stored = Stored();
    const TProxyOptions& now = stored->Proxy;
    EXPECT_EQ(now.UseProxy, c.works);
    EXPECT_FALSE(main.proxyChanged);
    EXPECT_EQ(form.GetUseProxyChecked(), c.works);
    EXPECT_EQ(form.GetProxyServerValue(), "typed.lan") << "the edits keep what was typed";
    if (c.works) {
      EXPECT_EQ(now.Server, c.proxy.Server);
      EXPECT_EQ(now.Port, c.proxy.Port);
      EXPECT_EQ(now.User, c.proxy.User);
      EXPECT_THAT(hints->hints, IsEmpty());
    } else {
      EXPECT_EQ(now.Server, "old.lan") << "only the switch goes off";
      const char* key = c.secure ? "ProxySSLConnectionFailed" : "ProxyConnectionFailed";
      EXPECT_THAT(hints->hints, ElementsAre(std::pair(Text(key), htError)));
      EXPECT_EQ(mainWindow->Messages(WM_SHOW_HINT_EX).size(), 1u);
    }
  }
  desktop->AllowSSLFromAPI = false;
  // The proxies' own credentials went to them as UTF-8.
  bool sawUtf8 = false;
  for (const std::string& request : utf8.Requests()) sawUtf8 |= request.ends_with(kZoe);
  EXPECT_TRUE(sawUtf8);
  for (const std::string& request : working.Requests()) {
    EXPECT_THAT(request, ::testing::HasSubstr("/dev/ping.jsp"));
  }
}

TEST_F(ProxyCheckTest, ANewerRequestOrSwitchingTheProxyOffVoidsTheRunningTest) {
  TestProxy stalling(TestProxy::Mode::Stall);
  TestProxy working;

  // Two applies in quick succession: the second decides.
  main.CheckProxyOptions(Through(stalling.Port()));
  main.CheckProxyOptions(Through(working.Port()));
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(Stored()->Proxy.UseProxy);
  EXPECT_EQ(Stored()->Proxy.Port, working.Port());
  EXPECT_THAT(hints->hints, IsEmpty());

  // Cancelled: nothing taken over, saved or shown.
  userOptions->Proxy.Port = 3128;
  main.proxyChanged = true;
  main.CheckProxyOptions(Through(stalling.Port()));
  main.CancelCheckingProxyOptions();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(userOptions->Proxy.Port, 3128);
  EXPECT_EQ(Stored()->Proxy.Port, working.Port());
  EXPECT_TRUE(main.proxyChanged);
  EXPECT_TRUE(form.GetUseProxyChecked());
  EXPECT_THAT(hints->hints, IsEmpty());

  // Given up as the program stops: the same.
  main.CheckProxyOptions(Through(stalling.Port()));
  ASSERT_TRUE(Eventually([&] { return !stalling.Requests().empty(); }));
  desktop->stopProcess = true;
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(WaitForProbeThreads(10s)) << "its probe ends with the stop";
  desktop->stopProcess = false;
  EXPECT_EQ(userOptions->Proxy.Port, 3128);
  EXPECT_THAT(hints->hints, IsEmpty());
}

// A proxy may be just what the sign-in needs: it is tested without an
// account too, and a failure then switches it off without a notice.
TEST_F(ProxyCheckTest, WithoutAnAccountTheProxyIsStillTested) {
  desktop->FLoggedIn = false;
  TestProxy working;
  main.CheckProxyOptions(Through(working.Port()));
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(Stored()->Proxy.UseProxy);
  EXPECT_FALSE(working.Requests().empty());

  RefusingPort refusing;
  main.CheckProxyOptions(Through(refusing.Port()));
  ASSERT_TRUE(Ended());
  EXPECT_FALSE(Stored()->Proxy.UseProxy);
  EXPECT_THAT(hints->hints, IsEmpty());
  desktop->FLoggedIn = true;
}

}  // namespace
}  // namespace vexil::test
