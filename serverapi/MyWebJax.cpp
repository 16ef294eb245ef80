#include "serverapi/MyWebJax.h"

#include "app/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/MyWeb.h"

namespace vexil {

TMyWebJax::~TMyWebJax() {
  // A call still running on this object ends first.
  std::lock_guard wait(csMyWeb);
}

void TMyWebJax::GetDesktopApp(const std::string& Addr, bool KeepAlive,
                              const std::shared_ptr<THTTPRIOEx>& HTTPRIO) {
  const TDesktop& desktop = Desktop();
  // The scheme is left to the binding, which switches it.
  const std::string address =
      ApiBindAddress(Addr, {desktop.Server, desktop.Port, Addr.starts_with("https")});
  std::lock_guard guard(csMyWeb);
  apiAddr = address;
  _web.reset();
  _web = GetDesktopAppJax2(false, address, HTTPRIO, KeepAlive);
}

std::string TMyWebJax::ApiAddr() const {
  std::lock_guard guard(csMyWeb);
  return apiAddr;
}

std::shared_ptr<THTTPRIOEx> TMyWebJax::GetWeb() {
  std::lock_guard guard(csMyWeb);
  if (!_web) GetDesktopApp(apiAddr, true, nullptr);
  return _web;
}

std::string TMyWebJax::Identity() {
  return Account().FLogin + "||" + UserOptions().ComputerName() + "||" + Desktop().volumeSNMD5;
}

std::string TMyWebJax::Credentials() {
  return Desktop().signUpParam + Account().password;
}

bool TMyWebJax::IsVerified(bool& AVerified) {
  std::lock_guard guard(csMyWeb);
  AVerified = GetWeb()->Call<bool>("isVerified", Identity(), Credentials());
  return true;
}

}  // namespace vexil
