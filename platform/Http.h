#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vexil {

class TBandwidthLimiter;

// Failures of an HTTP request. Their texts have the forms the callers match
// on: "HTTP/1.1 404 Not Found", "Connection Closed Gracefully.",
// "Read timed out.", "Connect timed out.", "Socket Error # 111 Connection refused".
class EHttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The server answered with an error status (or a redirect not followed).
class EHttpProtocolError : public EHttpError {
 public:
  EHttpProtocolError(int code, const std::string& statusLine, std::string body)
      : EHttpError(statusLine), code_(code), body_(std::move(body)) {}
  int Code() const noexcept { return code_; }
  const std::string& Body() const noexcept { return body_; }

 private:
  int code_;
  std::string body_;
};
// The peer closed the connection before a reply.
class EHttpConnectionClosed : public EHttpError {
 public:
  EHttpConnectionClosed() : EHttpError("Connection Closed Gracefully.") {}
};
class EHttpReadTimeout : public EHttpError {
 public:
  EHttpReadTimeout() : EHttpError("Read timed out.") {}
};
class EHttpConnectTimeout : public EHttpError {
 public:
  EHttpConnectTimeout() : EHttpError("Connect timed out.") {}
};
// Connection refused, host not found, reset, TLS failure and the like.
class EHttpSocketError : public EHttpError {
 public:
  EHttpSocketError(int code, const std::string& text)
      : EHttpError("Socket Error # " + std::to_string(code) + " " + text), code_(code) {}
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

// The decoded reply body passed the client's bound (see THttpClient::maxBodyBytes).
class EHttpReplyTooLarge : public EHttpError {
 public:
  explicit EHttpReplyTooLarge(std::size_t bound)
      : EHttpError("Reply too large: more than " + std::to_string(bound) + " bytes.") {}
};

// The caller gave up on the request (see THttpClient::abort), or cut it from
// its progress callback (THttpClient::onWork).
class EHttpAborted : public EHttpError {
 public:
  EHttpAborted() : EHttpError("Request aborted.") {}
};

struct THttpProxy {
  bool use = false;
  std::string server;
  int port = 8080;
  bool authenticate = false;  // basic authentication with user and password
  std::string user;
  std::string password;
};

struct THttpTimeouts {
  int connectMs = 60000;
  // Longest silence while waiting for or reading the reply.
  int readMs = 30000;
};

struct THttpResponse {
  int status = 0;
  std::string statusLine;  // "HTTP/1.1 200 OK"
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // The length the reply states for its body ("Content-Length"); -1 when it
  // states none.
  std::int64_t contentLength = -1;

  // The value of a header (first match, name without case); empty when absent.
  std::string Header(const std::string& name) const;
};

struct THttpFormField {
  std::string name;
  std::string value;
};

// Which way the bytes of a body move.
enum class THttpWork { Receiving, Sending };

// Takes the body of a GET block by block as it arrives; an exception it
// throws ends the transfer and leaves the request with that exception.
using THttpSink = std::function<void(const char* data, std::size_t size)>;

// The body of a POST: `size` bytes that `read` gives block by block, at most
// `max` bytes into `buffer` per call. A source that gives 0 bytes before
// `size` is reached (or throws) ends the request with an error.
struct THttpSource {
  std::int64_t size = 0;
  std::function<std::size_t(char* buffer, std::size_t max)> read;
};

// `text` with every byte but the unreserved characters (letters, digits,
// "-", ".", "_", "~") percent-encoded, as a URL or form value carries it.
std::string UrlEncode(const std::string& text);

// A small blocking HTTP(S) client over libcurl; certificates and host names
// are checked. One object serves one thread at a time. The connection of a
// request that asks for it ("Connection: keep-alive" among the headers) is
// kept, when the server keeps it, for the next request of any client and
// thread (see Http.cpp); every other request's connection is closed when it
// ends.
class THttpClient {
 public:
  THttpProxy proxy;
  THttpTimeouts timeouts;
  bool followRedirects = true;
  // When set, an error status is returned as a reply instead of raised.
  bool errorStatusAsReply = false;
  // HTTP/1.1 for the whole exchange, never another version.
  bool http11Only = false;
  // Sends "Accept-Encoding: gzip" and inflates a gzip reply.
  bool acceptGzip = false;
  // The most bytes a reply body may have once inflated; more ends the
  // request with EHttpReplyTooLarge (a small compressed reply cannot grow
  // into all of memory). Each kind of call sets its own bound; a body given
  // to a sink is not held in memory and not bounded.
  std::size_t maxBodyBytes = 16u << 20;
  // Extra request headers, e.g. {"Connection", "close"}.
  std::vector<std::pair<std::string, std::string>> headers;
  // Asked about once a second while a request runs; true ends it with
  // EHttpAborted (a stopping program does not wait for a silent server).
  std::function<bool()> abort;
  // Called once before the first block of a reply's body reaches the sink of
  // a GET, with the reply's status and the length it states (-1: none), so
  // that the sink can tell how much it is to take.
  std::function<void(int status, std::int64_t contentLength)> onBodyStart;
  // Called after each block of the body with the bytes of the body moved so
  // far in that direction; false cuts the transfer at once (EHttpAborted).
  std::function<bool(THttpWork work, std::int64_t count)> onWork;
  // Largest block received and sent at a time; 0 keeps libcurl's sizes.
  int receiveBufferSize = 0;
  int sendBufferSize = 0;
  // Waits after each block of the body (not owned; may be shared between
  // clients and re-rated while they run). None: no limit.
  TBandwidthLimiter* limiter = nullptr;

  THttpResponse Get(const std::string& url) const;
  // Headers only; the reply carries no body.
  THttpResponse Head(const std::string& url) const;
  // The body goes to `sink` block by block and is not kept in the reply. The
  // body of an error status (one that raises) is kept for the exception
  // instead.
  THttpResponse Get(const std::string& url, const THttpSink& sink) const;
  // The body comes from `source`; with an empty `contentType` the request
  // carries no content type at all.
  THttpResponse Post(const std::string& url, const THttpSource& source,
                     const std::string& contentType) const;
  THttpResponse Post(const std::string& url, const std::string& body,
                     const std::string& contentType) const;
  // A multipart/form-data POST of text fields, in order.
  THttpResponse PostMultipart(const std::string& url,
                              const std::vector<THttpFormField>& fields) const;
};

}  // namespace vexil
