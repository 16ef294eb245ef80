/*
 * Reports an installer run to the statistics site with one HTTP GET. SendUsagePing is the entry:
 * it takes the machine's guid from the registry, or makes and stores one, then builds the address
 * and hands it to DownloadString. Nothing comes back to the caller, whether or not the site was
 * reached.
 */
#include "setup/UsagePing.h"

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/Http.h"
#include "setup/InstallScript.h"
#include "setup/SetupPaths.h"
#include "setup/SetupRegistry.h"

namespace vexil::setup {

std::string StatsSite() {
  // A variable that is set but empty counts as unset, so the built-in address is used.
  const char* site = std::getenv("VEXIL_STATS_SITE");
  return site && *site ? site : VEXIL_STATS_SITE;
}

std::string CreateGuidString() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return {};
  }
  // The mask clears the high half of the byte and the OR puts 4 there: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string text = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens go in before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text += '-';
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    text += hex;
  }
  return text + "}";
}

void DownloadString(const std::string& url) {
  try {
    THttpClient client;
    client.headers = {{"Connection", "close"}};
    client.errorStatusAsReply = true;
    client.maxBodyBytes = 64 * 1024;
    client.Get(url);
  } catch (...) {
  }
}

std::string BuildLabel() {
  std::string label = kBuildPrefix;
  for (const char* c = kAppVersion; *c; ++c) {
    if (*c != '.') label += *c;
  }
  return label;
}

std::string UsagePingUrl(const std::string& langKey, const std::string& tb, bool updated,
                         const std::string& guid) {
  std::string url = StatsSite() + "/desktop_stats.jsp";
  if (url.back() != '?') {
    url += '?';
  }
  url += "install=true&";
  url += "build=" + BuildLabel() + "&";
  url += "tb=" + UrlEncode(tb) + "&";
  url += "langdesk=" + UrlEncode(langKey) + "&";
  url += std::string("updated=") + (updated ? "True" : "False") + "&";
  // The braces of the guid go as they are, as the statistics page reads them.
  return url + "guid=" + guid;
}

void SendUsagePing(const std::string& langKey, const std::string& tb, bool updated) {
  std::string guid = RegReadString(kHkeyLocalMachine, "Software\\Vexil", "guid");
  // A stored guid is reused, so later runs report the same one.
  if (guid.empty()) {
    guid = CreateGuidString();
    RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "guid", guid);
  }
  DownloadString(UsagePingUrl(langKey, tb, updated, guid));
}

}  // namespace vexil::setup
