/*
 * Finds connected sockets by trying descriptor numbers and comparing IPv4 addresses. The
 * constructor keeps the descriptor whose peer is the request's. Send and Close work on it until it
 * is let go, while EndReadingAll goes over the same sockets by local port and keeps none.
 */
#include "localservice/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>

namespace vexil {
namespace {

// Calls `take(fd, local, peer)` for each connected IPv4 socket of the
// process until it answers true.
template <class F>
void FindConnection(F take) {
  const long limit = std::min(sysconf(_SC_OPEN_MAX), 65536L);
  for (int fd = 0; fd < limit; ++fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    // Fails for a number that is no connected socket, which passes over plain files and listening
    // sockets.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET) {
      continue;
    }
    sockaddr_in local{};
    length = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
    if (take(fd, local, peer)) return;
  }
}

}  // namespace

TRawConnection::TRawConnection(const httplib::Request& req) {
  FindConnection([&](int fd, const sockaddr_in&, const sockaddr_in& peer) {
    if (ntohs(peer.sin_port) != req.remote_port) return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
    if (req.remote_addr != text) return false;
    fd_ = fd;
    return true;
  });
}

void TRawConnection::EndReadingAll(int localPort) {
  // Answering false keeps the search going, so that it reaches each matching connection.
  FindConnection([&](int fd, const sockaddr_in& local, const sockaddr_in&) {
    if (ntohs(local.sin_port) == localPort) shutdown(fd, SHUT_RD);
    return false;
  });
}

bool TRawConnection::Send(const char* data, std::size_t size) {
  while (fd_ >= 0 && size > 0) {
    // May take only part of the data, hence the loop; MSG_NOSIGNAL makes a closed peer an error
    // return instead of a SIGPIPE.
    const ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return fd_ >= 0;
}

void TRawConnection::Close() {
  // The server still owns the descriptor and closes it itself.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  fd_ = -1;
}

}  // namespace vexil
