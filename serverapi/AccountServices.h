#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/MyObjects.h"
#include "foundation/Seam.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"

namespace vexil {

enum class THintType : std::uint8_t { htDefault, htNotification };

// A notification hint with a link, shown by the main window.
struct RHintMess {
  THintType HintType = THintType::htDefault;
  std::string Url;
  std::string Mess;
  std::string Mess2;
  std::string UrlMess;
};

// What the account's workers need of the application state and the parts
// above this layer; the application installs them, and until it does each
// does nothing (or answers false).
struct TAccountServices {
  // Loads the API settings (the application state's Downtime and
  // DowntimeMessage among them); may raise.
  Seam<std::function<void()>> LoadServerSettings{"TAccountServices.LoadServerSettings"};
  Seam<std::function<void(TApplicationStatus)>> SetAppStatus{"TAccountServices.SetAppStatus"};
  // Acts on a stored program update after sign-in, and starts the silent
  // update check.
  Seam<std::function<void()>> HandleUpdateStatus{"TAccountServices.HandleUpdateStatus"};
  Seam<std::function<void()>> CheckUpdate{"TAccountServices.CheckUpdate"};
  // A usage event of the account ("Login", "SignUp").
  Seam<std::function<void(const std::string& label)>> SendUsageEvent{
      "TAccountServices.SendUsageEvent"};
  // Whether the account is to be split.
  // Empty at start-up: the account split and its window fill it.
  Seam<std::function<bool()>> IsToSplit{"TAccountServices.IsToSplit"};
  // The local data after sign-in: database check, sync folders, last
  // updates, table clean-up; raises what fails.
  Seam<std::function<void()>> LoadLocalData{"TAccountServices.LoadLocalData"};

  // Removes every installed service.
  void Clear();
};

TAccountServices& AccountServices();

// Runs the installed service when there is one.
template <class F, class... A>
auto CallService(const Seam<std::function<F>>& seam, A&&... args) {
  using R = typename std::function<F>::result_type;
  const std::function<F> fn = seam.Get();
  if (!fn) return R();
  return fn(std::forward<A>(args)...);
}

}  // namespace vexil
