#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

class BadInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = std::make_unique<LocalServiceLauncher>(
        std::vector<std::string>{"--max-body", "65536", "--host", "0.0.0.0"});
  }
  static void TearDownTestSuite() { service_.reset(); }

  // The reply of the service to a raw body, read by the client's codec.
  std::string ReplyTo(const std::string& body) {
    const TSoapHttpReply reply = SoapClient(service_->Port(), "", "").PostBody(body);
    try {
      TSoapCodec().DecodeReply(SoapOperation("login"), reply);
    } catch (const TSoapFault& fault) {
      return std::string("fault: ") + fault.what();
    } catch (const std::exception& error) {
      return "status " + std::to_string(reply.status);
    }
    return "ok";
  }

  bool StillServes() {
    const auto reply = httplib::Client("127.0.0.1", service_->Port()).Get("/dev/ping.jsp");
    return reply && reply->body == "PONG";
  }

  static inline std::unique_ptr<LocalServiceLauncher> service_;
};

TEST_F(BadInputTest, UnreadableRequestsAreRefusedAndTheServiceGoesOn) {
  const std::string envelope =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>";
  const std::string close = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
  struct Case {
    std::string body;
    std::string startOfReply;
  } cases[] = {
      {"", "fault: "},
      {"not xml at all", "fault: "},
      {"<a><b></a>", "fault: "},
      {envelope + "<ns:noSuchOperation xmlns:ns=\"urn:x\"/>" + close,
       "fault: Unknown SOAP operation noSuchOperation"},
      {envelope +
           "<ns:getItems xmlns:ns=\"urn:x\"><arg0>a</arg0><arg1>b</arg1>"
           "<arg2>twelve</arg2></ns:getItems>" +
           close,
       "fault: "},
      {std::string(70000, 'x'), "status 400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    EXPECT_EQ(ReplyTo(c.body).rfind(c.startOfReply, 0), 0u) << ReplyTo(c.body);
    EXPECT_TRUE(StillServes());
  }
}

TEST_F(BadInputTest, FaultsThatQuoteARequestAreWellFormedXml) {
  const auto account = service_->CreateAccount("quoter@example.com", "secret");
  const TSoapCodec codec;
  // A request made by the codec, then given raw text no client of ours sends.
  const auto request = [&](const char* operation, const std::string& raw, const auto&... args) {
    std::string body = codec.Request(operation, "quoter@example.com||DESK-7||0cc1",
                                     "VexilDesktop4.0.12!!:md5:83e3f3780908c1bc38950020d86f9b75",
                                     args..., std::string("PLACEHOLDER"));
    return body.replace(body.find("PLACEHOLDER"), 11, raw);
  };
  const struct {
    std::string body;
    std::string fault;
  } cases[] = {
      {request("createNewFolder", "a&#1;b", account.root), "Invalid name: a\\x01b"},
      {request("createNewFolder", "a\xFF\xFE&lt;&amp;&gt;", account.root),
       "Invalid name: a\\xFF\\xFE<&>"},
      {request("createNewFolder", "x&#xFFFE;", account.root), "Invalid name: x\\xEF\\xBF\\xBE"},
      {request("decodeId", "1&#2;&lt;/faultstring&gt;"), "Cannot decode 1\\x02</faultstring>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const TSoapHttpReply reply = SoapClient(service_->Port(), "", "").PostBody(c.body);
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(IsXmlText(reply.body));
    EXPECT_EQ(reply.body.find("&#"), std::string::npos) << reply.body;
    try {
      TSoapCodec().DecodeReply(SoapOperation("createNewFolder"), reply);
      ADD_FAILURE() << "no fault";
    } catch (const TSoapFault& fault) {
      EXPECT_EQ(std::string(fault.what()), c.fault);
    }
  }
}

TEST_F(BadInputTest, AdminPathOnlyAnswersThisMachine) {
  // An address of this machine that is not the loopback one, if it has any.
  std::string outside;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                sizeof(text));
      if (std::string(text).rfind("127.", 0) != 0) outside = text;
    }
    freeifaddrs(list);
  }
  if (outside.empty()) GTEST_SKIP() << "no address besides the loopback one";
  httplib::Client client(outside, service_->Port());
  const auto refused = client.Post("/admin/account", httplib::Params{{"login", "intruder"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  const auto page = client.Get("/dev/ping.jsp");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "PONG");
  EXPECT_EQ(service_->Admin("/admin/account", {{"login", "insider"}})["id"].empty(), false);
}

}  // namespace
}  // namespace vexil::test
