/*
 * Lets processes find and address a window through a Unix socket named after its class. On the
 * asking side, Request opens a connection, sends a header and text, and reads one 64-bit answer.
 * On the window's side, Listen binds the socket, Serve accepts on its own thread, and
 * StartConnection gives each client a detached thread that runs Answer. The wake pipe and the stop
 * source end these threads, and the destructor waits for them before it closes the descriptors
 * they share.
 */
#include "platform/WindowEndpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/Folders.h"
#include "platform/NamedMutex.h"
#include "platform/PlatformLog.h"

namespace vexil {
namespace {

// A request is a header (kind, tag, length of the text) and the text; the
// answer is the window's 64-bit result (for a caption: 1 when it is the
// endpoint's).
enum class Kind : std::uint8_t { CopyData = 1, Close = 2, Caption = 3 };

// Sent as raw memory, so both processes must agree on this layout. The reserved bytes fill the gap
// before `tag`, which makes 24 bytes with no hidden padding.
struct Header {
  std::uint8_t kind;
  std::uint8_t reserved[7];
  std::uint64_t tag;
  std::uint64_t length;
};

// Bounds every read and write on a connection, so a silent peer cannot hold a side.
constexpr timeval kIoTimeout{5, 0};
// The same five seconds in the unit poll takes; keep it equal to kIoTimeout.
constexpr int kIoTimeoutMs = 5000;
// Connections served at once; one more is closed unanswered.
constexpr int kMaxConnections = 16;

// Reads `size` bytes; false when the peer closes, stays silent for the I/O
// time-out, or `wake` (when given) becomes readable: the endpoint is going away.
bool ReadAll(int fd, void* buffer, std::size_t size, int wake = -1) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    // poll ignores a negative descriptor and leaves its revents 0, so the default `wake` of -1
    // needs no case of its own.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = poll(fds, 2, kIoTimeoutMs);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // The wake pipe is looked at before the data, so a closing endpoint drops a request even when
    // its bytes have arrived.
    if (ready <= 0 || fds[1].revents != 0) {
      return false;
    }
    const ssize_t got = read(fd, out, size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    // A stream may deliver in pieces: a 24-byte header can come as 10 bytes and then 14.
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Loops because send may take only part of the bytes. A size of 0 succeeds without sending, as for
// the empty text of a close request. The send time-out set by SetTimeouts turns a blocked send
// into a failure.
bool WriteAll(int fd, const void* buffer, std::size_t size) {
  const auto* in = static_cast<const char*>(buffer);
  while (size > 0) {
    // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE, which by default ends the
    // process.
    const ssize_t put = send(fd, in, size, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    in += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

void SetTimeouts(int fd) {
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kIoTimeout, sizeof kIoTimeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kIoTimeout, sizeof kIoTimeout);
}

std::optional<sockaddr_un> SocketAddress(const std::string& className,
                                         const std::string& runtimeFolder = {}) {
  const std::string folder = runtimeFolder.empty() ? RuntimeFolder() : runtimeFolder;
  if (folder.empty()) {
    return std::nullopt;
  }
  const std::string path = folder + "/" + RuntimeFileName(className, ".sock");
  sockaddr_un address{};
  // The terminating NUL needs a place too: with Linux's 108-byte sun_path, a path of 107 bytes is
  // the longest that fits.
  if (path.size() >= sizeof address.sun_path) {
    PlatformLog("WindowEndpoint", "Socket path too long: " + path);
    return std::nullopt;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Returns a descriptor the caller must close, or -1, also when a socket file exists but nobody
// listens on it.
int Connect(const sockaddr_un& address) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  SetTimeouts(fd);
  return fd;
}

int ConnectTo(const std::string& className, const std::string& runtimeFolder = {}) {
  const auto address = SocketAddress(className, runtimeFolder);
  return address ? Connect(*address) : -1;
}

std::optional<LResult> Request(const std::string& className, Kind kind, const CopyData& data,
                               const std::string& runtimeFolder = {}) {
  // Checked before connecting, against the same limit the receiver applies.
  if (data.data.size() > WindowEndpoint::kMaxMessage) {
    PlatformLog("WindowEndpoint.Send", "Message of " + std::to_string(data.data.size()) +
                                           " bytes is over the limit; not sent");
    return std::nullopt;
  }
  const int fd = ConnectTo(className, runtimeFolder);
  if (fd < 0) {
    return std::nullopt;
  }
  Header header{};
  header.kind = static_cast<std::uint8_t>(kind);
  header.tag = data.tag;
  header.length = data.data.size();
  std::int64_t answer = 0;
  // The first step that fails skips the rest; the socket is closed either way.
  const bool done = WriteAll(fd, &header, sizeof header) &&
                    WriteAll(fd, data.data.data(), data.data.size()) &&
                    ReadAll(fd, &answer, sizeof answer);
  close(fd);
  return done ? std::optional<LResult>(static_cast<LResult>(answer)) : std::nullopt;
}

// The peer's uid; nothing when the system does not say.
std::optional<uid_t> PeerUid(int client) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel records these credentials when the connection is made; they are not something the
  // peer sends.
  if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return std::nullopt;
  }
  return peer.uid;
}

}  // namespace

std::unique_ptr<WindowEndpoint> WindowEndpoint::Listen(const std::string& className,
                                                       WindowHandle window, std::string caption) {
  const auto address = SocketAddress(className);
  if (!address) {
    return nullptr;
  }
  // A connection that succeeds proves a live listener. Only after it fails is the socket file
  // removed, which must happen before bind, since bind refuses a path that exists.
  const int probe = Connect(*address);
  if (probe >= 0) {
    close(probe);
    PlatformLog("WindowEndpoint.Listen", "Another window listens as " + className);
    return nullptr;
  }
  // Nobody answers there: what is left is the socket of an ended process.
  unlink(address->sun_path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int wake[2] = {-1, -1};
  // The order matters: a connect is refused until listen, so the mode is already 0600 when the
  // first client can get in. The pipe comes last, so no failure in this chain leaves pipe ends to
  // close.
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      chmod(address->sun_path, 0600) != 0 || listen(fd, 16) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
    PlatformLog("WindowEndpoint.Listen",
                std::string("Cannot listen as ") + className + ": " + std::strerror(errno));
    if (fd >= 0) {
      close(fd);
    }
    return nullptr;
  }
  // The constructor is private, out of reach of make_unique.
  return std::unique_ptr<WindowEndpoint>(
      new WindowEndpoint(fd, wake[0], wake[1], address->sun_path, window, std::move(caption)));
}

// Takes ownership of the three descriptors. The thread starts running Serve at once, so `thread_`
// must stay the last member declared: the others are then initialised before it.
WindowEndpoint::WindowEndpoint(int listenFd, int wakeRead, int wakeWrite, std::string path,
                               WindowHandle window, std::string caption)
    : listenFd_(listenFd),
      wakeRead_(wakeRead),
      wakeWrite_(wakeWrite),
      path_(std::move(path)),
      window_(window),
      caption_(std::move(caption)),
      thread_([this] { Serve(); }) {}

// The stop request releases an Answer waiting in SendMessage. The byte in the pipe is never read,
// so it stays visible to Serve and to every ReadAll that watches the pipe. Serve is joined first,
// so that no new connection can start while the count falls to 0. Closing comes last, because a
// closed descriptor's number could be reused while a thread still polls it.
WindowEndpoint::~WindowEndpoint() {
  stop_.request_stop();
  const char stop = 1;
  (void)!write(wakeWrite_, &stop, 1);
  thread_.join();
  {
    std::unique_lock lock(connectionsMutex_);
    connectionsEnded_.wait(lock, [this] { return connections_ == 0; });
  }
  unlink(path_.c_str());
  close(listenFd_);
  close(wakeRead_);
  close(wakeWrite_);
}

void WindowEndpoint::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    // Waits without a time limit; a client or the wake pipe ends it.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (fds[1].revents != 0) {
      return;
    }
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // On true the new thread owns `client` and closes it; on false it is still this loop's to
    // close.
    if (client >= 0 && !StartConnection(client)) {
      close(client);
    }
  }
}

bool WindowEndpoint::StartConnection(int client) {
  std::lock_guard lock(connectionsMutex_);
  if (connections_ >= kMaxConnections) {
    PlatformLog("WindowEndpoint.Serve", "Too many connections at once; one was closed");
    return false;
  }
  // Counted here and not in the new thread, so the destructor cannot see 0 while a connection is
  // just starting.
  ++connections_;
  std::thread([this, client] {
    Answer(client);
    close(client);
    // Notified under the lock: the destructor cannot go on before this
    // thread has let go of the endpoint.
    std::lock_guard done(connectionsMutex_);
    --connections_;
    connectionsEnded_.notify_all();
  }).detach();
  return true;
}

void WindowEndpoint::Answer(int client) {
  const auto peer = PeerUid(client);
  // The elevated installer (root, which could end the process anyway) may
  // ask the window to close, and nothing else.
  const bool rootPeer = peer && *peer == 0 && getuid() != 0;
  // When this process itself runs as root, a root peer is simply the same user and `rootPeer`
  // stays false, so it may send any request.
  if (!peer || (*peer != getuid() && !rootPeer)) {
    PlatformLog("WindowEndpoint.Answer", "Refused a connection of another user");
    return;
  }
  SetTimeouts(client);
  Header header{};
  if (!ReadAll(client, &header, sizeof header, wakeRead_)) {
    return;  // a probe (FindWindowEndpoint) closes without asking anything
  }
  if (rootPeer && header.kind != static_cast<std::uint8_t>(Kind::Close)) {
    PlatformLog("WindowEndpoint.Answer", "Refused a request of another user");
    return;
  }
  // The length is the peer's claim, so it is checked before memory is reserved for it: 65536 bytes
  // pass, 65537 do not.
  if (header.length > kMaxMessage) {
    PlatformLog("WindowEndpoint.Answer", "Dropped a message of " + std::to_string(header.length) +
                                             " bytes (over the limit)");
    return;
  }
  // The string gets its full size first, because ReadAll writes straight into it.
  CopyData data{static_cast<std::uintptr_t>(header.tag), std::string(header.length, '\0')};
  if (!ReadAll(client, data.data.data(), data.data.size(), wakeRead_)) {
    return;
  }
  std::int64_t answer = 0;
  if (header.kind == static_cast<std::uint8_t>(Kind::CopyData)) {
    // Waits for the window's answer, or until the destructor requests the stop.
    answer = Bus().SendMessage(window_, WM_COPYDATA, 0, 0, std::move(data), stop_.get_token());
  } else if (header.kind == static_cast<std::uint8_t>(Kind::Caption)) {
    answer = data.data == caption_ ? 1 : 0;
  } else if (header.kind == static_cast<std::uint8_t>(Kind::Close)) {
    // Posted, not sent: 1 says the bus took the message, not that the window has closed.
    answer = Bus().PostMessage(window_, WM_CLOSE, 0, 0) ? 1 : 0;
  } else {
    // An unknown kind gets no answer; the asking side sees the connection close and reports
    // nothing.
    return;
  }
  WriteAll(client, &answer, sizeof answer);
}

bool FindWindowEndpoint(const std::string& className, const std::string& caption,
                        const std::string& runtimeFolder) {
  if (!caption.empty()) {
    const auto answer = Request(className, Kind::Caption, CopyData{0, caption}, runtimeFolder);
    return answer && *answer == 1;
  }
  // Without a caption the connection itself is the answer, and no request is sent.
  const int fd = ConnectTo(className, runtimeFolder);
  if (fd < 0) {
    return false;
  }
  close(fd);
  return true;
}

// An empty result means no answer came, which differs from a window that answered 0.
std::optional<LResult> SendCopyData(const std::string& className, const CopyData& data) {
  return Request(className, Kind::CopyData, data);
}

bool SendCloseRequest(const std::string& className, const std::string& runtimeFolder) {
  const auto answer = Request(className, Kind::Close, CopyData{}, runtimeFolder);
  return answer && *answer != 0;
}

}  // namespace vexil
