/*
 * Checks the service's plain HTTP pages with real requests to an instance on the local machine and
 * compares the replies as exact text. The page tests first bring the service into a known state
 * through its admin pages, test helpers or SOAP calls, then ask a page for the result. The last
 * test starts a launcher of its own, because it has to stop the service and look at what is left
 * on disk.
 */
#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

using WebPagesTest = SignedInSuite;

TEST_F(WebPagesTest, PingAndSettingsPage) {
  httplib::Client http("127.0.0.1", Service().Port());
  const auto ping = http.Get("/dev/ping.jsp");
  // A failed request leaves the result empty, so the test has to stop here before it reads through
  // it.
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
  EXPECT_EQ(ping->body, "PONG");

  Service().Admin("/admin/setting", {{"key", "api.via.https"}, {"value", "false"}});
  Service().Admin("/admin/setting", {{"key", "endpoint400"}, {"value", Service().ApiUrl()}});
  // The carriage return belongs to the value, so the expected page ends in "\r\n": the "\r" is
  // stored text and only the "\n" closes the line.
  Service().Admin("/admin/setting", {{"key", "downtime.message"}, {"value", "Back soon\r"}});
  // Lines keep the order they were first set in and their values as given.
  Service().Admin("/admin/setting", {{"key", "api.via.https"}, {"value", "true"}});
  EXPECT_EQ(
      http.Get("/dev/desktopapi.jsp")->body,
      "api.via.https=true\nendpoint400=" + Service().ApiUrl() + "\ndowntime.message=Back soon\r\n");
}

TEST_F(WebPagesTest, HistoryServiceAnswersTheLastIdOrTheSignInText) {
  SoapClient client = Client();
  const auto sync = Service().CreateFolder(login, account.root, "Sync");
  Service().CreateFile(login, sync, "one.txt");
  const auto last = client.Call<std::int64_t>("getHistoryLastId", sync);
  // A last id of -1 here would make the good answer look like the one for an unknown folder.
  ASSERT_GT(last, 0);

  httplib::Client http("127.0.0.1", Service().Port());
  const std::string path = "/rest/history/" + std::to_string(sync) + "/lastId";
  // The login carries the computer after "||" and the password a client tag before the hash; the
  // wrong set below differs in the hash only.
  const httplib::Params good = {{"login", login + "||" + kComputer},
                                {"password", std::string(kClientTag) + kSecretMd5}};
  EXPECT_EQ(http.Post(path.c_str(), good)->body, std::to_string(last));
  // Folders the caller does not have, or that cannot exist, have no last id.
  EXPECT_EQ(http.Post("/rest/history/99999999999999999999999/lastId", good)->body, "-1");
  // This number is a possible id, while the one above overflows 64 bits; both must get the same
  // answer.
  EXPECT_EQ(http.Post("/rest/history/987654/lastId", good)->body, "-1");
  const httplib::Params wrong = {{"login", login + "||" + kComputer},
                                 {"password", std::string(kClientTag) + "md5:0"}};
  EXPECT_EQ(http.Post(path.c_str(), wrong)->body,
            "The Login and/or Password did not match our records");
  // Comes last, since the same good credentials are refused from here on.
  Service().Admin("/admin/account/update", {{"login", login}, {"active", "0"}});
  EXPECT_EQ(http.Post(path.c_str(), good)->body, "User inactive");
}

TEST_F(WebPagesTest, DownloadHelperGivesTheDirectAddress) {
  SoapClient client = Client();
  const auto file = Service().CreateFile(login, account.root, "song.mp3", 3);
  const std::string link = client.Call<std::string>("getFileDownloadLink", file);
  httplib::Client http("127.0.0.1", Service().Port());
  const auto reply =
      http.Get("/downloadhelper/flink",
               httplib::Params{{"login", login}, {"password", kSecretMd5}, {"url", link}},
               httplib::Headers{});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "<response><url>" + Service().BaseUrl() + "/download/" +
                             std::to_string(file) + "/song.mp3?direct=1</url></response>");
  const auto refused = http.Get(
      "/downloadhelper/flink",
      httplib::Params{{"login", login}, {"password", "md5:1"}, {"url", link}}, httplib::Headers{});
  EXPECT_EQ(refused->body, "The Login and/or Password did not match our records");
}

TEST_F(WebPagesTest, LogUploadIsRecorded) {
  httplib::Client http("127.0.0.1", Service().Port());
  const httplib::MultipartFormDataItems form = {
      {"version", "4.0.12.0", "", ""},
      {"login", login, "", ""},
      {"err0", "16.12.2026|||[c]|||TMyWebJax.login|||<no>", "", ""},
      {"err1", "second line", "", ""},
  };
  const auto reply = http.Post("/dev/logsoaperror.jsp", form);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // The err fields are expected as bare lines without their names, in the order sent, and "<no>"
  // must come back unescaped.
  EXPECT_NE(Service()
                .Get("/admin/logs")
                .find("version=4.0.12.0\nlogin=" + login +
                      "\n16.12.2026|||[c]|||TMyWebJax.login|||<no>\n"
                      "second line\n"),
            std::string::npos);
}

TEST(LocalServiceProgramTest, StopsCleanlyOnSigtermAndKeepsItsData) {
  LocalServiceLauncher service;
  service.CreateAccount("kept@example.com", "secret");
  EXPECT_EQ(service.Stop(), 0);
  EXPECT_TRUE(std::filesystem::exists(service.DataFolder() / "service.db"));
}

}  // namespace
}  // namespace vexil::test
