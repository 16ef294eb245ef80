/*
 * Scripts failures into the local service and checks how each one reaches a caller through the
 * client's codec. A test queues a script under an operation name or an HTTP path, makes calls that
 * use it up, and then expects normal answers again. Outcome turns the result of a SOAP call into
 * one text, so that success, faults, HTTP errors, dropped connections and unreadable replies can
 * be compared alike. The last test reads the service's request log instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

using FaultScriptTest = SignedInSuite;

// What the client's codec makes of a call: "ok", or the error's kind and text.
std::string Outcome(const std::function<void()>& call) {
  try {
    call();
    return "ok";
  } catch (const TSoapFault& e) {
    return std::string("fault: ") + e.what();
  } catch (const TSoapHttpError& e) {
    return std::string("http: ") + e.what();
  } catch (const TSoapTransportError&) {
    // The text of this error is httplib's own wording for the failed connection, so only the kind
    // is reported. An exception of a type not caught here passes through and fails the test.
    return "transport";
  } catch (const TSoapParseError& e) {
    return std::string("parse: ") + e.what();
  }
}

TEST_F(FaultScriptTest, EachKindTakesEffectForItsCountAndThenClears) {
  struct Case {
    std::string kind, text, outcome;
  } cases[] = {
      {"fault", "DBTimeoutException: busy", "fault: DBTimeoutException: busy"},
      {"http500", "", "http: HTTP/1.1 500 Internal Server Error"},
      {"http404", "", "http: HTTP/1.1 404 Not Found"},
      {"drop", "", "transport"},
      {"noxml", "", std::string("parse: ") + kNoTopLevelElement},
      {"noelement", "", std::string("parse: ") + kNoTopLevelElement},
  };
  SoapClient client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // With a count of 2, the first and second getFreeSpace calls fail and the third succeeds. The
    // getSpaceLimit call between them must not use up a count.
    Service().ScriptFault("getFreeSpace", c.kind, 2, c.text);
    auto call = [&] { client.Call<std::int64_t>("getFreeSpace"); };
    EXPECT_EQ(Outcome(call), c.outcome);
    // Other operations are not touched.
    EXPECT_EQ(Outcome([&] { client.Call<std::int64_t>("getSpaceLimit"); }), "ok");
    EXPECT_EQ(Outcome(call), c.outcome);
    EXPECT_EQ(Outcome(call), "ok");
  }
}

TEST_F(FaultScriptTest, ScriptsOfOneOperationApplyInTheirOrder) {
  SoapClient client = Client();
  Service().ScriptFault("login", "fault", 1, "User inactive");
  Service().ScriptFault("login", "fault", 1, "Email is not verified");
  auto call = [&] { client.Call<std::string>("login"); };
  EXPECT_EQ(Outcome(call), "fault: User inactive");
  EXPECT_EQ(Outcome(call), "fault: Email is not verified");
  EXPECT_EQ(Outcome(call), "ok");

  // Three faults are queued and none is used before the clear, so the next login would fail if
  // even one were left.
  Service().ScriptFault("login", "fault", 3, "x");
  Service().ClearFaults();
  EXPECT_EQ(Outcome(call), "ok");
}

TEST_F(FaultScriptTest, ScriptedReplyIsSentAsItIs) {
  SoapClient client = Client();
  // A refusal the service itself never writes.
  const std::string reply = TSoapCodec().Reply("verifyEmail", [] {
    baseResponse refused;
    refused.errorMessage = "Too many requests";
    return refused;
  }());
  Service().ScriptFault("verifyEmail", "reply", 1, reply);
  const auto first = client.Call<baseResponse>("verifyEmail");
  EXPECT_FALSE(first.success);
  EXPECT_EQ(first.errorMessage, "Too many requests");
  EXPECT_TRUE(client.Call<baseResponse>("verifyEmail").success);
}

// The delay is counted off by the request it held back: the script queued
// after it answers the next request, which a delay applied again would
// answer normally.
TEST_F(FaultScriptTest, DelayHoldsTheReplyBackOnce) {
  SoapClient client = Client();
  Service().ScriptFault("getRoot", "delay", 1, "", 300);
  Service().ScriptFault("getRoot", "fault", 1, "after the delay");
  // The clock starts before the request is sent, and only a lower bound is checked, so a slow
  // machine cannot fail the test.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Call<accountItem>("getRoot").id, account.root);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_EQ(Outcome([&] { client.Call<accountItem>("getRoot"); }), "fault: after the delay");
  EXPECT_EQ(client.Call<accountItem>("getRoot").id, account.root);
}

TEST_F(FaultScriptTest, ScriptedFailureChangesNothing) {
  SoapClient client = Client();
  Service().ScriptFault("createNewFolder", "drop");
  EXPECT_EQ(Outcome([&] { client.Call<std::int64_t>("createNewFolder", account.root, "X"); }),
            "transport");
  // The drop has to happen without the operation being carried out: had the folder been made
  // before the connection was cut, it would be listed here.
  EXPECT_TRUE(client.Call<accountItemArray>("getItems", account.root).empty());
}

TEST_F(FaultScriptTest, PlainHttpPathsHaveScriptsToo) {
  Service().ScriptFault("/dev/ping.jsp", "http404");
  // On a plain path the script is keyed by the path, and a fault has no SOAP envelope: its text is
  // the whole body.
  Service().ScriptFault("/dev/ping.jsp", "fault", 1, "Maintenance");
  httplib::Client http("127.0.0.1", Service().Port());
  EXPECT_EQ(http.Get("/dev/ping.jsp")->status, 404);
  EXPECT_EQ(http.Get("/dev/ping.jsp")->body, "Maintenance");
  EXPECT_EQ(http.Get("/dev/ping.jsp")->body, "PONG");
}

TEST_F(FaultScriptTest, RequestLogNamesOperationAndCaller) {
  // Clearing first keeps earlier requests, such as those of the test's setup, out of the count of
  // two.
  Service().Admin("/admin/requests/clear");
  Client().Call<std::string>("login");
  httplib::Client("127.0.0.1", Service().Port()).Get("/dev/ping.jsp");
  const auto requests = Service().Requests();
  ASSERT_EQ(requests.size(), 2u);
  // An entry is path, operation and caller, parted by tabs. The caller is the first identification
  // argument, login and computer joined by two bars. The ping has neither operation nor caller, so
  // its entry ends in two bare tabs.
  EXPECT_EQ(requests[0], "/jax3/DesktopApp\tlogin\t" + login + "||" + kComputer);
  EXPECT_EQ(requests[1], "/dev/ping.jsp\t\t");
}

}  // namespace
}  // namespace vexil::test
