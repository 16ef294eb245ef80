/*
 * Builds the addresses that requests go to from the service settings, a custom server if one is
 * set, and the choice of https. ApiBindAddress is the full path through it: rebuild on the custom
 * server, fall back to the built-in address, then switch the scheme. The functions work on strings
 * alone, except CanUseSSL, which reads the user options and the account.
 */
#include "serverapi/ApiEndpoint.h"

#include <cctype>
#include <string_view>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"

namespace vexil {
namespace {

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Everything from the first "/" after the host; an address without a scheme
// is its own path.
std::string PathOf(const std::string& address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  const std::size_t slash = address.find('/', scheme + 3);
  return slash == std::string::npos ? std::string() : address.substr(slash);
}

bool IsCustomServer(const TApiServer& server, const TServiceSettings& settings) {
  // Naming the built-in host explicitly does not count as custom.
  return !server.server.empty() && server.server != settings.apiHost;
}

}  // namespace

std::string DefaultApiAddress(const std::string& server) {
  return "http://" + server + kApiPath;
}

std::string PlainServiceAddress(const std::string& server, const std::string& builtInHost,
                                const TServiceSettings& settings) {
  std::string base = "http://" + builtInHost;
  if (IsCustomServer({server, "", false}, settings)) {
    base = server.find("://") == std::string::npos ? "http://" + server : server;
  }
  if (base.ends_with('/')) base.pop_back();
  return base;
}

std::string BuiltInApiAddress(bool useWsdl, const TServiceSettings& settings) {
  if (useWsdl) return "http://" + settings.apiHost + kApiPath + "?wsdl";
  return "http://" + settings.apiHost + ":80" + kApiPath;
}

std::string SwitchUrlScheme(const std::string& url, bool toHttps) {
  if (toHttps && StartsWithNoCase(url, "http://")) return "https://" + url.substr(7);
  if (!toHttps && StartsWithNoCase(url, "https://")) return "http://" + url.substr(8);
  return url;
}

std::string RequestUrl(const std::string& url, bool useHttps) {
  return useHttps ? SwitchUrlScheme(url, true) : url;
}

std::string ApiBindAddress(const std::string& address, const TApiServer& server, bool useWsdl,
                           const TServiceSettings& settings) {
  std::string bound = address;
  if (IsCustomServer(server, settings)) {
    bound = "http://" + server.server + (server.port.empty() ? "" : ":" + server.port) +
            (address.empty() ? std::string(kCustomApiPath) : PathOf(address));
  }
  // Reached with an empty string only when there is neither an address nor a custom server.
  if (bound.empty()) bound = BuiltInApiAddress(useWsdl, settings);
  return RequestUrl(bound, server.allowSSL);
}

bool CanUseSSL() {
  try {
    // If reading the options or the account throws, the answer is no.
    return UserOptions().General.UseSSL && Account().premium.load();
  } catch (...) {
    return false;
  }
}

}  // namespace vexil
