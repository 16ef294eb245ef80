/*
 * Builds the platform part of the user agent and reads the system's HTTP proxy. SetProxy passes
 * the list from GetProxy straight to ReadProxyList. Both log a failure instead of passing it on,
 * so the caller just goes on without a proxy.
 */
#include "foundation/MyProcSystem.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "foundation/InterfaceController.h"
#include "platform/System.h"

namespace vexil::TMyProc {
namespace {

// StrToInt: optional sign, decimal digits, within 32 bits.
int StrToInt(const std::string& text) {
  std::size_t used = 0;
  const long long value = std::stoll(text, &used, 10);
  // stoll skips a leading blank and stops at the first bad character, so " 80" and "80x" are
  // refused here. An empty text throws inside stoll, before front() is reached.
  if (used != text.size() || text.front() == ' ' || value < INT32_MIN || value > INT32_MAX) {
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  }
  return static_cast<int>(value);
}

// The part of the list that names the HTTP proxy; empty when none does.
std::string HttpProxyOf(const std::string& list) {
  // "https=" doesn't contain "http=", so it can't match. The result may still carry later entries,
  // which ReadProxyList cuts at ";".
  const auto http = list.find("http=");
  if (http != std::string::npos) {
    return list.substr(http + 5);
  }
  for (const char* other : {"https=", "ftp=", "gopher=", "socks="}) {
    if (list.find(other) != std::string::npos) {
      return {};
    }
  }
  return list;
}

}  // namespace

std::string GetWinPlatform() {
  const OsVersionRecord version = SystemInfo().OsVersion().value_or(OsVersionRecord{});
  const std::string machine = SystemInfo().Machine();
  const bool is64 = machine == "x86_64" || machine == "amd64" || machine == "ia64";
  char text[64];
  std::snprintf(text, sizeof text, "Windows NT %d.%d; %s", version.major, version.minor,
                is64 ? "Win64; x64;" : ";");
  return text;
}

std::string GetProxy() {
  try {
    return SystemProxyList();
  } catch (...) {
    LogCaught("TMyProc.SetIEProxy");
    return {};
  }
}

void ReadProxyList(const std::string& List, std::string& Server, int& Port) {
  Port = 0;
  Server.clear();
  try {
    std::string used = HttpProxyOf(List);
    used = used.substr(0, used.find(';'));
    const auto colon = used.find(':');
    if (colon == std::string::npos) {
      return;
    }
    const auto blank = used.find(' ', colon + 1);
    // The port is converted before the server is stored, so a bad number leaves both cleared.
    Port = StrToInt(
        used.substr(colon + 1, blank == std::string::npos ? std::string::npos : blank - colon - 1));
    Server = used.substr(0, colon);
  } catch (...) {
    LogCaught("TMyProc.SetIEProxy");
  }
}

}  // namespace vexil::TMyProc
