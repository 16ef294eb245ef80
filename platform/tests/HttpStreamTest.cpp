/*
 * Sends a known 300,000-byte pattern through THttpClient in both directions and checks blocks,
 * progress counts, aborts, failures and the bandwidth limit. The fixture's server offers the
 * pattern whole or cut short, an error page, and an echo that tells whether an upload arrived
 * intact. Downloads go from the server to a sink and uploads from a source to the server, with the
 * progress callback and the limiter taking part at each block. The limiter is also tested alone,
 * mostly against a fake clock whose recorded sleeps are added up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <string>
#include <vector>

#include "platform/BandwidthLimiter.h"
#include "platform/Http.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LoopbackServer.h"

namespace vexil {
namespace {

using test::FakeClock;
using test::LoopbackServer;

// Bytes 0, 1, 2, ... 250, 0, 1, ...: a body whose every position shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // 251 is prime and so out of step with power-of-two blocks: byte 16384 is 69, not 0, and a block
  // lost, doubled or swapped changes the text.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

constexpr std::size_t kBodySize = 300000;

// A body handed out in blocks, as a file is read.
THttpSource SourceOf(const std::string& bytes, std::vector<std::size_t>* asked = nullptr) {
  // The position is shared by all copies of the callback, so a source can be read through only
  // once and each request needs a new one. `bytes` and `asked` are held by reference and pointer
  // and must outlive it.
  auto offset = std::make_shared<std::size_t>(0);
  return {static_cast<std::int64_t>(bytes.size()),
          [&bytes, offset, asked](char* to, std::size_t max) {
            if (asked) asked->push_back(max);
            // At the end this is 0, which tells the reader that no more will come.
            const std::size_t n = std::min(max, bytes.size() - *offset);
            std::copy_n(bytes.data() + *offset, n, to);
            *offset += n;
            return n;
          }};
}

class HttpStreamTest : public ::testing::Test {
 protected:
  HttpStreamTest()
      : server([this](httplib::Server& s) {
          s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"f.bin\"");
            res.set_content(Pattern(kBodySize), "application/octet-stream");
          });
          s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
          });
          // The first `n` bytes of a longer body, then a close or a silence.
          s.Get("/short/(\\d+)/(close|stall)",
                [this](const httplib::Request& req, httplib::Response& res) {
                  const std::size_t n = std::stoul(req.matches[1]);
                  const bool stall = req.matches[2] == "stall";
                  // The full length is announced but only n bytes are sent. For /short/1000/close
                  // the first call writes 1,000 bytes; the next comes with offset 1000 and returns
                  // false, which drops the connection with 299,000 bytes owing. A stall first
                  // holds the connection open in silence.
                  res.set_content_provider(
                      kBodySize, "application/octet-stream",
                      [this, n, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        if (offset < n) {
                          const std::string head = Pattern(n);
                          sink.write(head.data() + offset, n - offset);
                          return true;
                        }
                        if (stall) server.HoldUntilStopping();
                        return false;
                      });
                });
          s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // The comparison is made here and only its outcome sent back, so the reply stays short
            // whatever the upload's size.
            const bool same = req.body == Pattern(kBodySize);
            res.set_content(std::to_string(req.body.size()) + (same ? " same " : " different ") +
                                "type=" + req.get_header_value("Content-Type"),
                            "text/plain");
          });
        }) {}

  THttpClient client;
  LoopbackServer server;
};

TEST_F(HttpStreamTest, HeadGivesStatusHeadersAndLengthWithoutBody) {
  const THttpResponse reply = client.Head(server.Url("/file"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentLength, static_cast<std::int64_t>(kBodySize));
  EXPECT_EQ(reply.Header("Content-Type"), "application/octet-stream");
  // The server wrote this name with capitals: headers are found whatever their case.
  EXPECT_EQ(reply.Header("content-disposition"), "attachment; filename=\"f.bin\"");
  EXPECT_TRUE(reply.body.empty());
  EXPECT_THROW(client.Head(server.Url("/missing")), EHttpProtocolError);
}

TEST_F(HttpStreamTest, GetIntoASinkGoesBlockByBlockWithProgress) {
  client.receiveBufferSize = 16384;
  std::string received;
  std::size_t largestBlock = 0;
  std::vector<std::int64_t> counts;
  client.onWork = [&](THttpWork work, std::int64_t count) {
    EXPECT_EQ(work, THttpWork::Receiving);
    counts.push_back(count);
    return true;
  };
  const THttpResponse reply = client.Get(server.Url("/file"), [&](const char* data, std::size_t n) {
    largestBlock = std::max(largestBlock, n);
    received.append(data, n);
  });
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body.empty());
  EXPECT_EQ(received, Pattern(kBodySize));
  EXPECT_LE(largestBlock, 16384u);
  // 300,000 bytes in blocks of at most 16,384 need 19 blocks; the division gives 18, a slightly
  // looser bound. Fewer counts would mean that progress was not told for each block.
  ASSERT_GE(counts.size(), kBodySize / 16384);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  // The counts are running totals, not block sizes, so the last one is the whole body.
  EXPECT_EQ(counts.back(), static_cast<std::int64_t>(kBodySize));
}

TEST_F(HttpStreamTest, AnErrorStatusKeepsItsBodyForTheExceptionNotTheSink) {
  std::string sunk;
  try {
    client.Get(server.Url("/missing"), [&](const char* d, std::size_t n) { sunk.append(d, n); });
    ADD_FAILURE();
  } catch (const EHttpProtocolError& e) {
    EXPECT_EQ(e.Code(), 404);
    EXPECT_EQ(e.Body(), "no such file");
  }
  // A sink that writes to a file must not get the text of an error page as if it were content.
  EXPECT_TRUE(sunk.empty());
}

TEST_F(HttpStreamTest, PostFromASourceSendsTheBodyInBlocksWithoutAContentType) {
  const std::string body = Pattern(kBodySize);
  std::vector<std::size_t> asked;
  std::vector<std::int64_t> counts;
  client.sendBufferSize = 16384;
  // The short reply is reported as received; the body as sent.
  client.onWork = [&](THttpWork work, std::int64_t count) {
    if (work == THttpWork::Sending) counts.push_back(count);
    return true;
  };
  const THttpResponse reply = client.Post(server.Url("/echo"), SourceOf(body, &asked), "");
  // Nothing follows "type=": an empty content type sends no header at all, rather than some
  // default.
  EXPECT_EQ(reply.body, std::to_string(kBodySize) + " same type=");
  ASSERT_FALSE(asked.empty());
  // These are the sizes the client asked the source for, so the send buffer's size is also the
  // limit of a single read.
  EXPECT_LE(*std::max_element(asked.begin(), asked.end()), 16384u);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), static_cast<std::int64_t>(kBodySize));
  EXPECT_NE(client.Post(server.Url("/echo"), SourceOf(body), "application/octet-stream")
                .body.find("type=application/octet-stream"),
            std::string::npos);
}

TEST_F(HttpStreamTest, ASourceThatEndsEarlyOrASinkThatFailsEndsTheRequest) {
  const std::string half = Pattern(kBodySize / 2);
  THttpSource source = SourceOf(half);
  // Promises 300,000 bytes while the source runs dry at 150,000. The request has to fail, or the
  // server would wait for the rest.
  source.size = kBodySize;
  EXPECT_THROW(client.Post(server.Url("/echo"), source, ""), EHttpError);

  // A type known only to this test: it must come out of Get as it was thrown, not turned into one
  // of the client's own errors.
  struct DiskFull : std::runtime_error {
    DiskFull() : std::runtime_error("disk full") {}
  };
  EXPECT_THROW(client.Get(server.Url("/file"), [](const char*, std::size_t) { throw DiskFull(); }),
               DiskFull);
}

TEST_F(HttpStreamTest, TheProgressCallbackCutsTheTransferAtOnce) {
  client.receiveBufferSize = 16384;
  std::size_t received = 0;
  client.onWork = [](THttpWork, std::int64_t count) { return count < 50000; };
  EXPECT_THROW(client.Get(server.Url("/file"), [&](const char*, std::size_t n) { received += n; }),
               EHttpAborted);
  // With full blocks the totals are 16,384, 32,768, 49,152 and 65,536, and the fourth is refused.
  // The sink already has that block when the callback is asked, so it holds at least 50,000 bytes
  // but less than one block more.
  EXPECT_GE(received, 50000u);
  EXPECT_LT(received, 50000u + 16384u);

  const std::string body = Pattern(kBodySize);
  client.onWork = [](THttpWork, std::int64_t count) { return count < 50000; };
  EXPECT_THROW(client.Post(server.Url("/echo"), SourceOf(body), ""), EHttpAborted);
}

TEST_F(HttpStreamTest, ABodyCutShortOrStalledHasTheTextsTheCallersMatch) {
  std::string received;
  const auto sink = [&](const char* d, std::size_t n) { received.append(d, n); };
  try {
    client.Get(server.Url("/short/1000/close"), sink);
    ADD_FAILURE();
  } catch (const EHttpConnectionClosed& e) {
    EXPECT_STREQ(e.what(), "Connection Closed Gracefully.");
  }
  // What came before the break has reached the sink, so a caller may be left with part of a body
  // although Get threw.
  EXPECT_EQ(received, Pattern(1000));

  received.clear();
  client.timeouts.readMs = 300;
  try {
    client.Get(server.Url("/short/2000/stall"), sink);
    ADD_FAILURE();
  } catch (const EHttpReadTimeout& e) {
    EXPECT_STREQ(e.what(), "Read timed out.");
  }
  EXPECT_EQ(received, Pattern(2000));
}

TEST(BandwidthLimiterTest, WaitsByBlockLengthAndRate) {
  struct Case {
    std::size_t bytes;
    std::int64_t rate;
    std::int64_t ms;
  };
  // The rate is in bits a second and the wait is bytes * 8 * 1000 / rate, rounded down: 65,536
  // bytes at 524,288 take 1,000 ms, 100 bytes at 8,000,000 take 0.1 ms and so 0. A rate of zero or
  // less means no limit.
  const Case cases[] = {
      {65536, 0, 0},     {65536, 8000, 65536}, {1000, 8000000, 1},        {65536, 524288, 1000},
      {100, 8000000, 0}, {65536, -5, 0},       {10 << 20, 80000000, 1048}};
  for (const Case& c : cases) {
    EXPECT_EQ(TBandwidthLimiter(c.rate).WaitFor(c.bytes).count(), c.ms) << c.bytes << "@" << c.rate;
  }
}

TEST(BandwidthLimiterTest, HandsOnBlocksOfAboutAQuarterSecond) {
  struct Case {
    std::size_t wanted;
    std::int64_t rate;
    std::size_t block;
  };
  // A quarter second's bytes are rate / 32: 400,000 gives 12,500. At 8,000 that would be 250,
  // which is raised to 256. The block is never larger than what was wanted, so 100 stays 100, and
  // without a limit all of it goes at once.
  const Case cases[] = {{65536, 0, 65536},        {65536, 400000, 12500}, {1000, 8000000, 1000},
                        {65536, 8000, 256},       {100, 8000, 100},       {65536, -5, 65536},
                        {65536, 80000000, 65536}, {16384, 32000, 1000}};
  for (const Case& c : cases) {
    const std::size_t block = TBandwidthLimiter(c.rate).BlockOf(c.wanted);
    EXPECT_EQ(block, c.block) << c.wanted << "@" << c.rate;
    // The smallest block is left out because it may last longer: 256 bytes at 8,000 take 256 ms.
    if (c.rate > 0 && block > TBandwidthLimiter::kMinBlock) {
      EXPECT_LE(TBandwidthLimiter(c.rate).WaitFor(block).count(), 250);
    }
  }
}

// A server that gives up on a request body silent for two seconds takes a
// limited upload whose buffer holds four seconds' bytes: the limiter hands
// the body on in small blocks, not one block and a long wait.
TEST(BandwidthLimiterTest, ALimitedTransferNeverLeavesTheServerWaitingLong) {
  const std::string body = Pattern(2 * 16384);
  LoopbackServer server([&body](httplib::Server& s) {
    s.set_read_timeout(2, 0);
    s.Post("/take", [&body](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body == body ? "same" : "different", "text/plain");
    });
  });
  // Blocks of 1,000 bytes leave pauses of 250 ms, well inside the server's two seconds, whereas a
  // whole buffer of 16,384 would mean a silence of about four. This test runs in real time, some
  // eight seconds for the 32,768 bytes.
  TBandwidthLimiter limiter(32000);  // 4,000 bytes a second
  THttpClient client;
  client.limiter = &limiter;
  client.sendBufferSize = 16384;
  client.timeouts.readMs = 10000;
  const THttpResponse reply = client.Post(server.Url("/take"), SourceOf(body), "");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "same");
}

TEST(BandwidthLimiterTest, LongWaitsGoInSlicesThatAStopEnds) {
  FakeClock clock;
  TBandwidthLimiter limiter(8000);
  // At 8,000 bits a second one byte takes one millisecond. The wait is cut into slices of at most
  // a second, the last holding the remainder.
  EXPECT_TRUE(limiter.Pass(2500));  // 2,500 ms
  const std::vector<IClock::Duration> slices = {IClock::Duration(1000), IClock::Duration(1000),
                                                IClock::Duration(500)};
  EXPECT_EQ(clock.Sleeps(), slices);
  clock.ClearSleeps();
  int asked = 0;
  // The question is put before each slice: two refusals let two slices pass and the third answer
  // ends the wait, with 78 of the 80 seconds left. The false result tells the caller that it was
  // stopped.
  EXPECT_FALSE(limiter.Pass(80000, [&] { return ++asked > 2; }));
  EXPECT_EQ(clock.Sleeps().size(), 2u);
}

TEST_F(HttpStreamTest, TheLimiterWaitsAfterEveryBlockAndFollowsRateChanges) {
  FakeClock clock;
  TBandwidthLimiter limiter(8000);  // 1 byte per millisecond
  client.limiter = &limiter;
  client.receiveBufferSize = 16384;
  std::int64_t blocks = 0;
  client.onWork = [&](THttpWork, std::int64_t) {
    ++blocks;
    return true;
  };
  client.Get(server.Url("/file"), [](const char*, std::size_t) {});
  std::int64_t waited = 0;
  for (const auto& d : clock.Sleeps()) waited += d.count();
  EXPECT_LE(waited, static_cast<std::int64_t>(kBodySize));
  // One byte a millisecond makes 300,000 ms for the whole body, however it is split; one
  // millisecond a progress call is allowed for rounding down.
  EXPECT_GE(waited, static_cast<std::int64_t>(kBodySize) - blocks);

  // A rate changed while the transfer runs holds from the next block on.
  clock.ClearSleeps();
  client.onWork = [&](THttpWork, std::int64_t) {
    limiter.SetRate(0);
    return true;
  };
  limiter.SetRate(8000);
  client.Get(server.Url("/file"), [](const char*, std::size_t) {});
  // Not even the first block was waited for: the callback runs before the limiter, which reads its
  // rate anew for that same block.
  EXPECT_EQ(clock.Sleeps().size(), 0u);
  limiter.SetRate(8000);
  const std::string body = Pattern(kBodySize);
  client.sendBufferSize = 16384;
  // The old callback would lift the limit again with the upload's first block.
  client.onWork = {};
  client.Post(server.Url("/echo"), SourceOf(body), "");
  // The list of sleeps was just seen to be empty, so the sum is that of the upload alone.
  waited = 0;
  for (const auto& d : clock.Sleeps()) waited += d.count();
  // The body sent, and the short reply received.
  EXPECT_GE(waited, static_cast<std::int64_t>(kBodySize) - 100);
  // The echo's answer, "300000 same type=", has 17 bytes and adds 17 ms, well within the margin.
  EXPECT_LE(waited, static_cast<std::int64_t>(kBodySize) + 100);
}

}  // namespace
}  // namespace vexil
