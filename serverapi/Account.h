#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "serverapi/AccountBuffer.h"
#include "serverapi/AccountList.h"
#include "serverapi/LimitStatus.h"

namespace vexil {

// The signed-in account, one object reached through Account(). Only the
// fields the server calls, the online items and the folder tree read so
// far; the account's data and operations come with the account unit itself.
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
  // The folder the user looks at in the account windows; work on a
  // folder's items stops or keeps its page when it changes.
  std::atomic<std::int64_t> currentDirId{0};
  std::atomic<bool> premium{false};
  std::atomic<std::int64_t> OwnedSizeLimit{0};
  TAccountList List;
  TAccountBuffer Buffer;
};

}  // namespace vexil
