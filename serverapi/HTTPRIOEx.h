#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Http.h"
#include "serverapi/SoapCodec.h"

namespace vexil {

// Taken around every building and reading of a SOAP message in the process;
// the HTTP exchange itself runs outside it, so several calls can be on the
// wire at once.
std::recursive_mutex& SoapConvertLock();

// Where and how a node posts: the address, the proxy ("server:port", empty
// for none) and the proxy's credentials.
struct TSoapNodeSettings {
  std::string URL;
  std::string WSDLLocation;
  std::string Service;
  std::string Port;
  std::string Proxy;
  std::string UserName;
  std::string Password;
};

class THTTPRIOEx;
// Called with the HTTP client of each post once the node has set its
// address, content type, proxy and credentials on it.
using TBeforePostEvent = std::function<void(THTTPRIOEx& node, THttpClient& client)>;

// The client side of the SOAP interface `DesktopAppJax2` bound to one
// address: each call is encoded, posted with a fresh HTTP client and its
// reply decoded. A SOAP fault raises TSoapFault; an error status without a
// fault raises TSoapHttpError; an empty, HTML or plain-text reply, and one
// that inflates past the reply bound, raise TSoapTransportError; failures of the exchange raise the
// HTTP layer's EHttpError family unchanged.
class THTTPRIOEx {
 public:
  THTTPRIOEx();
  THTTPRIOEx(const THTTPRIOEx&) = delete;
  THTTPRIOEx& operator=(const THTTPRIOEx&) = delete;

  TSoapNodeSettings Settings() const;
  void SetSettings(const TSoapNodeSettings& settings);
  void SetURL(const std::string& url);
  // Sets proxy, user name and password together.
  void SetProxy(const std::string& proxy, const std::string& user, const std::string& password);

  TBeforePostEvent OnBeforePost() const;
  void SetOnBeforePost(TBeforePostEvent event);

  // While at least one holder asks for it, posts use the long time-outs of
  // a batch upload start.
  void BeginSlowPosts() { slowPosts_.fetch_add(1); }
  void EndSlowPosts() { slowPosts_.fetch_sub(1); }
  bool SlowPosts() const { return slowPosts_.load() > 0; }

  // Calls `operation` with `args` (typed as in the operation table) and
  // returns its result as R.
  template <class R, class... A>
  R Call(std::string_view operation, const A&... args);
  // As Call, the result as the wire value read from the reply (nil when the
  // reply has none), for callers that must tell missing members from empty.
  template <class... A>
  TSoapValue CallValue(std::string_view operation, const A&... args);

 private:
  // Encodes and posts one request; the reply as received.
  template <class... A>
  TSoapHttpReply Exchange(std::string_view operation, const A&... args);
  TSoapHttpReply Post(const std::string& request);

  TSoapCodec converter_;
  mutable std::mutex mutex_;
  TSoapNodeSettings settings_;
  TBeforePostEvent beforePost_;
  std::atomic<int> slowPosts_{0};
};

// The before-post event of every node: HTTP/1.1 throughout, error statuses
// read as replies (a fault comes with one), keep-alive, the read and connect
// time-outs, and gzip replies accepted and inflated.
void BeforeSoapPost(THTTPRIOEx& node, THttpClient& client);

template <class... A>
TSoapHttpReply THTTPRIOEx::Exchange(std::string_view operation, const A&... args) {
  std::string request;
  {
    std::lock_guard convert(SoapConvertLock());
    request = converter_.Request(operation, args...);
  }
  return Post(request);
}

template <class R, class... A>
R THTTPRIOEx::Call(std::string_view operation, const A&... args) {
  const TSoapHttpReply reply = Exchange(operation, args...);
  std::lock_guard convert(SoapConvertLock());
  return converter_.template Result<R>(operation, reply);
}

template <class... A>
TSoapValue THTTPRIOEx::CallValue(std::string_view operation, const A&... args) {
  const TSoapHttpReply reply = Exchange(operation, args...);
  std::lock_guard convert(SoapConvertLock());
  return converter_.DecodeReply(SoapOperation(operation), reply);
}

}  // namespace vexil
