#pragma once

#include <string>

namespace vexil::TMyProc {

// The platform part of the HTTP user agent: "Windows NT <major>.<minor>; "
// then "Win64; x64;" on a 64-bit processor, else ";".
std::string GetWinPlatform();

// The system's proxy list ("host:port" for every protocol, or
// "http=host:port;https=..." per protocol); empty when none is set.
std::string GetProxy();

// Reads the proxy server and port out of a system proxy list: both are
// cleared first; only an HTTP proxy or a proxy for every protocol is taken.
// A port that is not a number is logged under "TMyProc.SetIEProxy" and
// leaves both cleared.
void ReadProxyList(const std::string& List, std::string& Server, int& Port);

// Copies the system proxy into proxy options (their Server and Port).
template <class TProxy>
void SetProxy(TProxy& Proxy) {
  ReadProxyList(GetProxy(), Proxy.Server, Proxy.Port);
}

}  // namespace vexil::TMyProc
