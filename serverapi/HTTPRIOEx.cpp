#include "serverapi/HTTPRIOEx.h"

#include <utility>

#include "foundation/Globals.h"

namespace vexil {
namespace {

constexpr int kReadTimeoutMs = 30000;
constexpr int kSlowTimeoutMs = 300000;
constexpr int kConnectTimeoutMs = 60000;
// Far above the largest real reply (a listing of a very large folder), low
// enough that a hostile compressed reply cannot take the memory: all that a
// reply takes stays below it, the body and what inflating and receiving it
// hold beside (kDecodeShare).
constexpr std::size_t kMaxReplyBytes = 64u << 20;
constexpr std::size_t kDecodeShare = 4u << 20;

// "server:port" as the HTTP layer takes it; no proxy for an empty text.
THttpProxy ProxyOf(const TSoapNodeSettings& settings) {
  THttpProxy proxy;
  if (settings.Proxy.empty()) return proxy;
  proxy.use = true;
  proxy.server = settings.Proxy;
  if (const auto colon = settings.Proxy.rfind(':'); colon != std::string::npos) {
    proxy.server = settings.Proxy.substr(0, colon);
    try {
      proxy.port = std::stoi(settings.Proxy.substr(colon + 1));
    } catch (const std::exception&) {
      proxy.server = settings.Proxy;  // not a port: the whole text is the host
    }
  }
  proxy.authenticate = !settings.UserName.empty();
  proxy.user = settings.UserName;
  proxy.password = settings.Password;
  return proxy;
}

// "HTTP/1.1 500 Internal Server Error" -> "Internal Server Error".
std::string ReasonOf(const std::string& statusLine) {
  const auto first = statusLine.find(' ');
  if (first == std::string::npos) return {};
  const auto second = statusLine.find(' ', first + 1);
  return second == std::string::npos ? std::string() : statusLine.substr(second + 1);
}

}  // namespace

std::recursive_mutex& SoapConvertLock() {
  static std::recursive_mutex lock;
  return lock;
}

THTTPRIOEx::THTTPRIOEx() : converter_(ServiceSettings()), beforePost_(BeforeSoapPost) {}

TSoapNodeSettings THTTPRIOEx::Settings() const {
  std::lock_guard guard(mutex_);
  return settings_;
}

void THTTPRIOEx::SetSettings(const TSoapNodeSettings& settings) {
  std::lock_guard guard(mutex_);
  settings_ = settings;
}

void THTTPRIOEx::SetURL(const std::string& url) {
  std::lock_guard guard(mutex_);
  settings_.URL = url;
}

void THTTPRIOEx::SetProxy(const std::string& proxy, const std::string& user,
                          const std::string& password) {
  std::lock_guard guard(mutex_);
  settings_.Proxy = proxy;
  settings_.UserName = user;
  settings_.Password = password;
}

TBeforePostEvent THTTPRIOEx::OnBeforePost() const {
  std::lock_guard guard(mutex_);
  return beforePost_;
}

void THTTPRIOEx::SetOnBeforePost(TBeforePostEvent event) {
  std::lock_guard guard(mutex_);
  beforePost_ = std::move(event);
}

TSoapHttpReply THTTPRIOEx::Post(const std::string& request) {
  const TSoapNodeSettings settings = Settings();
  if (settings.URL.empty()) throw TSoapTransportError("No URL given to post the SOAP request to");
  THttpClient client;
  client.proxy = ProxyOf(settings);
  client.maxBodyBytes = kMaxReplyBytes - kDecodeShare;
  for (const auto& [name, value] : kSoapRequestHeaders) {
    if (std::string_view(name) != "Content-Type") client.headers.emplace_back(name, value);
  }
  // A stopping application does not wait for the reply.
  client.abort = [] { return CheckExit(false); };
  if (const TBeforePostEvent event = OnBeforePost()) event(*this, client);
  THttpResponse response;
  try {
    response = client.Post(settings.URL, request, kSoapRequestHeaders[0].second);
  } catch (const EHttpAborted&) {
    CheckExit(true);
    throw;
  } catch (const EHttpReplyTooLarge&) {
    throw TSoapTransportError(EHttpReplyTooLarge(kMaxReplyBytes).what());
  }
  TSoapHttpReply reply{response.status, ReasonOf(response.statusLine),
                       response.Header("Content-Type"), response.body};
  if (reply.status >= 200 && reply.status <= 299 && reply.body.empty()) {
    throw TSoapTransportError("Invalid HTTP Response: Length is 0");
  }
  return reply;
}

void BeforeSoapPost(THTTPRIOEx& node, THttpClient& client) {
  client.http11Only = true;
  client.errorStatusAsReply = true;
  client.headers.emplace_back("Connection", "keep-alive");
  client.timeouts.readMs = node.SlowPosts() ? kSlowTimeoutMs : kReadTimeoutMs;
  client.timeouts.connectMs = kConnectTimeoutMs;
  client.acceptGzip = true;
}

}  // namespace vexil
