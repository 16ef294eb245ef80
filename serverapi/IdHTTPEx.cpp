/*
 * Presets an HTTP client at construction and, on request, gives it the user's proxy.
 */
#include "serverapi/IdHTTPEx.h"

#include "foundation/Globals.h"
#include "foundation/UserOptions.h"

namespace vexil {

TIdHTTPEx::TIdHTTPEx() {
  timeouts.readMs = 30000;
  timeouts.connectMs = 60000;
  followRedirects = false;
  maxBodyBytes = kMaxPlainReply;
  headers.emplace_back("Connection", "close");
}

void TIdHTTPEx::ApplyUserProxy() {
  const TUserOptions* options = gUserOptions.Get();
  // A proxy set earlier stays in place when this returns early.
  if (!options || !options->Proxy.UseProxy) return;
  const TProxyOptions& p = options->Proxy;
  proxy = {true, p.Server, p.Port, p.Authenticate, p.User, p.Password};
}

}  // namespace vexil
