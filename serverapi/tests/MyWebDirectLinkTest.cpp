#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/MyWeb.h"
#include "serverapi/ServiceSettings.h"
#include "serverapi/tests/ServiceApiTestSupport.h"

namespace vexil {
namespace {

// Serves both as the key for scripted faults and as the path whose requests are counted, so the
// two must stay the same text.
constexpr const char* kHelper = "/downloadhelper/flink";

// The web object's plain HTTP calls against the stand-in service, which is
// the download helper and the history service as well.
class MyWebDirectLinkTest : public test::ServiceApiTest {
 protected:
  MyWebDirectLinkTest() {
    host = "127.0.0.1:" + std::to_string(Service().Port());
    desktop->SetServer(host);
    web.GetDesktopApp(Service().ApiUrl(), true);
    link = Service().BaseUrl() + "/download/abc123";
    direct = Service().BaseUrl() + "/download/abc123?direct=1";
  }
  // Puts the defaults back, or the dead ports and the https switch set by a test would outlast it.
  ~MyWebDirectLinkTest() override {
    SetServiceSettings(TServiceSettings());
    desktop->AllowSSLFromAPI = false;
  }

  std::string host, link, direct;
  TMyWeb web{TWSDLType::wtJax};
};

TEST_F(MyWebDirectLinkTest, TheHelperAnswersTheDirectAddressWithoutCredentialsInAnAddressOrLog) {
  EXPECT_EQ(web.getDirectLinkEx(link), direct);
  EXPECT_EQ(PathCalls(kHelper), 1u);
  // The credentials went in the posted body: not in the request line the
  // service saw, nor in the log.
  Service().ScriptFault(kHelper, "http500", 1);
  // One http500 is scripted, so the first attempt fails and the retry brings the same address as
  // before.
  EXPECT_EQ(web.getDirectLinkEx(link), direct);
  for (const std::string& entry : Service().Requests()) {
    EXPECT_EQ(entry.find(kPassword), std::string::npos) << entry;
  }
  const auto lines = WaitForText("TMyWeb.getDirectLinkEx");
  for (const std::string& line : lines) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST_F(MyWebDirectLinkTest, BaseAddressOfACustomServerOrTheBuiltInHosts) {
  // With or without scheme, with or without a closing slash: the four spellings must lead to the
  // same base address.
  const std::string servers[] = {host, host + "/", "http://" + host, "http://" + host + "/"};
  for (const std::string& server : servers) {
    SCOPED_TRACE(server);
    desktop->SetServer(server);
    // Cleared in each round so that the counts of 1 below belong to one spelling.
    Service().Admin("/admin/requests/clear");
    EXPECT_EQ(web.getDirectLinkEx(link), direct);
    EXPECT_EQ(web.getHistoryLastIdEx(999999999), -1);  // no such folder
    EXPECT_EQ(PathCalls(kHelper), 1u);
    EXPECT_EQ(PathCalls("/rest/history"), 1u);
  }
  // No server of its own: the built-in API host for the helper, the
  // built-in history host for the history service.
  desktop->SetServer("");
  TServiceSettings settings;
  settings.apiHost = host;
  settings.historyHost = "127.0.0.1:1";  // nothing listens there
  SetServiceSettings(settings);
  Service().Admin("/admin/requests/clear");
  EXPECT_EQ(web.getDirectLinkEx(link), direct);
  EXPECT_EQ(PathCalls(kHelper), 1u);
  // The count of 0 that follows shows that a dead history host is not replaced by the API host,
  // although that one would answer here.
  EXPECT_THROW(web.getHistoryLastIdEx(1), TExecuteException);
  EXPECT_EQ(PathCalls("/rest/history"), 0u);
  // Now the other way round: the history host answers and the API host is dead, so the helper call
  // has to fail.
  settings.historyHost = host;
  settings.apiHost = "127.0.0.1:1";
  SetServiceSettings(settings);
  // The history is asked for under the current login, so FLogin must become the owner of this root
  // before the call.
  const std::int64_t root = Service().CreateAccount("hist-" + login, kPassword).root;
  account->FLogin = "hist-" + login;
  // The id depends on what the service has recorded; the test needs just a real one, as -1 stands
  // for no answer.
  EXPECT_GE(web.getHistoryLastIdEx(root), 0);
  EXPECT_EQ(PathCalls("/rest/history"), 1u);
  EXPECT_THROW(web.getDirectLinkEx(link), TExecuteException);
}

TEST_F(MyWebDirectLinkTest, TheHttpsSettingSwitchesBothCalls) {
  desktop->AllowSSLFromAPI = true;
  Service().Admin("/admin/requests/clear");
  // The stand-in speaks plain HTTP only, so an https request never reaches it.
  EXPECT_THROW(web.getDirectLinkEx(link), TExecuteException);
  EXPECT_THROW(web.getHistoryLastIdEx(1), TExecuteException);
  EXPECT_EQ(PathCalls(kHelper), 0u);
  EXPECT_EQ(PathCalls("/rest/history"), 0u);
  const auto lines = WaitForText("TMyWeb.getHistoryLastIdEx");
  EXPECT_FALSE(lines.empty());
}

TEST_F(MyWebDirectLinkTest, RepliesOfTheHelper) {
  // An XML reply with another root element, or with an empty url, is taken as a final "no address"
  // after one call. Text that is not XML, a response without a url element and a dropped
  // connection count as failures and use up five attempts.
  struct Case {
    const char* name;
    const char* kind;
    std::string text;
    std::size_t calls;  // 5: failed attempts, then TExecuteException
  } cases[] = {
      {"another document", "reply", "<other><url>http://x</url></other>", 1},
      {"an empty address", "reply", "<response><url></url></response>", 1},
      {"no XML", "noxml", "Service unavailable", 5},
      {"no url element", "reply", "<response><link>http://x</link></response>", 5},
      {"a transport failure", "drop", "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Five faults cover the five attempts. In the cases that stop after one call four are left
    // over, which is why the faults are cleared at the end of the round.
    Service().ScriptFault(kHelper, c.kind, 5, c.text);
    Service().Admin("/admin/requests/clear");
    if (c.calls == 5) {
      EXPECT_THROW(web.getDirectLinkEx(link), TExecuteException);
    } else {
      EXPECT_EQ(web.getDirectLinkEx(link), "");
    }
    EXPECT_EQ(PathCalls(kHelper), c.calls);
    Service().ClearFaults();
  }
}

TEST_F(MyWebDirectLinkTest, ASignInTextAsksForANewSignIn) {
  // A password the account does not have. The refusal is final: an empty address after a single
  // call, with the request to sign in again sent as a window message.
  account->password = "md5:ffffffffffffffffffffffffffffffff";
  EXPECT_EQ(web.getDirectLinkEx(link), "");
  EXPECT_EQ(PathCalls(kHelper), 1u);
  EXPECT_TRUE(IsWaitingForLogin());
  // Exactly one message may arrive, and the kind of sign-in wanted travels in its lParam.
  const auto posted = mainWindow->Messages(WM_NEED_RELOGIN);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(ToReloginType(static_cast<WParam>(posted[0].lParam)), TReloginType::rlRelogin);
}

TEST_F(MyWebDirectLinkTest, HistoryRepliesNumbersSignInTextsAndOtherText) {
  const std::int64_t root = Service().CreateAccount("owner-" + login, kPassword).root;
  account->FLogin = "owner-" + login;
  // The whole text must be a number: "12345" gives 12345, while "12a45" gives -1 and not the
  // leading 12. Neither is retried.
  Service().ScriptFault("/rest/history", "noxml", 1, "12345");
  EXPECT_EQ(web.getHistoryLastIdEx(root), 12345);
  Service().ScriptFault("/rest/history", "noxml", 1, "12a45");
  Service().Admin("/admin/requests/clear");
  EXPECT_EQ(web.getHistoryLastIdEx(root), -1);
  EXPECT_EQ(PathCalls("/rest/history"), 1u);
  // Has to stand before the "User inactive" reply, which sets this state.
  EXPECT_FALSE(IsWaitingForLogin());
  Service().ScriptFault("/rest/history", "noxml", 1, "User inactive");
  EXPECT_EQ(web.getHistoryLastIdEx(root), -1);
  EXPECT_TRUE(IsWaitingForLogin());
  const auto posted = mainWindow->Messages(WM_NEED_RELOGIN);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(ToReloginType(static_cast<WParam>(posted[0].lParam)), TReloginType::rlAccRemoved);
}

}  // namespace
}  // namespace vexil
