#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "serverapi/DesktopAppJax2.h"
#include "serverapi/ServiceSettings.h"
#include "serverapi/SoapErrors.h"

namespace vexil {

// What the HTTP exchange of one SOAP post gave back.
struct TSoapHttpReply {
  int status = 200;
  std::string reason;  // reason phrase; empty gives the standard one
  std::string contentType;
  std::string body;
};

// The HTTP headers of every SOAP request: UTF-8 XML and an empty SOAPAction.
inline constexpr std::pair<const char*, const char*> kSoapRequestHeaders[] = {
    {"Content-Type", "text/xml; charset=utf-8"},
    {"SOAPAction", "\"\""},
};

// True when XML 1.0 can carry `text`: valid UTF-8 of XML characters only.
bool IsXmlText(std::string_view text);

// A request as the service receives it.
struct TSoapRequest {
  const TSoapOperation* operation = nullptr;
  std::vector<TSoapValue> args;  // nil where an argument was missing

  // Argument `index` as T; a T that is not the argument's type is a fault of
  // the caller (std::invalid_argument).
  template <class T>
  T Arg(std::size_t index) const;
};

// The SOAP 1.1 RPC/encoded messages of `DesktopAppJax2`, both sides:
// requests and replies of the client, and the same read the other way round
// for the stand-in service. Every form comes from the operation table and
// the wire descriptors; the namespaces come from the settings.
class TSoapCodec {
 public:
  explicit TSoapCodec(TServiceSettings settings = ServiceSettings());

  const TServiceSettings& Settings() const { return settings_; }

  // Client: the request of `operation` with one value per argument.
  std::string EncodeRequest(const TSoapOperation& operation,
                            std::span<const TSoapValue> args) const;
  // Client: the "return" value of a reply body (nil when the operation has
  // no result, or the service sent none). Throws TSoapFault for a fault and
  // TSoapParseError for anything that cannot be read.
  TSoapValue DecodeReply(const TSoapOperation& operation, std::string_view body) const;
  // As above, after the HTTP checks: a fault is read whatever the status;
  // another status than 2xx throws TSoapHttpError; an HTML or plain text
  // reply throws TSoapTransportError.
  TSoapValue DecodeReply(const TSoapOperation& operation, const TSoapHttpReply& reply) const;

  // Typed forms of the two: the argument and result types must be those of
  // the operation in the table (std::invalid_argument otherwise). A result
  // type std::optional<T> tells a missing result from an empty one.
  template <class... A>
  std::string Request(std::string_view operation, const A&... args) const;
  template <class R>
  R Result(std::string_view operation, const TSoapHttpReply& reply) const;

  // Service: reads a request. Throws TSoapParseError (also for an unknown
  // operation).
  TSoapRequest DecodeRequest(std::string_view body) const;
  // Service: the reply carrying `result` (nil or no result type: no "return").
  std::string EncodeReply(const TSoapOperation& operation, const TSoapValue& result) const;
  template <class R>
  std::string Reply(std::string_view operation, const R& result) const;
  // Service: a fault reply; its fault string is the exception's message,
  // each byte XML cannot carry written as "\xNN". A value of a request or
  // reply that XML cannot carry throws TSoapEncodeError.
  std::string EncodeFault(const TSoapFault& fault) const;

 private:
  TServiceSettings settings_;
};

namespace codec_detail {

template <class A>
decltype(auto) WireArg(const A& arg) {
  if constexpr (std::is_convertible_v<const A&, std::string_view> &&
                !std::is_same_v<A, std::string>) {
    return std::string(std::string_view(arg));
  } else {
    return (arg);
  }
}

template <class A>
using TWireArg = std::decay_t<decltype(WireArg(std::declval<const A&>()))>;

template <class R>
struct TResultOf {
  using T = R;
};
template <class R>
struct TResultOf<std::optional<R>> {
  using T = R;
};

template <class R>
constexpr const TWireType* ResultType() {
  if constexpr (std::is_void_v<R>) {
    return nullptr;
  } else {
    return &WireTypeOf<typename TResultOf<R>::T>();
  }
}

[[noreturn]] void ThrowMismatch(const TSoapOperation& operation);

template <class... A>
void CheckArgs(const TSoapOperation& operation) {
  const TWireType* const types[] = {&WireTypeOf<A>()..., nullptr};
  if (operation.args.size() != sizeof...(A)) ThrowMismatch(operation);
  for (std::size_t i = 0; i < sizeof...(A); ++i) {
    if (operation.args[i] != types[i]) ThrowMismatch(operation);
  }
}

template <class R>
void CheckResult(const TSoapOperation& operation) {
  if (operation.result != ResultType<R>()) ThrowMismatch(operation);
}

}  // namespace codec_detail

template <class T>
T TSoapRequest::Arg(std::size_t index) const {
  if (index >= args.size() || operation->args[index] != &WireTypeOf<T>()) {
    codec_detail::ThrowMismatch(*operation);
  }
  T value{};
  FromValue(args[index], value);
  return value;
}

template <class... A>
std::string TSoapCodec::Request(std::string_view operation, const A&... args) const {
  const TSoapOperation& op = SoapOperation(operation);
  codec_detail::CheckArgs<codec_detail::TWireArg<A>...>(op);
  const std::vector<TSoapValue> values{ToValue(codec_detail::WireArg(args))...};
  return EncodeRequest(op, values);
}

template <class R>
R TSoapCodec::Result(std::string_view operation, const TSoapHttpReply& reply) const {
  const TSoapOperation& op = SoapOperation(operation);
  codec_detail::CheckResult<R>(op);
  TSoapValue value = DecodeReply(op, reply);
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (TIsOptional<R>::value) {
    R result;
    if (!value.IsNil()) FromValue(value, result.emplace());
    return result;
  } else {
    R result{};
    FromValue(value, result);
    return result;
  }
}

template <class R>
std::string TSoapCodec::Reply(std::string_view operation, const R& result) const {
  const TSoapOperation& op = SoapOperation(operation);
  codec_detail::CheckResult<R>(op);
  if constexpr (TIsOptional<R>::value) {
    return EncodeReply(op, result ? ToValue(*result) : TSoapValue{});
  } else {
    return EncodeReply(op, ToValue(result));
  }
}

}  // namespace vexil
