#pragma once

#include "platform/Http.h"

namespace vexil {

// The preset HTTP client of the program's plain HTTP calls: read time-out
// 30 s, connect time-out 60 s, "Connection: close", no redirects unless the
// caller turns them on. TLS is checked by the HTTP layer itself; the callers
// add their proxy settings.
class TIdHTTPEx : public THttpClient {
 public:
  TIdHTTPEx();

  // The proxy of the user options, when they use one.
  void ApplyUserProxy();
};

}  // namespace vexil
