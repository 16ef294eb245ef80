/*
 * Runs THttpClient against a loopback server and checks replies, error types and their texts, size
 * limits, redirects, time-outs, aborts, kept connections and the proxy. The fixture's handlers
 * echo what the client sent or make bodies from the numbers in the path, so each test chooses its
 * reply by its address. A test sets the client's public fields and then makes the call, which
 * returns a reply or throws. The connection tests tell one connection from another by the client's
 * port as the server sees it. The proxy test lets a loopback server play the proxy.
 */
#include "platform/Http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/Compression.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Slowdown.h"

namespace vexil {
namespace {

using test::LoopbackServer;

// `size` bytes in a pattern that does not repeat at block boundaries.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class HttpTest : public ::testing::Test {
 protected:
  HttpTest()
      : server([this](httplib::Server& s) {
          s.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            // The Connection header comes back in the body, so a test can see whether it was sent;
            // without one the body ends after the space.
            res.set_content("hi " + req.get_header_value("Connection"), "text/plain");
          });
          s.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("body of " + std::string(req.matches[1]), "text/plain");
          });
          // "/bytes/<encoding>/<n>": n bytes of text, sent as they are or compressed.
          s.Get("/bytes/(plain|gzip|deflate)/(\\d+)",
                [](const httplib::Request& req, httplib::Response& res) {
                  const std::string encoding = req.matches[1];
                  const std::string text(std::stoul(req.matches[2]), 'a');
                  if (encoding == "plain") {
                    res.set_content(text, "text/plain");
                    return;
                  }
                  res.set_content(test::Compress(text, encoding == "gzip"), "text/plain");
                  res.set_header("Content-Encoding", encoding);
                });
          // "/pattern/<n>": n bytes that differ from their neighbours.
          s.Get("/pattern/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(Pattern(std::stoul(req.matches[1])), "application/octet-stream");
          });
          s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
          });
          // Held until the server stops (the test's end) or for far longer
          // than any client given up on it waits, on any build's speed.
          s.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            silentReached = true;
            server.HoldUntilStopping(test::Stretched(std::chrono::seconds(60)));
            silentAnswered = true;
            res.set_content("late", "text/plain");
          });
          s.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            std::string echo;
            // The parts are kept sorted by name, so the echo follows the names and not the order
            // of sending.
            for (const auto& [name, part] : req.files) echo += name + "=" + part.content + ";";
            res.set_content(echo, "text/plain");
          });
          s.Post("/raw", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + ":" + req.body, "text/plain");
          });
        }) {}

  THttpClient client;
  std::atomic<bool> silentReached{false};
  std::atomic<bool> silentAnswered{false};
  // Members are destroyed in reverse order, so with the server declared last the flags its
  // handlers write to outlive it.
  LoopbackServer server;
};

TEST_F(HttpTest, GetSendsTheHeadersAndReturnsTheReply) {
  client.headers = {{"Connection", "close"}};
  const auto reply = client.Get(server.Url("/hello"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(reply.body, "hi close");
}

TEST_F(HttpTest, PostsMultipartTextFieldsAndPlainBodies) {
  const auto form = client.PostMultipart(
      server.Url("/form"), {{"version", "syncv1.2.3.4"}, {"login", "ann"}, {"err0", "a|||b"}});
  // err0 was sent last but comes first, as the server lists the fields by name. The bars in its
  // value pass unchanged.
  EXPECT_EQ(form.body, "err0=a|||b;login=ann;version=syncv1.2.3.4;");
  const auto raw = client.Post(server.Url("/raw"), "<x/>", "text/xml");
  EXPECT_EQ(raw.body, "text/xml:<x/>");
}

TEST_F(HttpTest, ErrorStatusesRaiseWithTheStatusLineUnlessAskedForAsReply) {
  struct Case {
    int status;
    const char* text;
  };
  const Case cases[] = {{404, "HTTP/1.1 404 Not Found"},
                        {500, "HTTP/1.1 500 Internal Server Error"},
                        {403, "HTTP/1.1 403 Forbidden"}};
  for (const auto& c : cases) {
    const std::string url = server.Url("/status/" + std::to_string(c.status));
    try {
      client.Get(url);
      ADD_FAILURE() << c.status;
    } catch (const EHttpProtocolError& e) {
      EXPECT_STREQ(e.what(), c.text);
      EXPECT_EQ(e.Code(), c.status);
      EXPECT_EQ(e.Body(), "body of " + std::to_string(c.status));
    }
    // A second client, so that the setting does not carry over to the next case, where the first
    // has to throw again.
    THttpClient lenient;
    lenient.errorStatusAsReply = true;
    EXPECT_EQ(lenient.Get(url).status, c.status);
  }
}

TEST_F(HttpTest, ARepliedBodyIsBoundOnceInflated) {
  client.acceptGzip = true;
  client.maxBodyBytes = 1u << 20;
  // The limit is inclusive and counts bytes after inflation: 1,048,576 pass and one more fails,
  // however they were packed. Eight million equal letters shrink to a few kilobytes, so a count of
  // the bytes on the wire would let the largest cases through.
  const struct {
    const char* path;
    bool passes;
  } cases[] = {
      {"/bytes/plain/1048576", true},    {"/bytes/gzip/1048576", true},
      {"/bytes/plain/1048577", false},   {"/bytes/gzip/1048577", false},
      {"/bytes/deflate/1048577", false}, {"/bytes/gzip/8388608", false},
      {"/bytes/deflate/8388608", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.passes) {
      EXPECT_EQ(client.Get(server.Url(c.path)).body.size(), 1u << 20);
      continue;
    }
    try {
      client.Get(server.Url(c.path));
      // Reached only if nothing was thrown; another kind of exception is not caught here and fails
      // the test by itself.
      ADD_FAILURE() << "no failure";
    } catch (const EHttpReplyTooLarge& e) {
      EXPECT_STREQ(e.what(), "Reply too large: more than 1048576 bytes.");
    }
  }
}

TEST_F(HttpTest, ALongBodyArrivesWholeWhateverItsLength) {
  // Equal to the largest size below, which must still pass.
  client.maxBodyBytes = 8u << 20;
  // A round size, one byte more and an odd remainder, so that a mistake at the edge of a growing
  // buffer shows.
  for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
                                 (std::size_t{3} << 20) + 5, std::size_t{8} << 20}) {
    SCOPED_TRACE(size);
    const std::string body = client.Get(server.Url("/pattern/" + std::to_string(size))).body;
    EXPECT_EQ(body.size(), size);
    // Compared as a plain truth value, since a failed EXPECT_EQ would print megabytes.
    EXPECT_TRUE(body == Pattern(size));
  }
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyWhenAsked) {
  // The body is that of /hello, so the redirect was followed; the empty end shows that no
  // Connection header was set.
  EXPECT_EQ(client.Get(server.Url("/moved")).body, "hi ");
  client.followRedirects = false;
  try {
    client.Get(server.Url("/moved"));
    ADD_FAILURE();
  } catch (const EHttpProtocolError& e) {
    // Not followed, a redirect counts as an error status and is thrown like a 404.
    EXPECT_EQ(e.Code(), 302);
    EXPECT_STREQ(e.what(), "HTTP/1.1 302 Found");
  }
}

// The time-out follows the client's setting: never before it, and well
// before the default a setting not applied would leave (half of it, 75
// times the setting, so a loaded machine's delays stay far inside).
TEST_F(HttpTest, AServerThatNeverAnswersEndsInAReadTimeout) {
  client.timeouts.readMs = 200;
  const auto start = std::chrono::steady_clock::now();
  try {
    client.Get(server.Url("/silent"));
    ADD_FAILURE();
  } catch (const EHttpReadTimeout& e) {
    EXPECT_STREQ(e.what(), "Read timed out.");
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(client.timeouts.readMs));
  EXPECT_LT(waited, std::chrono::milliseconds(THttpTimeouts().readMs) / 2);
  EXPECT_FALSE(silentAnswered) << "the server's answer came before the time-out";
}

// Given up once the server holds the request, the call ends before its read
// time-out: the time-out is longer than the server's hold, so a call that
// waited for either would end with the server's late answer.
TEST_F(HttpTest, ARequestTheCallerGivesUpOnEndsWithoutWaitingForTheTimeOut) {
  client.timeouts.readMs = static_cast<int>(test::Stretched(std::chrono::seconds(120)).count());
  // Asked while the call is waiting. It turns true only once the server's thread has the request,
  // so the test ends a call under way and not one that has yet to start; the flag is atomic
  // because two threads use it.
  client.abort = [this] { return silentReached.load(); };
  EXPECT_THROW(client.Get(server.Url("/silent")), EHttpAborted);
  EXPECT_FALSE(silentAnswered) << "the call waited for the server's answer";
  // The same client goes on to work after an abort, with the callback still in place but no longer
  // asking to stop.
  client.abort = [] { return false; };
  EXPECT_EQ(client.Get(server.Url("/hello")).status, 200);
}

TEST(HttpFailureTest, RefusedAndClosedConnectionsHaveTheirOwnErrors) {
  THttpClient client;
  test::RefusingPort refusing;
  try {
    client.Get("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/");
    ADD_FAILURE();
  } catch (const EHttpSocketError& e) {
    // 111 is Linux's ECONNREFUSED; both the code and the text carry it.
    EXPECT_EQ(e.Code(), 111);
    EXPECT_STREQ(e.what(), "Socket Error # 111 Connection refused");
  }
  // Here the connection is made but ends without a reply, which has to be told apart from a port
  // where nobody listens.
  test::ClosingPort closing;
  try {
    client.Get("http://127.0.0.1:" + std::to_string(closing.Port()) + "/");
    ADD_FAILURE();
  } catch (const EHttpConnectionClosed& e) {
    EXPECT_STREQ(e.what(), "Connection Closed Gracefully.");
  }
}

// A request that asks for its connection to be kept leaves it open for the
// next one, of any client and any thread, whatever its body; the others
// have a connection of their own.
TEST(HttpConnectionsTest, AKeptConnectionServesTheNextRequestsOfEveryThread) {
  LoopbackServer server([](httplib::Server& s) {
    // The client's port stays the same for as long as a connection lives, so two equal answers
    // mean one connection.
    const auto port = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    };
    s.Get("/port", port);
    s.Post("/port", port);
  });
  THttpClient keeping;
  keeping.headers = {{"Connection", "keep-alive"}};
  const std::string kept = keeping.Get(server.Url("/port")).body;
  // The copy takes over the headers but is another object, so the kept connection cannot belong to
  // a single client.
  EXPECT_EQ(THttpClient(keeping).Get(server.Url("/port")).body, kept) << "another client";
  std::string fromThread;
  // Joined before the string is read, so it needs no lock.
  std::thread([&] { fromThread = keeping.Get(server.Url("/port")).body; }).join();
  EXPECT_EQ(fromThread, kept) << "another thread";

  const std::string body = "12345";
  std::size_t offset = 0;
  const THttpSource source{static_cast<std::int64_t>(body.size()), [&](char* to, std::size_t max) {
                             const std::size_t n = std::min(max, body.size() - offset);
                             body.copy(to, n, offset);
                             offset += n;
                             return n;
                           }};
  EXPECT_EQ(keeping.Post(server.Url("/port"), source, "").body, kept) << "a body from a source";
  // The explicit std::string picks the overload for a text body, the other way of sending one.
  EXPECT_EQ(keeping.Post(server.Url("/port"), std::string("text"), "text/plain").body, kept)
      << "a text body";

  THttpClient closing;
  closing.headers = {{"Connection", "close"}};
  const std::string first = closing.Get(server.Url("/port")).body;
  // The kept connection is idle and would be free, yet a request that asks for closing does not
  // borrow it.
  EXPECT_NE(first, kept) << "not on the kept connection";
  EXPECT_NE(closing.Get(server.Url("/port")).body, first);
  // Without a header the result is as with "close": the two requests come from different ports.
  EXPECT_NE(THttpClient().Get(server.Url("/port")).body,
            THttpClient().Get(server.Url("/port")).body)
      << "no header: nothing kept";
}

TEST(HttpProxyTest, RequestsGoThroughTheConfiguredProxyWithBasicAuthentication) {
  // Written by the server's thread, read here under the same lock.
  std::mutex seenLock;
  std::string seenTarget, seenAuth;
  LoopbackServer proxy([&](httplib::Server& s) {
    // A proxy is sent the whole address as its target and not just a path, so the pattern takes
    // everything.
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      {
        const std::lock_guard lock(seenLock);
        seenTarget = req.target;
        seenAuth = req.get_header_value("Proxy-Authorization");
      }
      res.set_content("via proxy", "text/plain");
    });
  });
  THttpClient client;
  client.proxy = {true, "127.0.0.1", proxy.Port(), true, "bob", "secret"};
  // Names under .invalid never resolve, so an answer can only have come through the proxy.
  EXPECT_EQ(client.Get("http://service.invalid/dev/ping.jsp").body, "via proxy");
  {
    const std::lock_guard lock(seenLock);
    EXPECT_EQ(seenTarget, "http://service.invalid/dev/ping.jsp");
    EXPECT_EQ(seenAuth, "Basic Ym9iOnNlY3JldA==");  // bob:secret
  }

  // An address without a host is refused before anything is sent, also to
  // the proxy (which would be asked for the path's first part as a host).
  seenTarget.clear();
  for (const char* url :
       {"http:///dev/ping.jsp", "https:///", "http://", "http://bob@/dev", "http://:8080/dev"}) {
    try {
      client.Get(url);
      ADD_FAILURE() << url;
    } catch (const EHttpSocketError& e) {
      EXPECT_STREQ(e.what(), "Socket Error # 3 The address names no host.") << url;
    }
  }
  EXPECT_EQ(seenTarget, "") << "nothing reached the proxy";

  // Without the switch the proxy is not used, whatever the environment says.
  setenv("http_proxy", proxy.Url("/").c_str(), 1);
  client.proxy.use = false;
  client.timeouts.connectMs = 2000;
  // Sent directly, the request has a name that cannot be resolved, so failure is the proof that no
  // proxy was used.
  EXPECT_THROW(client.Get("http://service.invalid/"), EHttpError);
  unsetenv("http_proxy");
}

}  // namespace
}  // namespace vexil
