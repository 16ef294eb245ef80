#pragma once

#include "platform/Http.h"

namespace vexil {

// The preset HTTP client of the program's plain HTTP calls: read time-out
// 30 s, connect time-out 60 s, "Connection: close", no redirects unless the
// caller turns them on, replies of at most kMaxPlainReply bytes (their
// answers are numbers, short XML and small pages; a caller that fetches
// more sets its own bound). TLS is checked by the HTTP layer itself; the callers
// add their proxy settings.
class TIdHTTPEx : public THttpClient {
 public:
  static constexpr std::size_t kMaxPlainReply = 1u << 20;

  TIdHTTPEx();

  // The proxy of the user options, when they use one.
  void ApplyUserProxy();
};

}  // namespace vexil
