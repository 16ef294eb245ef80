/*
 * Holds requests back while the application waits for a login, is paused or has no API server, and
 * sorts failed requests by what should follow. Two atomic flags carry the login and pause states;
 * changing one also updates the application status and calls the installed listener. Workers pass
 * through CheckAllConnectionFlags before a request. After a failure, ClassifyApiException may
 * raise the login flag, which then stops the workers at their next check.
 */
#include "serverapi/ConnectionGate.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/SlotCensus.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "serverapi/InetStatus.h"
#include "serverapi/SoapErrors.h"

namespace vexil {
namespace {

using std::chrono::milliseconds;

constexpr int kFlagPollMs = 100;
constexpr milliseconds kGateSlice{500};

std::atomic<bool> WaitForLoginFlag{false};
std::atomic<bool> PausedFlag{false};

std::mutex g_listenerMutex;
TGateListener g_listener;

// Returns a copy so that callbacks run after the mutex is released. A callback may then call
// SetGateListener without locking the same mutex twice.
TGateListener Listener() {
  std::lock_guard guard(g_listenerMutex);
  return g_listener;
}

// A slot of the start-up: the application state installs the listener.
const TCensusEntry g_listenerCensus(&g_listener, "GateListener",
                                    [] { return static_cast<bool>(Listener().SetAppStatus); });

void SetAppStatus(TApplicationStatus status) {
  // The application state keeps the one status that its GetPaused reads.
  if (TDesktop* desktop = gDesktop.Get()) desktop->SetAppStatus(status);
  if (const auto set = Listener().SetAppStatus) set(status);
}

// Without an interface controller the message is dropped, so the flag and not the message is the
// lasting record of a state.
void PostToMain(std::uint32_t msg, WParam wParam, LParam lParam) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(controller->MainHandle(), msg, wParam, lParam);
  }
}

void LogText(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddText(text);
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Also ends when CheckExit reports an exit, so returning does not prove that the flag is clear.
// The flag is polled, so a change is noticed after about 100 ms at the latest, sleep accuracy
// aside.
void WaitWhile(const std::atomic<bool>& flag, bool APlainSleep) {
  while (flag.load() && !CheckExit(false, true)) {
    if (APlainSleep) {
      Clock().Sleep(milliseconds(kFlagPollMs));
    } else {
      ThreadSleep(kFlagPollMs);
    }
  }
}

// The unverified-address text for the user, with the login inserted.
std::string VerifyEmailText() {
  const TUserOptions* options = gUserOptions.Get();
  try {
    // Missing options give an empty login. If the translated text is not a valid format string, it
    // is shown as it is.
    return Format(TranslatedText("Errors", "verifyEmailExt"), {options ? options->Login : ""});
  } catch (const std::exception&) {
    LogCaught("ClassifyApiException");
    return TranslatedText("Errors", "verifyEmailExt");
  }
}

// The server faults are told apart by their text, and the order matters: a text with
// "java.lang.RuntimeException" gives -1 even if it also mentions a login mismatch, and no login is
// requested. 1 means that a login wait has been started; 0 is for faults that match nothing.
int ClassifyFault(TSoapFault& fault) {
  const std::string text = fault.what();
  if (Contains(text, "DBTimeoutException") || Contains(text, "java.lang.RuntimeException") ||
      Contains(text, "FileByParentDirCache semaphore wait timeout")) {
    return -1;
  }
  // Tested at the start only, so the same words further on in a message do not count.
  if (text.starts_with("Permission denied")) return 2;
  if (IsLoginMismatchText(text)) {
    SetWaitForLogin(TReloginType::rlRelogin, 1);
    return 1;
  }
  if (IsUserInactiveMessage(text)) {
    SetWaitForLogin(TReloginType::rlAccRemoved, 1);
    return 1;
  }
  if (IsEmailNotVerifiedMessage(text)) {
    SetWaitForLogin(TReloginType::rlVerify, 1);
    // `text` is a copy made earlier, so replacing the message here does not disturb the tests
    // above.
    fault.SetMessage(VerifyEmailText());
    return 1;
  }
  return 0;
}

// 0 stands for an exception that carries no HTTP status.
int HttpStatusOf(const std::exception& E) {
  if (const auto* soap = dynamic_cast<const TSoapHttpError*>(&E)) return soap->status;
  if (const auto* http = dynamic_cast<const EHttpProtocolError*>(&E)) return http->Code();
  return 0;
}

// A 404 from a custom address puts the default one back.
int ClassifyNotFound() {
  TDesktop* desktop = gDesktop.Get();
  // With the default address already in use there is nothing to fall back to. A first 404 on a
  // custom address thus gives -2 and a further one on the default gives -1, which keeps the switch
  // from repeating.
  if (!desktop || desktop->ApiAddr() == desktop->apiAddrDefault) return -1;
  desktop->SetApiAddr(desktop->apiAddrDefault);
  return -2;
}

}  // namespace

void SetGateListener(TGateListener listener) {
  std::lock_guard guard(g_listenerMutex);
  g_listener = std::move(listener);
}

void SetWaitForLogin(TReloginType AType, LParam ALParam) {
  // The flag is raised before the status and the message go out, so whoever reacts to them already
  // finds the gate closed.
  WaitForLoginFlag.store(true);
  SetAppStatus(TApplicationStatus::asWaitForLogin);
  PostToMain(WM_NEED_RELOGIN, static_cast<WParam>(ALParam), static_cast<LParam>(AType));
}

void ResetWaitForLogin() {
  WaitForLoginFlag.store(false);
  SetAppStatus(TApplicationStatus::asNormal);
}

bool IsWaitingForLogin() {
  return WaitForLoginFlag.load();
}

void WaitWhileWaitingForLogin(bool APlainSleep) {
  WaitWhile(WaitForLoginFlag, APlainSleep);
}

void SetPausedFlag(bool APaused) {
  LogText(std::string("Paused: ") + (APaused ? "True" : "False"));
  if (APaused) {
    PausedFlag.store(true);
    SetAppStatus(TApplicationStatus::asPaused);
    return;
  }
  PausedFlag.store(false);
  SetAppStatus(TApplicationStatus::asNormal);
  if (TDesktop* desktop = gDesktop.Get()) desktop->lockResume = false;
  // Called last, when the flag and lockResume are already cleared, so work restarted by the
  // listener is not held by the old pause.
  if (const auto resumed = Listener().OnResumed) resumed();
}

// Several conditions can hold at once and the first match wins: while paused and also waiting for
// a login, the result is asWaitForLogin.
TApplicationStatus GateStatusThatApplies() {
  if (!IsApiServerAvailable(false)) return TApplicationStatus::asNotConnected;
  if (IsWaitingForLogin()) return TApplicationStatus::asWaitForLogin;
  if (IsPausedFlag()) return TApplicationStatus::asPaused;
  return TApplicationStatus::asNormal;
}

bool IsPausedFlag() {
  return PausedFlag.load();
}

void WaitWhilePaused(bool APlainSleep) {
  WaitWhile(PausedFlag, APlainSleep);
}

// Tells the controller whether the caller is a worker or the thread that handles the main loop.
// Without a controller it falls back to the plain sleep.
void ThreadSleep(int ms) {
  const bool worker = !MainLoop().OnHandlingThread();
  if (const auto controller = gInterfaceController.Get()) {
    controller->MySleepEx(static_cast<std::uint32_t>(ms), worker);
  } else {
    TMyProc::MySleep(ms);
  }
}

bool IsApiServerAvailable(bool AStrict) {
  const TServerState state = InetStatus().ApiServerInfo().State();
  // A state that is neither ssOk nor ssNoConnect counts as available in the lenient check but not
  // in the strict one.
  return AStrict ? state == TServerState::ssOk : state != TServerState::ssNoConnect;
}

void CheckAllConnectionFlags(int /*AAttempt*/, const std::string& /*AContext*/, bool APlainSleep,
                             bool ASkipPauseWait, bool ASkipLoginWait) {
  try {
    CheckExit(true);
    if (!ASkipLoginWait) WaitWhileWaitingForLogin(APlainSleep);
    if (!ASkipPauseWait) WaitWhilePaused(APlainSleep);
    TServerInfo& server = InetStatus().ApiServerInfo();
    while (server.State() != TServerState::ssOk) {
      // Waiting in slices of 500 ms lets an exit request be noticed while the server stays
      // unreachable.
      if (!server.WaitStateOk(kGateSlice)) CheckExit(true);
    }
    CheckExit(true);
  } catch (...) {
    LogCaught("CheckAllConnectionFlags");
    throw;
  }
}

bool IsLoginMismatchText(const std::string& text) {
  if (Contains(text, "The Login and/or Password did not match our records")) return true;
  const std::string translated = TranslatedText("Errors", "incorrectLoginOrPassword");
  // The check for an empty translation is essential: find("") succeeds at position 0, so every
  // text would otherwise pass as a login mismatch.
  return !translated.empty() && Contains(text, translated.c_str());
}

bool IsUserInactiveMessage(const std::string& text) {
  return Contains(text, "User inactive");
}

bool IsEmailNotVerifiedMessage(const std::string& text) {
  return Contains(text, "Email is not verified");
}

bool IsReloginText(const std::string& text) {
  return IsLoginMismatchText(text) || IsUserInactiveMessage(text) ||
         IsEmailNotVerifiedMessage(text);
}

TReloginType ReloginTypeOfText(const std::string& text) {
  if (IsLoginMismatchText(text)) return TReloginType::rlRelogin;
  if (IsEmailNotVerifiedMessage(text)) return TReloginType::rlVerify;
  if (IsUserInactiveMessage(text)) return TReloginType::rlAccRemoved;
  return TReloginType::rlNone;
}

bool IsReloginMessage(const std::string& AText, TReloginType& AType) {
  // AType is overwritten in either case and becomes rlNone when nothing matches.
  AType = ReloginTypeOfText(AText);
  return AType != TReloginType::rlNone;
}

TReloginType ToReloginType(WParam value) {
  return static_cast<TReloginType>(value);
}

// Takes a non-const exception because ClassifyFault may replace the message of a fault. Whatever
// is not recognised gives -1, as does an exception thrown during the classification itself, which
// is logged and not passed on.
int ClassifyApiException(std::exception& E) {
  try {
    if (auto* fault = dynamic_cast<TSoapFault*>(&E)) return ClassifyFault(*fault);
    // A value that cannot be sent stays so on every attempt.
    if (dynamic_cast<TSoapEncodeError*>(&E)) return 0;
    if (HttpStatusOf(E) == 404) return ClassifyNotFound();
  } catch (...) {
    LogCaught("ClassifyApiException");
  }
  return -1;
}

}  // namespace vexil
