#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vexil {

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

// The caller gave up on the request (see THttpClient::abort).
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

  // The value of a header (first match, name without case); empty when absent.
  std::string Header(const std::string& name) const;
};

struct THttpFormField {
  std::string name;
  std::string value;
};

// `text` with every byte but the unreserved characters (letters, digits,
// "-", ".", "_", "~") percent-encoded, as a URL or form value carries it.
std::string UrlEncode(const std::string& text);

// A small blocking HTTP(S) client over libcurl; certificates and host names
// are checked. One object serves one thread at a time.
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
  // Extra request headers, e.g. {"Connection", "close"}.
  std::vector<std::pair<std::string, std::string>> headers;
  // Asked about once a second while a request runs; true ends it with
  // EHttpAborted (a stopping program does not wait for a silent server).
  std::function<bool()> abort;

  THttpResponse Get(const std::string& url) const;
  THttpResponse Post(const std::string& url, const std::string& body,
                     const std::string& contentType) const;
  // A multipart/form-data POST of text fields, in order.
  THttpResponse PostMultipart(const std::string& url,
                              const std::vector<THttpFormField>& fields) const;
};

}  // namespace vexil
