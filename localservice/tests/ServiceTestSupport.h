#pragma once

#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Http.h"
#include "serverapi/SoapCodec.h"
#include "tests/support/LocalServiceLauncher.h"

namespace vexil::test {

// The client's side of the SOAP interface, as far as the service's tests
// need it: the client's codec over a plain HTTP post.
class SoapClient {
 public:
  SoapClient(int port, std::string identity, std::string credentials)
      : port_(port), identity_(std::move(identity)), credentials_(std::move(credentials)) {}

  // An operation whose first two arguments are the identification.
  template <class R, class... A>
  R Call(std::string_view operation, const A&... args) {
    return Post<R>(operation, codec_.Request(operation, identity_, credentials_, args...));
  }
  // An operation without identification.
  template <class R, class... A>
  R Open(std::string_view operation, const A&... args) {
    return Post<R>(operation, codec_.Request(operation, args...));
  }

  TSoapHttpReply PostBody(const std::string& body) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10, 0);
    httplib::Headers headers;
    for (const auto& [name, value] : kSoapRequestHeaders) headers.emplace(name, value);
    const auto reply = client.Post("/jax3/DesktopApp", headers, body, "text/xml; charset=utf-8");
    if (!reply) throw TSoapTransportError(httplib::to_string(reply.error()));
    return {reply->status, reply->reason, reply->get_header_value("Content-Type"), reply->body};
  }

 private:
  template <class R>
  R Post(std::string_view operation, const std::string& body) {
    return codec_.Result<R>(operation, PostBody(body));
  }

  int port_;
  std::string identity_;
  std::string credentials_;
  TSoapCodec codec_;
};

// The client's tag that stands before the password hash.
inline constexpr const char* kClientTag = "VexilDesktop4.0.12!!:";
// This computer's identity in the identification texts and the history.
inline constexpr const char* kComputer = "DESK-7||0cc175b9c0f1b6a831c399e269772661";
// "secret" in the "md5:" form made with the build's password salt.
inline constexpr const char* kSecretMd5 = "md5:83e3f3780908c1bc38950020d86f9b75";

// A suite with one service; every test gets an account of its own, signed
// in from kComputer.
class SignedInSuite : public LocalServiceSuite {
 protected:
  void SetUp() override {
    LocalServiceSuite::SetUp();
    login = "user" + std::to_string(++count_) + "@example.com";
    account = Service().CreateAccount(login, "secret");
  }

  SoapClient Client() const { return ClientOf(login); }
  static SoapClient ClientOf(const std::string& who) {
    return SoapClient(Service().Port(), who + "||" + kComputer,
                      std::string(kClientTag) + kSecretMd5);
  }
  // A second account of the same password.
  static std::string OtherAccount(LocalServiceLauncher::TAccount* created = nullptr) {
    const std::string other = "other" + std::to_string(++count_) + "@example.com";
    const auto made = Service().CreateAccount(other, "secret");
    if (created) *created = made;
    return other;
  }

  std::string login;
  LocalServiceLauncher::TAccount account;

 private:
  static inline int count_ = 0;
};

// Posts `bytes` as the segment at `start` of the upload of `fileId`, as the
// client does: the raw body, block by block; the reply's text.
inline std::string PostSegment(const std::string& uploadUrl, std::int64_t fileId,
                               std::int64_t start, const std::string& bytes) {
  std::size_t at = 0;
  const THttpSource source{static_cast<std::int64_t>(bytes.size()), [&](char* to, std::size_t max) {
                             const std::size_t n = std::min(max, bytes.size() - at);
                             std::copy_n(bytes.data() + at, n, to);
                             at += n;
                             return n;
                           }};
  return THttpClient()
      .Post(uploadUrl + "&resumableFileId=" + std::to_string(fileId) +
                "&resumableFirstByte=" + std::to_string(start),
            source, "")
      .body;
}

// The fault text of a call that must fail with a SOAP fault.
template <class F>
std::string FaultOf(F&& call) {
  try {
    call();
  } catch (const TSoapFault& fault) {
    return fault.what();
  }
  return "<no fault>";
}

}  // namespace vexil::test
