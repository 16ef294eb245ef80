#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"
#include "platform/Http.h"

namespace vexil::test {
namespace {

// The service as the client's own HTTP layer meets it.
class ClientHttpTest : public SignedInSuite {
 protected:
  THttpResponse PostSoap(const std::string& body) const {
    THttpClient http;
    http.timeouts.readMs = 5000;
    for (const auto& [name, value] : kSoapRequestHeaders) {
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
  const auto root = codec.Result<accountItem>(
      "getRoot", TSoapHttpReply{reply.status, "OK", "text/xml", reply.body});
  EXPECT_EQ(root.id, account.root);
}

TEST_F(ClientHttpTest, ScriptedFailuresReachTheClientAsItsOwnErrors) {
  const std::string body = codec.Request("getRoot", Identity(), Credentials());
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

TEST_F(ClientHttpTest, PlainCallsInTheClientsForms) {
  THttpClient http;
  const auto sync = Service().CreateFolder(login, account.root, "Sync");
  Service().CreateFile(login, sync, "x.txt");
  const std::string form =
      "login=" + UrlEncode(Identity()) + "&password=" + UrlEncode(Credentials());
  const THttpResponse last =
      http.Post(Service().BaseUrl() + "/rest/history/" + std::to_string(sync) + "/lastId", form,
                "application/x-www-form-urlencoded");
  EXPECT_GT(std::stoll(last.body), 0);

  http.PostMultipart(Service().BaseUrl() + "/dev/logsoaperror.jsp",
                     {{"version", "4.0.12.0"}, {"login", login}, {"err0", "only line"}});
  EXPECT_NE(Service().Get("/admin/logs").find("login=" + login + "\nonly line\n"),
            std::string::npos);
  EXPECT_EQ(http.Get(Service().BaseUrl() + "/dev/ping.jsp").body, "PONG");
}

}  // namespace
}  // namespace vexil::test
