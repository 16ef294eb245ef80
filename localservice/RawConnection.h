#pragma once

#include <cstddef>
#include <string>

namespace httplib {
struct Request;
}  // namespace httplib

namespace vexil {

// The socket of the connection a request came on, for replies the HTTP
// server would not write: status texts of their own, a body without a stated
// length, a body cut or stalled. Whatever the server writes after Close goes
// nowhere. Used on the thread that serves the request.
class TRawConnection {
 public:
  // Finds the socket by the request's peer address (none when it is gone).
  explicit TRawConnection(const httplib::Request& req);
  ~TRawConnection() { Close(); }
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;

  // False when the peer is gone.
  bool Send(const char* data, std::size_t size);
  bool Send(const std::string& text) { return Send(text.data(), text.size()); }
  // Ends the connection in both directions (without a reply when nothing was
  // sent).
  void Close();
  // Stops using the connection and leaves it open: the server goes on with
  // its reply.
  void Leave() { fd_ = -1; }

  // Ends the reading side of every connection accepted on `localPort`: one
  // that waits for its next request ends, a reply being written still goes
  // out. Any thread.
  static void EndReadingAll(int localPort);

 private:
  int fd_ = -1;
};

}  // namespace vexil
