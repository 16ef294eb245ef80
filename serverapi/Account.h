#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "serverapi/LimitStatus.h"

namespace vexil {

// The signed-in account, one object reached through Account(). Only the
// fields the server calls read so far; the account's data and operations
// come with the account unit itself.
class TAccount {
 public:
  std::string FLogin;
  std::string FEMail;
  std::string password;  // the salted hash the server calls send
  // The account's e-mail address has been verified; written by the
  // verification check, read by the main window.
  std::atomic<bool> Verified{false};
  // The limits the server reported as reached; owned.
  std::unique_ptr<TLimitStatus> LimitStatus = std::make_unique<TLimitStatus>(this);
};

}  // namespace vexil
