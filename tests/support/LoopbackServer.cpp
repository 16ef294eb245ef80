#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace vexil::test {

LoopbackServer::LoopbackServer(const std::function<void(httplib::Server&)>& routes) {
  routes(server_);
  // The server's stop waits for the connections that clients keep open
  // while they are idle: it waits a second at most, not the default five.
  server_.set_keep_alive_timeout(1);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind the loopback server");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Connections queue on the bound socket until the server thread takes
  // them, so requests may start at once. A stop before the server runs would
  // be lost, so the destructor must not come before that.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_.notify_all();
  server_.stop();
  thread_.join();
}

void LoopbackServer::HoldUntilStopping(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  stopping_.wait_for(lock, bound, [this] { return stop_; });
}

namespace {

// A TCP socket bound to 127.0.0.1 and a free port.
int BoundSocket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a loopback socket");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

RefusingPort::RefusingPort() {
  fd_ = BoundSocket(port_);
}
RefusingPort::~RefusingPort() {
  close(fd_);
}

ClosingPort::ClosingPort() {
  fd_ = BoundSocket(port_);
  listen(fd_, 8);
  thread_ = std::thread([this] {
    for (;;) {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      // Reads the request first: closing with unread data would reset the
      // connection instead of closing it.
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      close(client);
    }
  });
}

ClosingPort::~ClosingPort() {
  shutdown(fd_, SHUT_RDWR);  // ends the accept
  thread_.join();
  close(fd_);
}

}  // namespace vexil::test
