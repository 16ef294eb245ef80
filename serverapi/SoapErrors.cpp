/*
 * Builds the message of an HTTP failure in the form of a status line, filling in a reason phrase
 * when the reply brought none.
 */
#include "serverapi/SoapErrors.h"

namespace vexil {
namespace {

// Reason phrases for replies that came without one (HTTP/2 has none).
std::string StandardReason(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    // Any status without its own case still gets a word, so 418 without a reason reads "HTTP/1.1
    // 418 Error".
    default:
      return "Error";
  }
}

std::string StatusText(int status, const std::string& reason) {
  return "HTTP/1.1 " + std::to_string(status) + " " +
         (reason.empty() ? StandardReason(status) : reason);
}

}  // namespace

// Both initializers read the parameter `status`; the member is not yet set while the base class
// receives its message.
TSoapHttpError::TSoapHttpError(int status, const std::string& reason)
    : TSoapError(StatusText(status, reason)), status(status) {}

}  // namespace vexil
