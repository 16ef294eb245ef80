/*
 * Sends the service requests that a proper client would not, and checks both the refusal and that
 * the service keeps answering afterwards. The BadInputTest cases share one service with a small
 * body limit, reached through the SOAP client or plain HTTP. The time-out test starts its own
 * service and talks to it over a raw socket, since it has to leave a request unfinished.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "localservice/tests/ServiceTestSupport.h"
#include "tests/support/Slowdown.h"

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
  // The last body exceeds the size limit and gets a bare status 400, while the shorter ones reach
  // the SOAP layer and come back as faults.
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
    // `rfind` with position 0 is a prefix test, so a case may give just the start of the message.
    // The body is posted again only to print the reply when the check fails.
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
    // The codec would escape the raw text if it were passed as an argument, so it is swapped in
    // afterwards; 11 is the length of "PLACEHOLDER".
    return body.replace(body.find("PLACEHOLDER"), 11, raw);
  };
  // Bytes that XML cannot carry come back as \x escapes: the reference to character 1 as \x01, and
  // U+FFFE as its three UTF-8 bytes EF BF BE. Markup characters must survive the round trip
  // unchanged.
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
    // Such characters are not allowed in XML 1.0 even as numeric references, so the reply must not
    // contain any reference of that kind.
    EXPECT_EQ(reply.body.find("&#"), std::string::npos) << reply.body;
    try {
      // The operation named here does not matter to the decodeId case, as a fault is expected
      // before any result is read.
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
      // An interface may have no address at all, so the pointer is checked before its family is
      // read.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                sizeof(text));
      if (std::string(text).rfind("127.", 0) != 0) outside = text;
    }
    freeifaddrs(list);
  }
  // A machine with loopback alone cannot make a request from outside, so the test is skipped
  // rather than failed.
  if (outside.empty()) GTEST_SKIP() << "no address besides the loopback one";
  httplib::Client client(outside, service_->Port());
  const auto refused = client.Post("/admin/account", httplib::Params{{"login", "intruder"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  // The same client may still use an ordinary route, which shows that the refusal belongs to the
  // admin path and not to the address.
  const auto page = client.Get("/dev/ping.jsp");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "PONG");
  EXPECT_EQ(service_->Admin("/admin/account", {{"login", "insider"}})["id"].empty(), false);
}

// The start of what the service answers to `request` sent over a
// connection of its own that then stays open and silent; empty when nothing
// came within the bounded wait.
std::string ReplyToSilentRequest(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  // MSG_NOSIGNAL turns a connection closed by the service into a failed send instead of a SIGPIPE
  // that would end the test program.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    pollfd readable{fd, POLLIN, 0};
    const auto bound = Stretched(std::chrono::seconds(60));
    // Waiting with poll first keeps recv from blocking forever. A connection closed without a
    // reply reads as 0 bytes and gives an empty string.
    if (poll(&readable, 1, static_cast<int>(bound.count())) == 1) {
      char text[256];
      const ssize_t got = recv(fd, text, sizeof(text), 0);
      if (got > 0) reply.assign(text, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return reply;
}

// How long a request's body may stay silent is the service's setting: a
// body that stops short is refused for a whole segment upload as for a SOAP
// call, and the service goes on serving.
TEST(ServiceBodyTimeOutTest, ABodyThatStaysSilentIsRefusedAfterTheServicesSetting) {
  LocalServiceLauncher service({"--body-timeout", "1"});
  // Both requests announce more than they send: 11 of 65536 bytes in the first, 5 of 4096 in the
  // second. The service is left waiting for the rest until its one-second limit.
  const std::string requests[] = {
      "POST /upload?resumableFileId=7&resumableFirstByte=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/octet-stream\r\nContent-Length: 65536\r\n\r\nfirst bytes",
      "POST /jax3/DesktopApp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: text/xml; charset=utf-8\r\nContent-Length: 4096\r\n\r\n<?xml",
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request.substr(0, request.find('\r')));
    EXPECT_EQ(ReplyToSilentRequest(service.Port(), request).rfind("HTTP/1.1 400", 0), 0u);
    const auto page = httplib::Client("127.0.0.1", service.Port()).Get("/dev/ping.jsp");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "PONG");
  }
}

}  // namespace
}  // namespace vexil::test
