#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "foundation/MyObjects.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"

namespace vexil {

// Why the user must sign in again.
enum class TReloginType : int { rlNone, rlReloginComplete, rlRelogin, rlVerify, rlAccRemoved };

// What the gate's flags tell the application, installed by the application
// state: its status, and the main controller's handler run on a resume.
struct TGateListener {
  std::function<void(TApplicationStatus)> SetAppStatus;
  std::function<void()> OnResumed;
};
void SetGateListener(TGateListener listener);

// The service refused the account: requests wait until the user signed in
// again; the main window is told why.
void SetWaitForLogin(TReloginType AType, LParam ALParam);
void ResetWaitForLogin();
bool IsWaitingForLogin();
void WaitWhileWaitingForLogin(bool APlainSleep);

void SetPausedFlag(bool APaused);
bool IsPausedFlag();
void WaitWhilePaused(bool APlainSleep);
// What a request for the normal status stands for as far as the gate knows:
// the API server unreachable, a sign-in awaited, paused, else normal.
TApplicationStatus GateStatusThatApplies();

// The abortable wait of the calling thread (the main thread keeps handling
// its messages meanwhile).
void ThreadSleep(int ms);

// Strict: the API server answered its last probe; otherwise anything but a
// failed probe counts as available.
bool IsApiServerAvailable(bool AStrict);

// The gate before every request: waits while the user must sign in (unless
// skipped), while paused (unless skipped) and while the API server is not
// known to answer, in 500 ms slices without bound. Raises TExitException
// once the application stops.
void CheckAllConnectionFlags(int AAttempt, const std::string& AContext, bool APlainSleep,
                             bool ASkipPauseWait, bool ASkipLoginWait);

// Sign-in texts of the service.
bool IsLoginMismatchText(const std::string& text);
bool IsUserInactiveMessage(const std::string& text);
bool IsEmailNotVerifiedMessage(const std::string& text);
bool IsReloginText(const std::string& text);
TReloginType ReloginTypeOfText(const std::string& text);
bool IsReloginMessage(const std::string& AText, TReloginType& AType);
TReloginType ToReloginType(WParam value);

// What a failed server call should do: -2 the custom API address answered
// 404 and was reset to the default, -1 retry, 0 stop, 1 sign in again (the
// wait-for-login state is raised), 2 permission denied. Never raises.
int ClassifyApiException(std::exception& E);

}  // namespace vexil
