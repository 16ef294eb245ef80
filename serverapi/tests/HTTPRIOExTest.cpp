/*
 * Drives THTTPRIOEx over real HTTP against a SoapLoopback service that each test scripts with its
 * own handler, and checks what the caller gets back or which exception it sees. A test builds the
 * service first, then a node aimed at its address, and calls isVerified through it. Handlers run
 * on the service's thread, so what they share with the test goes through a mutex or a promise. The
 * before-post hook lets tests read or change a post's settings, or hold it at a known point. The
 * last tests take SoapConvertLock themselves to show which parts of a call wait for it.
 */
#include "serverapi/HTTPRIOEx.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Compression.h"
#include "tests/support/PeakMemory.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;
using test::SoapLoopback;

class HTTPRIOExTest : public test::ServerApiTest {
 protected:
  // A node of its own for each caller, held by shared_ptr. Only the URL is set, so a test that
  // needs a before-post hook adds it before the first call.
  std::shared_ptr<THTTPRIOEx> NodeAt(const std::string& url) {
    auto node = std::make_shared<THTTPRIOEx>();
    node->SetURL(url);
    return node;
  }
  bool IsVerified(THTTPRIOEx& node) { return node.Call<bool>("isVerified", "id", "cred"); }
};

TEST_F(HTTPRIOExTest, PostsKeepAliveHttp11AndInflatesAGzipReply) {
  // Written by the service's thread, read here under the same lock.
  std::mutex seenLock;
  httplib::Headers seen;
  std::string version;
  SoapLoopback service(
      [&](const TSoapRequest& request, const httplib::Request& http, httplib::Response& reply) {
        {
          const std::lock_guard lock(seenLock);
          seen = http.headers;
          version = http.version;
        }
        // Runs on the service's thread, after the lock is released. The first argument must be the
        // "id" that IsVerified passes, which shows the request was decoded from the posted body.
        EXPECT_EQ(request.Arg<std::string>(0), "id");
        reply.set_content(test::Compress(service.Codec().Reply("isVerified", true)), "text/xml");
        reply.set_header("Content-Encoding", "gzip");
      });
  auto node = NodeAt(service.Address());
  EXPECT_TRUE(IsVerified(*node));
  const std::lock_guard lock(seenLock);
  EXPECT_EQ(version, "HTTP/1.1");
  EXPECT_EQ(seen.find("Connection")->second, "keep-alive");
  EXPECT_EQ(seen.find("Accept-Encoding")->second, "gzip");
  EXPECT_EQ(seen.find("SOAPAction")->second, "\"\"");
  EXPECT_EQ(seen.find("Content-Type")->second, "text/xml; charset=utf-8");
}

TEST_F(HTTPRIOExTest, AReplyInflatingPastTheBoundIsATransportError) {
  // 64 KiB on the wire, 65 MiB once inflated.
  const std::string bomb = test::Compress(std::string((65u << 20), ' '));
  SoapLoopback service([&](const TSoapRequest&, const httplib::Request&, httplib::Response& reply) {
    reply.set_content(bomb, "text/xml");
    reply.set_header("Content-Encoding", "gzip");
  });
  auto node = NodeAt(service.Address());
  // The first exchange of the process also sets up the HTTP and TLS
  // libraries, which is no part of what a reply takes.
  EXPECT_THROW(IsVerified(*node), TSoapTransportError);
  // Measured from here on, so the first exchange above is left out of the growth.
  const test::PeakMemory memory;
  try {
    IsVerified(*node);
    ADD_FAILURE() << "no failure";
  } catch (const TSoapTransportError& e) {
    // 67108864 is 64 MiB (64 * 1048576). The reply inflates to 65 << 20 = 68157440 bytes, which is
    // 1 MiB past it, while its compressed form is far below; the bound therefore has to count
    // inflated bytes.
    EXPECT_STREQ(e.what(), "Reply too large: more than 67108864 bytes.");
  }
  // The bound holds for all the reply takes: body, inflating and transfer.
  if (test::PeakMemory::kMeaningful) {
    EXPECT_LT(memory.Growth(), 64 << 20);
  }
}

// The settings each post gets, as the before-post event leaves them.
TEST_F(HTTPRIOExTest, TimeoutsAreLongOnlyWhileSlowPostsAreAskedFor) {
  SoapLoopback service([&](const TSoapRequest&, const httplib::Request&, httplib::Response& r) {
    service.Fault(r, "java.lang.RuntimeException");
  });
  auto node = NodeAt(service.Address());
  std::vector<THttpTimeouts> posts;
  // BeforeSoapPost runs first and the timeouts are copied after it, so each entry in posts holds
  // what that post really ran with.
  node->SetOnBeforePost([&](THTTPRIOEx& sender, THttpClient& client) {
    BeforeSoapPost(sender, client);
    posts.push_back(client.timeouts);
  });
  const auto post = [&] { EXPECT_THROW(IsVerified(*node), TSoapFault); };
  post();
  {
    node->BeginSlowPosts();
    // Ends the slow stretch when the block is left, by whatever way. The third post relies on it:
    // the read timeouts go 30000, 300000, then 30000 again.
    struct End {
      THTTPRIOEx& n;
      ~End() { n.EndSlowPosts(); }
    } end{*node};
    post();  // raises inside the slow stretch
  }
  post();
  // An assertion that stops the test, because the lines below index posts 0 to 2.
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].readMs, 30000);
  EXPECT_EQ(posts[1].readMs, 300000);
  EXPECT_EQ(posts[2].readMs, 30000);
  for (const auto& t : posts) EXPECT_EQ(t.connectMs, 60000);
}

TEST_F(HTTPRIOExTest, RepliesAreReadAsFaultOrTransportFailureByStatusAndType) {
  struct Case {
    const char* name;
    int status;
    const char* contentType;
    std::string body;  // empty: a fault of the service
    const char* expected;
  };
  const TSoapCodec codec;
  const Case cases[] = {
      {"fault with 500", 500, "text/xml", "", "Permission denied for user"},
      {"html page with 200", 200, "text/html", "<html><body>maintenance</body></html>",
       "Received content of invalid Content-Type"},
      {"plain text with 200", 200, "text/plain", "PONG",
       "Received content of invalid Content-Type"},
      {"html page with 500", 500, "text/html", "<html>oops</html>",
       "HTTP/1.1 500 Internal Server Error"},
      {"empty with 200", 200, "text/xml", " ", "Invalid HTTP Response: Length is 0"},
      {"404", 404, "text/html", "<html>no</html>", "HTTP/1.1 404 Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoapLoopback service([&](const TSoapRequest&, const httplib::Request&, httplib::Response& r) {
      // The status and content type of the case are not used here: Fault builds the whole reply,
      // and expected doubles as the fault's text.
      if (c.body.empty()) {
        service.Fault(r, c.expected);
        return;
      }
      r.status = c.status;
      // An empty body already stands for a fault, so a single space marks the reply that really
      // has no content.
      r.set_content(c.body == " " ? std::string() : c.body, c.contentType);
    });
    auto node = NodeAt(service.Address());
    try {
      IsVerified(*node);
      ADD_FAILURE() << "no failure";
    } catch (const TSoapFault& e) {
      // Only the case with an empty body may end as a service fault; the others must arrive in one
      // of the two handlers below.
      EXPECT_TRUE(c.body.empty());
      EXPECT_STREQ(e.what(), c.expected);
    } catch (const TSoapHttpError& e) {
      EXPECT_EQ(e.status, c.status);
      EXPECT_STREQ(e.what(), c.expected);
    } catch (const TSoapTransportError& e) {
      // Only part of the message is compared here, while the two handlers above demand the exact
      // text.
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST_F(HTTPRIOExTest, UnreachableOrSilentServersGiveTransportErrors) {
  test::RefusingPort refusing;
  auto refused = NodeAt("http://127.0.0.1:" + std::to_string(refusing.Port()) + kApiPath);
  EXPECT_THROW(IsVerified(*refused), EHttpSocketError);

  // The handler accepts the request and then holds it without answering, so the connection
  // succeeds and only the read timeout can end the call.
  SoapLoopback silent([&](const TSoapRequest&, const httplib::Request&, httplib::Response&) {
    silent.Server().HoldUntilStopping();
  });
  auto node = NodeAt(silent.Address());
  node->SetOnBeforePost([](THTTPRIOEx& sender, THttpClient& client) {
    BeforeSoapPost(sender, client);
    // Has to come after BeforeSoapPost, so that this value is the one the post runs with.
    client.timeouts.readMs = 300;  // the real 30 s, shortened for the test
  });
  EXPECT_THROW(IsVerified(*node), EHttpReadTimeout);
}

TEST_F(HTTPRIOExTest, StoppingTheApplicationEndsACallSilently) {
  // A promise can be set only once, so this handler serves exactly one request; a second would
  // throw in set_value.
  std::promise<void> arrived;
  SoapLoopback service([&](const TSoapRequest&, const httplib::Request&, httplib::Response&) {
    arrived.set_value();
    service.Server().HoldUntilStopping();
  });
  auto node = NodeAt(service.Address());
  auto call = std::async(std::launch::async, [&] { return IsVerified(*node); });
  arrived.get_future().wait();
  // Set only once the handler has the request, so the stop meets a call that is waiting for its
  // reply and not one that has yet to start.
  desktop->stopProcess = true;
  // The handler never answers by itself, so a call that is ready within 10 seconds was ended by
  // the stop flag.
  ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
  EXPECT_THROW(call.get(), TExitException);
}

// Building and reading messages wait for the conversion lock; the exchange
// itself does not hold it.
TEST_F(HTTPRIOExTest, ConversionIsSerialisedWhileTwoCallsAreOnTheWire) {
  std::mutex mutex;
  std::condition_variable changed;
  int inFlight = 0;
  int most = 0;
  SoapLoopback service([&](const TSoapRequest&, const httplib::Request&, httplib::Response& r) {
    std::unique_lock lock(mutex);
    // Keeps the highest number of calls seen at once. The wait below tests most and not inFlight,
    // because the first handler to leave lowers inFlight from 2 to 1 and the other must still get
    // through.
    most = std::max(most, ++inFlight);
    changed.notify_all();
    // A slow operation: answers once both calls are here (or after a bound).
    changed.wait_for(lock, 5s, [&] { return most >= 2; });
    service.Answer(r, "isVerified", true);
    --inFlight;
  });
  auto first = NodeAt(service.Address());
  auto second = NodeAt(service.Address());

  // Taken before either call starts, so both have to stop at building their request.
  std::unique_lock convert(SoapConvertLock());
  auto a = std::async(std::launch::async, [&] { return IsVerified(*first); });
  auto b = std::async(std::launch::async, [&] { return IsVerified(*second); });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(service.Requests(), 0) << "a request was built outside the conversion lock";
  // Must come before the two get calls: both threads wait for this lock, and the test would
  // otherwise wait for them forever.
  convert.unlock();
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  // The handlers wrote it under the lock; the replies on the wire do not order it.
  std::lock_guard lock(mutex);
  // Were the lock held during the exchange, the first handler would give up after its 5 seconds
  // and most would stay 1.
  EXPECT_EQ(most, 2);
}

TEST_F(HTTPRIOExTest, AReplyIsReadOnlyUnderTheConversionLock) {
  SoapLoopback service([&](const TSoapRequest&, const httplib::Request&, httplib::Response& r) {
    service.Answer(r, "isVerified", true);
  });
  auto node = NodeAt(service.Address());
  // The two promises form a handshake: posting tells the test that the request is built, and go
  // lets the post continue once the test holds the lock.
  std::promise<void> posting;
  std::promise<void> go;
  node->SetOnBeforePost([&](THTTPRIOEx& sender, THttpClient& client) {
    BeforeSoapPost(sender, client);
    posting.set_value();
    go.get_future().wait();
  });
  auto call = std::async(std::launch::async, [&] { return IsVerified(*node); });
  posting.get_future().wait();  // the request is built; now the test holds the lock
  std::unique_lock convert(SoapConvertLock());
  go.set_value();
  EXPECT_EQ(call.wait_for(300ms), std::future_status::timeout);
  // The request did reach the service, so what the call is still waiting for is the reading of the
  // reply.
  EXPECT_EQ(service.Requests(), 1);
  convert.unlock();
  EXPECT_TRUE(call.get());
}

}  // namespace
}  // namespace vexil
