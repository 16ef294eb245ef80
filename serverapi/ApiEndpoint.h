#pragma once

#include <string>

#include "serverapi/ServiceSettings.h"

namespace vexil {

// The path of the SOAP interface on the API host.
inline constexpr const char* kApiPath = "/jax3/DesktopApp";
// The path used for a custom server when no address is given.
inline constexpr const char* kCustomApiPath = "/jax2/DesktopApp";

// The server settings of the application state that decide the address.
struct TApiServer {
  std::string server;  // API server name; empty means the built-in host
  std::string port;    // port of a custom server; empty when none
  bool allowSSL = false;
};

// "http://" + server + "/jax3/DesktopApp": the application's default address.
std::string DefaultApiAddress(const std::string& server);

// The built-in default address, used when a binding is given none: direct
// ("http://<host>:80/jax3/DesktopApp") or through the WSDL.
std::string BuiltInApiAddress(bool useWsdl, const TServiceSettings& settings = ServiceSettings());

// The base address of a plain HTTP service of the provider: a custom
// `server` (with "http://" in front when it has no scheme), else "http://"
// and `builtInHost`; without a trailing "/".
std::string PlainServiceAddress(const std::string& server, const std::string& builtInHost,
                                const TServiceSettings& settings = ServiceSettings());

// With `toHttps` a leading "http://" (any case) becomes "https://", without
// it "https://" becomes "http://"; anything else is returned unchanged.
std::string SwitchUrlScheme(const std::string& url, bool toHttps);
// The address a request goes to: with `useHttps` switched to https; an
// https address that the service or the settings gave stays https either
// way, so nothing sent to it goes out in clear.
std::string RequestUrl(const std::string& url, bool useHttps);

// The address a SOAP binding uses for `address`: rebuilt on a custom server
// (its name, its port, the path of `address` or the custom default path),
// the built-in default when empty, then the scheme switch.
std::string ApiBindAddress(const std::string& address, const TApiServer& server,
                           bool useWsdl = false,
                           const TServiceSettings& settings = ServiceSettings());

}  // namespace vexil
