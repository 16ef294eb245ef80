/*
 * Drives the service through the client's own HTTP layer instead of the test SOAP client. PostSoap
 * sends an encoded call with the client's headers, and the codec decodes what comes back. Scripted
 * faults on the service side produce dropped, failing and held calls, and the tests check how each
 * one appears to the client.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "localservice/tests/ServiceTestSupport.h"
#include "platform/Http.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

// The service as the client's own HTTP layer meets it.
class ClientHttpTest : public SignedInSuite {
 protected:
  // Makes a new client for each call, so no connection or time limit carries over from an earlier
  // one.
  THttpResponse PostSoap(const std::string& body, int readMs = 5000) const {
    THttpClient http;
    http.timeouts.readMs = readMs;
    for (const auto& [name, value] : kSoapRequestHeaders) {
      // Content-Type is passed to Post separately, so it is left out here to avoid giving it
      // twice. The call below takes it from the first entry of `kSoapRequestHeaders`, which
      // therefore has to stay first.
      if (std::string(name) != "Content-Type") http.headers.emplace_back(name, value);
    }
    return http.Post(Service().ApiUrl(), body, kSoapRequestHeaders[0].second);
  }
  std::string Identity() const { return login + "||" + kComputer; }
  std::string Credentials() const { return std::string(kClientTag) + kSecretMd5; }

  TSoapCodec codec;
};

TEST_F(ClientHttpTest, SoapCallsTravelOverTheClientsHttpLayer) {
  const THttpResponse reply = PostSoap(codec.Request("getRoot", Identity(), Credentials()));
  EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
  // The codec takes the test client's reply type, so the status and body are copied into one; the
  // reason and content type are filled in by hand.
  const auto root = codec.Result<accountItem>(
      "getRoot", TSoapHttpReply{reply.status, "OK", "text/xml", reply.body});
  EXPECT_EQ(root.id, account.root);
}

TEST_F(ClientHttpTest, ScriptedFailuresReachTheClientAsItsOwnErrors) {
  const std::string body = codec.Request("getRoot", Identity(), Credentials());
  // Each script affects one call: the first post is dropped, the second gets the 404, and the
  // last, with no script set, succeeds.
  Service().ScriptFault("getRoot", "drop");
  EXPECT_THROW(PostSoap(body), EHttpConnectionClosed);
  Service().ScriptFault("getRoot", "http404");
  try {
    PostSoap(body);
    ADD_FAILURE() << "no error";
  } catch (const EHttpProtocolError& error) {
    EXPECT_STREQ(error.what(), "HTTP/1.1 404 Not Found");
  }
  EXPECT_EQ(PostSoap(body).status, 200);
}

// A held call answers once it is let go, however long that takes: the
// interim replies keep the client's idle limit from ending it first.
TEST_F(ClientHttpTest, AHeldCallOutlastsTheClientsIdleLimitAndAnswersOnceLetGo) {
  constexpr int kIdleMs = 1500;
  const std::string body = codec.Request("getRoot", Identity(), Credentials());
  Service().ScriptFault("getRoot", "hold");
  // PostSoap blocks until the call is released, so it runs on another thread while this one
  // watches the service.
  auto reply = std::async(std::launch::async, [&] { return PostSoap(body, kIdleMs); });
  // The call must have arrived and be held before the interim replies are counted, or the starting
  // count would mean nothing.
  ASSERT_TRUE(Eventually([&] { return Service().HeldRequests() == 1; }));
  const auto interims = [&] { return std::stoll(Service().Admin("/admin/held").at("interims")); };
  const std::int64_t before = interims();
  // Two interim replies a second apart: the call was held past the limit.
  ASSERT_TRUE(Eventually([&] { return interims() >= before + 2; }, std::chrono::seconds(10),
                         std::chrono::milliseconds(100)));
  // A wait of zero seconds just looks at the state: `timeout` means that PostSoap has neither
  // returned nor thrown.
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "answered while held";
  EXPECT_EQ(Service().ReleaseHeld(), 1);
  const THttpResponse answered = reply.get();
  EXPECT_EQ(answered.statusLine, "HTTP/1.1 200 OK");
  const auto root = codec.Result<accountItem>(
      "getRoot", TSoapHttpReply{answered.status, "OK", "text/xml", answered.body});
  EXPECT_EQ(root.id, account.root);
  EXPECT_EQ(Service().HeldRequests(), 0);
  EXPECT_EQ(PostSoap(body).status, 200) << "the hold was for one call";
}

TEST_F(ClientHttpTest, PlainCallsInTheClientsForms) {
  THttpClient http;
  // The folder and the file in it give the history something to report, so the last id asked for
  // below must be above 0.
  const auto sync = Service().CreateFolder(login, account.root, "Sync");
  Service().CreateFile(login, sync, "x.txt");
  const std::string form =
      "login=" + UrlEncode(Identity()) + "&password=" + UrlEncode(Credentials());
  const THttpResponse last =
      http.Post(Service().BaseUrl() + "/rest/history/" + std::to_string(sync) + "/lastId", form,
                "application/x-www-form-urlencoded");
  EXPECT_GT(std::stoll(last.body), 0);

  // Sent as multipart, unlike the form post above, so the service finds these values among the
  // parts and not among the parameters.
  http.PostMultipart(Service().BaseUrl() + "/dev/logsoaperror.jsp",
                     {{"version", "4.0.12.0"}, {"login", login}, {"err0", "only line"}});
  EXPECT_NE(Service().Get("/admin/logs").find("login=" + login + "\nonly line\n"),
            std::string::npos);
  EXPECT_EQ(http.Get(Service().BaseUrl() + "/dev/ping.jsp").body, "PONG");
}

}  // namespace
}  // namespace vexil::test
