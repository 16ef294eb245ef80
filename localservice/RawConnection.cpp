#include "localservice/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>

namespace vexil {

TRawConnection::TRawConnection(const httplib::Request& req) {
  const long limit = std::min(sysconf(_SC_OPEN_MAX), 65536L);
  for (int fd = 0; fd < limit; ++fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != req.remote_port) {
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
    if (req.remote_addr == text) {
      fd_ = fd;
      return;
    }
  }
}

bool TRawConnection::Send(const char* data, std::size_t size) {
  while (fd_ >= 0 && size > 0) {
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
