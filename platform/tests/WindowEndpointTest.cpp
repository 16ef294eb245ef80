/*
 * Opens a named window endpoint on a Unix socket and talks to it through the sender functions and
 * with raw bytes. A text travels over the socket to the window's message loop, and the window's
 * result comes back as the sender's answer. The fixture runs that loop on its own thread, so the
 * test thread can block in a send; both threads share the received messages under one mutex. The
 * last case has no such thread and destroys the endpoint while a send is still pending.
 */
#include "platform/WindowEndpoint.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <thread>

#include "platform/Folders.h"
#include "tests/support/PlatformLogCapture.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

// A window whose loop runs on its own thread, reachable as "TVexilMain".
class EndpointTest : public test::SandboxTest {
 protected:
  EndpointTest() {
    // Runs on the loop's thread, hence the lock around the shared list.
    window = Bus().CreateWindow(loop, [this](Message& m) -> LResult {
      std::lock_guard lock(mutex);
      received.push_back(m);
      arrived.notify_all();
      if (m.msg == WM_COPYDATA) {
        // The answer is the length of the text, so a sender can tell that its own text arrived:
        // "-open=a" gives 7.
        return static_cast<LResult>(std::any_cast<CopyData>(m.payload).data.size());
      }
      return 0;
    });
    runner = std::thread([this] { loop.Run(); });
    endpoint = WindowEndpoint::Listen("TVexilMain", window);
  }
  ~EndpointTest() override {
    // The endpoint goes first, so that no request is handed to a loop that is stopping. Quit has
    // to come before join, which would otherwise wait for a loop nobody ends, and the window goes
    // once no thread runs its handler.
    endpoint.reset();
    loop.Quit();
    runner.join();
    Bus().DestroyWindow(window);
  }

  std::vector<Message> Received() {
    // Returns a copy, so the caller can read it while the loop's thread goes on appending.
    std::lock_guard lock(mutex);
    return received;
  }

  std::vector<Message> WaitForMessages(std::size_t count) {
    std::unique_lock lock(mutex);
    // After ten seconds this gives up and returns what there is, so callers check the size.
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return received.size() >= count; });
    return received;
  }

  // Sends a raw request the way a foreign client would; the answer, if any.
  static std::optional<std::int64_t> RawRequest(const std::string& path, std::uint8_t kind,
                                                std::uint64_t length, const std::string& body) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed struct then supplies the
    // terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return std::nullopt;
    }
    // The kind is byte 0 and the length takes bytes 16 to 23, with zeros between. The length is
    // whatever the caller claims and need not match the body.
    unsigned char header[24] = {kind};
    std::memcpy(header + 16, &length, sizeof length);
    std::int64_t answer = 0;
    // MSG_NOSIGNAL: an endpoint that refuses may close before the request is written.
    const bool done =
        send(fd, header, sizeof header, MSG_NOSIGNAL) == sizeof header &&
        send(fd, body.data(), body.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(body.size()) &&
        read(fd, &answer, sizeof answer) == sizeof answer;
    close(fd);
    // A peer that closes without answering makes read return 0, which gives no value here.
    return done ? std::optional(answer) : std::nullopt;
  }

  static bool WaitForLogLine(const test::PlatformLogCapture& log, const std::string& part) {
    // 500 tries 10 ms apart, about five seconds, because the line may be logged after the client
    // has seen its connection close.
    for (int i = 0; i < 500; ++i) {
      for (const auto& line : log.Lines()) {
        if (line.find(part) != std::string::npos) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string SocketPath() const { return RuntimeFolder() + "/TVexilMain.sock"; }

  MessageLoop loop;
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Message> received;
  WindowHandle window = 0;
  std::thread runner;
  std::unique_ptr<WindowEndpoint> endpoint;
};

TEST_F(EndpointTest, CopyDataReachesTheWindowAndItsAnswerComesBack) {
  ASSERT_TRUE(endpoint);
  EXPECT_TRUE(FindWindowEndpoint("TVexilMain"));
  EXPECT_FALSE(FindWindowEndpoint("TOtherWindow"));

  const auto answer = SendCopyData("TVexilMain", CopyData{7, "-open=/home/a b/c;|&"});
  ASSERT_TRUE(answer);
  // The 20 bytes of the text, with its spaces, semicolon, pipe and ampersand unchanged.
  EXPECT_EQ(*answer, 20);
  // No wait is needed: the handler stored the message before it returned the answer.
  const auto messages = Received();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msg, WM_COPYDATA);
  const auto data = std::any_cast<CopyData>(messages[0].payload);
  EXPECT_EQ(data.tag, 7u);
  EXPECT_EQ(data.data, "-open=/home/a b/c;|&");
}

// FindWindow by class and caption: the caption compares exactly, and asking
// for it does not reach the window.
TEST_F(EndpointTest, ACaptionIsFoundOnlyWhenItIsExactlyTheEndpointsCaption) {
  EXPECT_FALSE(FindWindowEndpoint("TVexilMain", "Vexil")) << "an endpoint without caption";
  // The old endpoint must be gone before Listen runs, because a name can be held only once.
  endpoint.reset();
  endpoint = WindowEndpoint::Listen("TVexilMain", window, "Vexil");
  ASSERT_TRUE(endpoint);
  EXPECT_TRUE(FindWindowEndpoint("TVexilMain", "Vexil"));
  EXPECT_TRUE(FindWindowEndpoint("TVexilMain"));
  // These differ in case, by a trailing space and by a missing last letter.
  for (const char* other : {"vexil", "Vexil ", "Vexi"}) {
    EXPECT_FALSE(FindWindowEndpoint("TVexilMain", other)) << other;
  }
  EXPECT_FALSE(FindWindowEndpoint("TOtherWindow", "Vexil"));
  EXPECT_TRUE(Received().empty());
}

TEST_F(EndpointTest, CloseRequestPostsWmClose) {
  ASSERT_TRUE(SendCloseRequest("TVexilMain"));
  // Unlike a text, a close request brings back no answer from the handler, so the message may
  // arrive after the call has returned.
  const auto messages = WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msg, WM_CLOSE);
}

TEST_F(EndpointTest, SocketIsPrivateAndTheNameTakenOnce) {
  ASSERT_TRUE(endpoint);
  struct stat info {};
  ASSERT_EQ(stat(SocketPath().c_str(), &info), 0);
  // Read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  test::PlatformLogCapture log;
  EXPECT_FALSE(WindowEndpoint::Listen("TVexilMain", window));
  endpoint.reset();
  // Destroying the endpoint also removes its socket file.
  EXPECT_FALSE(fs::exists(SocketPath()));
}

TEST_F(EndpointTest, SocketLeftByAnEndedProcessIsReplaced) {
  endpoint.reset();
  // A bound socket nobody listens on, as a crashed process leaves it.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing does not remove the file, so the path exists but connecting to it is refused.
  close(fd);
  EXPECT_FALSE(FindWindowEndpoint("TVexilMain"));
  endpoint = WindowEndpoint::Listen("TVexilMain", window);
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(SendCopyData("TVexilMain", CopyData{0, "x"}), 1);
}

TEST_F(EndpointTest, SilentPeersDelayNoOtherSender) {
  ASSERT_TRUE(endpoint);
  // Two connections of the same user that never send a byte; served one at
  // a time, they would hold the endpoint past the sender's own time-out.
  std::vector<int> silent;
  for (int i = 0; i < 2; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    silent.push_back(fd);
  }
  // 7 is the window's own answer, received while both silent connections are still open.
  EXPECT_EQ(SendCopyData("TVexilMain", CopyData{0, "-open=a"}), 7);
  for (const int fd : silent) close(fd);
}

TEST_F(EndpointTest, MessageOverTheCapIsDroppedWithOneLogLine) {
  test::PlatformLogCapture log;
  const std::string big(WindowEndpoint::kMaxMessage + 1, 'x');
  EXPECT_FALSE(SendCopyData("TVexilMain", CopyData{0, big}));
  EXPECT_EQ(log.Lines().size(), 1u);

  // Skips the sender's own check. The header claims one byte over the limit but only two bytes
  // follow, so the endpoint has to refuse by the length and not wait for the rest.
  EXPECT_FALSE(RawRequest(SocketPath(), 1, WindowEndpoint::kMaxMessage + 1, "xx"));
  ASSERT_TRUE(WaitForLogLine(log, "over the limit"));
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_TRUE(Received().empty());
  // The endpoint still serves after refusing.
  EXPECT_EQ(SendCopyData("TVexilMain", CopyData{0, "ok"}), 2);
}

TEST_F(EndpointTest, PeerOfAnotherUserIsRefused) {
  if (getuid() != 0) {
    GTEST_SKIP() << "a peer of another uid needs root";
  }
  ASSERT_TRUE(endpoint);
  const std::string path = SocketPath();
  // Let the other user reach the socket at all; only the uid check stands.
  for (fs::path dir = RuntimeFolder(); dir != sandbox.Root().parent_path();
       dir = dir.parent_path()) {
    // Execute permission lets others pass through a folder. The loop climbs from the runtime
    // folder up to and including the sandbox root, since a single closed folder would block the
    // path.
    fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(path, fs::perms::all);
  test::PlatformLogCapture log;
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. Status 2
    // keeps a failed switch from passing as a refusal.
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      _exit(2);
    }
    // _exit skips the destructors and exit handlers the child inherited from the test process.
    // Status 0 means that no answer came.
    _exit(RawRequest(path, 1, 5, "hello") ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(WaitForLogLine(log, "another user"));
  EXPECT_TRUE(Received().empty());
}

using EndpointShutdownTest = test::SandboxTest;

TEST_F(EndpointShutdownTest, WindowThreadDestroysTheEndpointWhileASendWaitsForIt) {
  MessageLoop loop;  // driven by this thread, which is busy destroying the endpoint
  std::promise<void> queued;
  loop.SetWakeHook([&] { queued.set_value(); });
  const WindowHandle window = Bus().CreateWindow(loop, [](Message&) -> LResult { return 7; });
  auto endpoint = WindowEndpoint::Listen("TVexilBusy", window);
  ASSERT_TRUE(endpoint);
  std::optional<LResult> answer;
  std::thread other([&] { answer = SendCopyData("TVexilBusy", CopyData{1, "args"}); });
  // Waits until the text is in this loop's queue, so that the send is pending when the endpoint is
  // destroyed.
  queued.get_future().wait();
  endpoint.reset();  // returns although the window never handled the text
  other.join();
  // 0 and not the handler's 7: the pending sender gets an answer although the window never saw the
  // text. The join above must come first, as the other thread writes this variable.
  EXPECT_EQ(answer, 0);
  loop.Quit();
  Bus().DestroyWindow(window);
}

}  // namespace
}  // namespace vexil
