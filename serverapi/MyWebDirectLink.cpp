// The download helper of the web object: the direct address behind a
// download-page link.
#include <pugixml.hpp>

#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "platform/Clock.h"
#include "serverapi/Account.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/IdHTTPEx.h"
#include "serverapi/MyWeb.h"
#include "serverapi/SoapErrors.h"

namespace vexil {
namespace {

constexpr int kMaxAttempts = 5;
constexpr auto kRetryWait = std::chrono::milliseconds(10000);

// The account's login and password go in a posted form, so neither an
// address in a log nor a proxy's log ever holds them.
THttpResponse AskHelper(const THttpClient& client, const std::string& url,
                        const std::string& link) {
  const TAccount& account = Account();
  return client.Post(url,
                     "login=" + UrlEncode(account.FLogin) +
                         "&password=" + UrlEncode(account.password) + "&url=" + UrlEncode(link),
                     "application/x-www-form-urlencoded");
}

// The text of <response><url>; empty for another document or an empty
// address. A reply that is no XML or has no "url" is a failed attempt.
std::string DirectLinkOf(const std::string& body) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_string(body.c_str());
  if (!parsed) throw TSoapParseError(std::string("Download helper reply: ") + parsed.description());
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "response") return {};
  const pugi::xml_node url = root.child("url");
  if (!url) throw TSoapParseError("Download helper reply without \"url\"");
  return url.first_child() ? url.text().get() : std::string();
}

}  // namespace

std::string TMyWeb::getDirectLinkEx(const std::string& link) {
  for (int attempt = 1;; ++attempt) {
    TIdHTTPEx client;
    client.ApplyUserProxy();
    bool inGate = true;
    try {
      std::lock_guard guard(csMyWeb);
      const TDesktop& desktop = Desktop();
      const std::string base = PlainServiceAddress(desktop.Server(), ServiceSettings().apiHost);
      CheckAllConnectionFlags(attempt, base, true, true, false);
      inGate = false;
      const THttpResponse reply = AskHelper(
          client, RequestUrl(base + "/downloadhelper/flink", desktop.AllowSSLFromAPI), link);
      TReloginType type = TReloginType::rlNone;
      if (IsReloginMessage(reply.body, type)) {
        SetWaitForLogin(type, 1);
        return {};
      }
      return DirectLinkOf(reply.body);
    } catch (const TMyException&) {
      throw;
    } catch (std::exception& E) {
      Log().AddException("TMyWeb.getDirectLinkEx", E);
      if (ClassifyApiException(E) == 0) return {};
      // A stop met at the gate is a failure of the gate.
      if (attempt >= kMaxAttempts || inGate) throw TExecuteException("TMyWeb.getDirectLinkEx");
    }
    Clock().Sleep(kRetryWait);
  }
}

}  // namespace vexil
