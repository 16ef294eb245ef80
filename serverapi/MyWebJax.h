#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "serverapi/HTTPRIOEx.h"

namespace vexil {

// The operation wrapper of one web object: holds the SOAP interface bound to
// an API address and runs the server operations through it.
class TMyWebJax {
 public:
  TMyWebJax() = default;
  virtual ~TMyWebJax();
  TMyWebJax(const TMyWebJax&) = delete;
  TMyWebJax& operator=(const TMyWebJax&) = delete;

  // Binds to `Addr` (rebuilt for a custom server) through `HTTPRIO`, the web
  // object's node (nullptr: a node of its own).
  void GetDesktopApp(const std::string& Addr, bool KeepAlive,
                     const std::shared_ptr<THTTPRIOEx>& HTTPRIO);
  std::string ApiAddr() const;

  // Whether the account's e-mail address is verified: true when the service
  // answered, with its answer in AVerified.
  virtual bool IsVerified(bool& AVerified);

 protected:
  // The bound interface, bound to the last address first when it is not.
  std::shared_ptr<THTTPRIOEx> GetWeb();
  // The two identification texts of the signed-in account on this computer.
  static std::string Identity();
  static std::string Credentials();

  mutable std::recursive_mutex csMyWeb;

 private:
  std::shared_ptr<THTTPRIOEx> _web;
  std::string apiAddr;
};

}  // namespace vexil
