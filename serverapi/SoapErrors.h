#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "serverapi/ApiDataClasses.h"

namespace vexil {

// Every failure of a SOAP call is one of the classes below, so that the
// failure classifier can tell a fault of the service from a refused HTTP
// request, a broken connection and an unreadable reply.
class TSoapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A SOAP fault of the service: the message is the fault string exactly.
class TSoapFault : public TSoapError {
 public:
  TSoapFault(const std::string& faultString, std::string faultCode = "",
             std::optional<ApiException> detail = std::nullopt)
      : TSoapError(faultString),
        faultCode(std::move(faultCode)),
        detail(std::move(detail)),
        message_(faultString) {}

  const char* what() const noexcept override { return message_.c_str(); }
  // The failure classifier puts a text for the user in place of some faults.
  void SetMessage(std::string message) { message_ = std::move(message); }

  std::string faultCode;
  std::optional<ApiException> detail;

 private:
  std::string message_;
};

// An HTTP status other than 2xx without a fault in the body; the message has
// the form "HTTP/1.1 404 Not Found".
class TSoapHttpError : public TSoapError {
 public:
  TSoapHttpError(int status, const std::string& reason);
  int status;
};

// The exchange itself failed (connection, time-out, a reply that is no SOAP
// message at the HTTP level).
class TSoapTransportError : public TSoapError {
 public:
  using TSoapError::TSoapError;
};

// The reply could not be read: not XML, no element at all, the wrong element,
// or a value that does not parse as its type.
class TSoapParseError : public TSoapError {
 public:
  using TSoapError::TSoapError;
};

// A value of a request that XML 1.0 cannot carry (a control character, a
// non-character, bytes that are not UTF-8): the call fails before anything
// is sent, and is not retried.
class TSoapEncodeError : public TSoapError {
 public:
  using TSoapError::TSoapError;
};

// The text of a reply body that holds no XML element at all.
inline constexpr const char* kNoTopLevelElement = "XML document must have a top level element";

}  // namespace vexil
