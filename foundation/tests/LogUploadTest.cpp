/*
 * Checks how the session log is turned into an upload and sent to the web service. The first two
 * tests call the address builder and the line compaction directly; the others run the whole upload
 * against an HTTP server on the loopback interface. There a test writes a log file and starts the
 * sending, the server's handler records the request, and the outcome is read back from the log
 * file as a result line. The handler runs on a thread of its own, so what it shares with the tests
 * is guarded by a mutex or atomic.
 */
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "foundation/LogFormat.h"
#include "foundation/LogSendSession.h"
#include "foundation/tests/LogTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Slowdown.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using test::LogTest;

// "date|||[c]|||method|||class|||text|||add-on" of a recent entry; "!" in
// front for an entry not to be uploaded.
std::string Entry(const std::string& method, const std::string& type, const std::string& text,
                  const std::string& addOn = "", bool upload = true) {
  // The "[c]" field is the place of the repeat count, which compaction fills in. The date comes
  // from LogNow().
  return (upload ? "" : "!") + FormatLogDate(LogNow()) + "|||[c]|||" + method + "|||" + type +
         "|||" + text + "|||" + addOn;
}
// The line must contain "[c]": without it, find gives npos and replace throws. Counted(a, "3")
// turns "date|||[c]|||TSync.Run..." into "date|||3|||TSync.Run...".
std::string Counted(std::string line, const std::string& count) {
  line.replace(line.find("[c]"), 3, count);
  return line;
}

// The web site keeps its scheme: the log holds logins and file names.
TEST(LogUploadUrlTest, TheSitesSchemeIsKept) {
  // A closing slash of the site is not doubled, and a site without a scheme gets http.
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.corvane.example", "https://www.corvane.example/dev/logsoaperror.jsp"},
      {"https://www.corvane.example/", "https://www.corvane.example/dev/logsoaperror.jsp"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/dev/logsoaperror.jsp"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080/dev/logsoaperror.jsp"},
  };
  for (const auto& [site, url] : cases) EXPECT_EQ(LogUploadUrl(site), url) << site;
}

TEST(LogCompactionTest, RepeatsBecomeCountsAndLocalLinesGo) {
  const std::string a = Entry("TSync.Run", "TDBException", "locked");
  const std::string b = Entry("TUpload.Execute", "EHttpReadTimeout", "Read timed out.");
  const std::string c = Entry("T.Other", "<no>", "<no>", "other");
  const std::string local = Entry("T.Local", "<no>", "<no>", "for the log only", false);
  const std::string start = Entry("<no>", "<no>", "<no>", "Session log sending...", false);
  // Nineteen nines exceed the largest signed 64-bit number, 9223372036854775807, so this text
  // cannot be read as such a count.
  const std::string big = Entry("T.Id", "<no>", "9999999999999999999");
  struct Case {
    const char* name;
    std::vector<std::string> in, out;
  };
  // The last input line keeps its "[c]" when it repeats nothing: {a, b} gives a with count 1 and b
  // unchanged. With a local line behind it, c is no longer last and gets its 1 as well.
  const Case cases[] = {
      {"three in a row", {a, a, a, c}, {Counted(a, "3"), c}},
      {"three in a row at the end", {c, a, a, a}, {Counted(c, "1"), Counted(a, "3")}},
      {"a different last line stays as it is", {a, b}, {Counted(a, "1"), b}},
      {"alternating pairs",
       {a, b, a, b, a, b, a, b, a, b, c},
       {Counted(a, "5"), Counted(b, "5"), c}},
      {"only what follows the last upload", {c, start, a, start, b, b}, {Counted(b, "2")}},
      {"local and empty lines go, also at the end",
       {local, a, "", local, b, c, local},
       {Counted(a, "1"), Counted(b, "1"), Counted(c, "1")}},
      {"lines without method or text stay",
       {"continued", "continued", a},
       {"continued", "continued", a}},
      {"nothing", {}, {}},
      {"a message of digits too long for a count is text",
       {c, big, c, big, c, big},
       {Counted(c, "3"), Counted(big, "2")}},
  };
  // This test has no fixture, so it provides the application state itself; the compaction looks at
  // its stop flag.
  gDesktop.Set(std::make_unique<TDesktop>());
  for (const auto& c : cases) {
    auto lines = c.in;
    CompactLogLines(lines, "Session log sending...");
    EXPECT_EQ(lines, c.out) << c.name;
  }
  // With the stop flag set, the compaction gives up with TExitException instead of finishing the
  // lines.
  gDesktop.Get()->stopProcess = true;
  auto lines = cases[0].in;
  EXPECT_THROW(CompactLogLines(lines, "Session log sending..."), TExitException);
  gDesktop.Free();
}

// The service's log page on a loopback server; what it answers is up to the test.
class LogUploadTest : public LogTest {
 protected:
  LogUploadTest()
      : server([this](httplib::Server& s) {
          s.Post("/dev/logsoaperror.jsp",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   int answerStatus = 0;
                   std::string answer;
                   {
                     // The lock covers only the recording and the copying of the answer. Were it
                     // still held during the hold below, Requests() would block and
                     // StartHeldUpload could not see that the request arrived.
                     std::lock_guard lock(mutex);
                     ++requests;
                     for (const auto& [name, part] : req.files) fields[name] = part.content;
                     raw += req.body;
                     for (const auto& [name, value] : req.headers)
                       raw += name + ": " + value + "\n";
                     answerStatus = status;
                     answer = reply;
                   }
                   if (hold) {
                     server.HoldUntilStopping(held);
                     heldAnswered = true;
                   }
                   res.status = answerStatus;
                   res.set_content(answer, "text/plain");
                 });
        }) {
    desktop->FLoggedIn = true;
    // withSource and readMs are plain members without a lock, so a test sets them before it starts
    // the sending.
    Log().SetUploadSource([this]() -> std::optional<TLogUploadParams> {
      if (!withSource) return std::nullopt;
      TLogUploadParams params;
      params.host = server.Host();
      params.version = "syncv1.4.0.123";
      params.login = "ann@x.org";
      params.timeouts = {2000, readMs};
      return params;
    });
  }

  // Writes `lines` as the log and starts sending it.
  void StartSending(const std::vector<std::string>& lines) {
    {
      // Opening the stream empties the file, so a result line of an earlier round cannot end the
      // next wait. The inner block closes the stream, and so flushes it, before the log is given
      // the file.
      std::ofstream out(logFile);
      for (const auto& line : lines) out << line << "\n";
    }
    Log().SetLogFileName(logFile);
    Log().SendSession();
  }
  // Writes `lines` as the log, sends it and waits for the result line.
  std::vector<std::string> Send(const std::vector<std::string>& lines) {
    StartSending(lines);
    return WaitForText(kResult);
  }
  // Starts an upload that the server holds without an answer; false when
  // its request never arrived. The client's read time-out is longer than
  // the hold, so an upload that waited for either ends with the answer.
  bool StartHeldUpload() {
    hold = true;
    // A hold of 30 seconds gives a read time-out of 60000 ms.
    readMs = static_cast<int>(2 * held.count());
    StartSending({Entry("T.A", "TMyException", "boom")});
    return test::Eventually([&] { return Requests() == 1; });
  }
  std::map<std::string, std::string> Fields() {
    std::lock_guard lock(mutex);
    return fields;
  }
  int Requests() {
    std::lock_guard lock(mutex);
    return requests;
  }
  // What the server answers from now on (its thread reads it under the lock).
  void Answer(int withStatus, const std::string& withReply) {
    std::lock_guard lock(mutex);
    status = withStatus;
    reply = withReply;
  }
  // The copy of the log that an upload works from, next to the log itself. It goes after a
  // successful upload and stays after a failed or stopped one.
  fs::path Copy() const { return fs::path(logFile).parent_path() / "errors.tmp~1~"; }

  static constexpr const char* kResult = "Session log processing has been finished with result: ";
  std::mutex mutex;
  std::map<std::string, std::string> fields;
  std::string raw;
  int requests = 0;
  int status = 200;
  std::string reply;
  // Atomic because the handler reads it after releasing the mutex.
  std::atomic<bool> hold{false};
  // How long the server holds a request at most (it lets go when it
  // stops), far longer than a stop takes on any build's speed.
  const std::chrono::milliseconds held = test::Stretched(std::chrono::seconds(30));
  std::atomic<bool> heldAnswered{false};
  bool withSource = true;
  // Short, so that the test with a silent server reaches the time-out quickly.
  int readMs = 300;
  // Declared last, so it is built after the members its handler uses and destroyed before them.
  test::LoopbackServer server;
};

TEST_F(LogUploadTest, TheNewPartOfTheLogIsPostedCompactedWithVersionAndLogin) {
  const std::string a = Entry("TSync.Run", "TDBException", "locked");
  const std::string c = Entry("T.Last", "<no>", "<no>", "last");
  // The answer's text becomes the result, without the blanks around it; an empty answer is logged
  // as "OK".
  for (const char* answer : {"  Accepted \n", ""}) {
    Answer(200, answer);
    // T.Old lies before the last sending mark and T.Local is marked as local, so neither is
    // posted. The three equal entries become err0 with count 3, and the last entry becomes err1
    // with its "[c]" untouched.
    const auto lines = Send({Entry("T.Old", "TMyException", "before"),
                             Entry("<no>", "<no>", "<no>", "Session log sending...", false), a, a,
                             a, Entry("T.Local", "<no>", "<no>", "for the log only", false), c});
    const std::map<std::string, std::string> expected = {{"version", "syncv1.4.0.123"},
                                                         {"login", "ann@x.org"},
                                                         {"err0", Counted(a, "3")},
                                                         {"err1", c}};
    EXPECT_EQ(Fields(), expected);
    EXPECT_TRUE(Contains(
        lines, std::string("|||<no>|||<no>|||<no>|||") + kResult + (*answer ? "Accepted" : "OK")))
        << answer;
    EXPECT_EQ(lines.back()[0], '!') << "the result line is not uploaded again";
    EXPECT_FALSE(fs::exists(Copy()));
    // Both rounds expect the same fields, so leftovers of the first would let the second pass even
    // if nothing arrived.
    std::lock_guard lock(mutex);
    fields.clear();
  }
}

TEST_F(LogUploadTest, AFailingOrSilentServerKeepsTheCopyAndTheResultIsLogged) {
  struct Case {
    int status;
    bool hold;
    const char* logged;
  };
  const Case cases[] = {
      {500, false, "|||EHttpProtocolError|||HTTP/1.1 500 Internal Server Error|||"},
      {200, true, "|||EHttpReadTimeout|||Read timed out.|||"},
  };
  for (const auto& c : cases) {
    Answer(c.status, "");
    hold = c.hold;
    // Removes the copy the previous round left, so that the check below speaks for this round. A
    // missing file is no error here.
    fs::remove(Copy());
    const auto lines = Send({Entry("T.A", "TMyException", "boom")});
    EXPECT_TRUE(Contains(lines, std::string("|||TLogSendSessionThread.Execute(1)") + c.logged))
        << c.logged;
    EXPECT_TRUE(Contains(lines, kResult)) << c.logged;
    EXPECT_TRUE(fs::exists(Copy())) << c.logged;
    Log().Clear(false);
  }
}

TEST_F(LogUploadTest, AStoppingProgramDoesNotWaitForASilentServer) {
  ASSERT_TRUE(StartHeldUpload());
  // The flag is set before StopLog so that the upload, still waiting for its answer, can give up.
  desktop->stopProcess = true;
  StopLog();
  EXPECT_FALSE(heldAnswered) << "the stop waited for the server's answer";
  EXPECT_TRUE(fs::exists(Copy()));
  const auto lines = ReadLines(logFile);
  EXPECT_FALSE(Contains(lines, "TLogSendSessionThread.Execute(1)")) << "a stop is no failure";
  EXPECT_TRUE(Contains(lines, kResult));
}

// An upload reads the application state: the state goes only once the
// running upload ended (here it gives up on the stop), and none starts
// meanwhile.
TEST_F(LogUploadTest, TheStateGoesOnlyOnceTheRunningUploadEnded) {
  ASSERT_TRUE(StartHeldUpload());
  desktop->stopProcess = true;
  Log().WithoutUploads([&] {
    // The upload's last act, its result, was queued before the marker.
    const auto lines = LogUpToNow();
    EXPECT_TRUE(Contains(lines, kResult));
    // With the stop flag cleared, only the enclosing WithoutUploads is left to keep the next
    // SendSession from starting an upload.
    desktop->stopProcess = false;
    Log().SendSession();
    gDesktop.Free();
  });
  // The object was freed in the block above, so the fixture's pointer to it must not be used any
  // more.
  desktop = nullptr;
  // The one request is the held upload; the SendSession inside the block added none.
  EXPECT_EQ(Requests(), 1);
  EXPECT_TRUE(fs::exists(Copy()));
}

TEST_F(LogUploadTest, WithoutOptionsOrAccountNothingIsSent) {
  withSource = false;
  const auto lines = Send({Entry("T.A", "TMyException", "boom")});
  EXPECT_TRUE(Contains(
      lines,
      "|||TLogSendSessionThread.Execute|||<no>|||<no>|||FileName is empty or temp log file does "
      "not exist"));
  EXPECT_EQ(Requests(), 0);
}

TEST_F(LogUploadTest, MoreThanAHundredReportableEntriesStartAnUploadWithoutThePassword) {
  desktop->Params.password = "s3cr3t";
  Log().SetLogFileName(logFile);
  // SendSession is not called here: the 101 entries start the upload by themselves.
  for (int i = 0; i < 101; ++i) {
    Log().AddText("started with -login=ann@x.org -password=s3cr3t", "TMainController.Start");
  }
  const auto lines = WaitForText(kResult);
  EXPECT_TRUE(Contains(lines, "|||<no>|||<no>|||<no>|||Session log sending..."));
  const auto sent = Fields();
  // Version, login and a single err0: the equal entries were merged into one line with count 101.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent.at("err0").find("|||101|||TMainController.Start|||<no>|||<no>|||started with "
                                 "-login=ann@x.org -password=***"),
            std::string::npos);
  for (const auto& field : sent) EXPECT_EQ(field.second.find("s3cr3t"), std::string::npos);
  // raw has no locking accessor like Fields(), so the test takes the mutex itself. It holds the
  // request headers too, which the check of the fields does not cover.
  std::lock_guard lock(mutex);
  EXPECT_EQ(raw.find("s3cr3t"), std::string::npos);
  EXPECT_NE(raw.find("Connection: close"), std::string::npos);
  for (const auto& line : lines) EXPECT_EQ(line.find("s3cr3t"), std::string::npos);
}

}  // namespace
}  // namespace vexil
