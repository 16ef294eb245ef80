/*
 * Runs server operations, each described by a TJaxOperation, through one attempt loop. Execute
 * passes the connection gate, builds the identification and calls the operation on the bound SOAP
 * interface; after a failure HandleFailure chooses between success, end and retry, and
 * ApplyEndPolicy acts once the attempts are used up. The recursive csMyWeb guards the interface
 * and its address, and Execute holds it during a call but not while it waits at the gate or
 * between attempts. GetDesktopApp comes first, since GetWeb can only bind to the address stored
 * there.
 */
#include "serverapi/MyWebJax.h"

#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/MyWeb.h"
#include "serverapi/SoapErrors.h"

namespace vexil {
namespace {

constexpr int kMaxAttempts = 5;
constexpr int kRetryWaitMs = 10000;
constexpr unsigned kWaitSliceMs = 50;

// The last two flags leave out waits: the fourth argument the pause wait, the fifth the sign-in
// wait.
void WaitAtGate(TGateKind kind, int attempt, const std::string& context) {
  switch (kind) {
    case TGateKind::gkOrdinary:
      CheckAllConnectionFlags(attempt, context, true, true, false);
      break;
    case TGateKind::gkTransfer:
      CheckAllConnectionFlags(attempt, context, true, false, false);
      break;
    case TGateKind::gkSignUp:
      CheckAllConnectionFlags(attempt, context, true, true, true);
      break;
    case TGateKind::gkNone:
      break;
  }
}

// Neither pointer may be null, as both are read up to their terminating zero; the match is
// case-sensitive.
bool Contains(const char* text, const char* part) {
  return std::string_view(text).find(part) != std::string_view::npos;
}

}  // namespace

// A login "user" on computer "PC1" gives "user||PC1||" and then the volume MD5. The password is
// appended as given, so it must already be the hash.
TIdentification LoginIdentification(const std::string& login, const std::string& password) {
  const TDesktop& desktop = Desktop();
  return {login + "||" + UserOptions().ComputerName() + "||" + desktop.volumeSNMD5,
          desktop.signUpParam + password};
}

TIdentification AccountIdentification() {
  const TAccount& account = Account();
  return LoginIdentification(account.FLogin.Get(), account.password.Get());
}

TIdentification EmailIdentification() {
  const TAccount& account = Account();
  const std::string email = account.FEMail.Get();
  return LoginIdentification(email.empty() ? account.FLogin.Get() : email, account.password.Get());
}

// Unlike the other identifications, this identity carries no computer name or volume MD5.
TIdentification SignUpIdentification(const std::string& login, const std::string& password) {
  return {login, Desktop().signUpParam + password};
}

TMyWebJax::~TMyWebJax() {
  // A call still running on this object ends first.
  std::lock_guard wait(csMyWeb);
}

// Addr may be apiAddr itself when GetWeb calls, so the new address is built in a local before the
// member is overwritten.
void TMyWebJax::GetDesktopApp(const std::string& Addr, bool KeepAlive,
                              const std::shared_ptr<THTTPRIOEx>& HTTPRIO) {
  const TDesktop& desktop = Desktop();
  // The scheme is left to the binding, which switches it.
  const std::string address =
      ApiBindAddress(Addr, {desktop.Server(), desktop.Port(), Addr.starts_with("https")});
  std::lock_guard guard(csMyWeb);
  apiAddr = address;
  // Dropped before the new binding is made: if that throws, _web stays empty and the next GetWeb
  // binds again to the stored address.
  _web.reset();
  _web = GetDesktopAppJax2(false, address, HTTPRIO, KeepAlive);
}

std::string TMyWebJax::ApiAddr() const {
  std::lock_guard guard(csMyWeb);
  return apiAddr;
}

std::shared_ptr<THTTPRIOEx> TMyWebJax::GetWeb() {
  std::lock_guard guard(csMyWeb);
  if (!_web) GetDesktopApp(apiAddr, true, nullptr);
  return _web;
}

// False means either an early end or used-up attempts under a policy that does not raise; the
// caller's result then stays as it was.
bool TMyWebJax::Execute(const TJaxOperation& op, const TAttempt& attempt) {
  if (op.isError) *op.isError = false;
  for (int counter = 1; counter <= kMaxAttempts; ++counter) {
    try {
      // Inside the try, so an unguarded gate failure is handled and retried like a failed call.
      if (!PassGate(op, counter)) return false;
      // The identification is made anew each time: the account or the
      // options may have changed since the last attempt.
      std::lock_guard guard(csMyWeb);
      const TIdentification ids = op.identify ? op.identify() : TIdentification{};
      // The shared pointer returned by GetWeb lives until the call ends, so the interface cannot
      // vanish under it.
      attempt(*GetWeb(), ids);
      return true;
    } catch (const TExitException&) {
      throw;
    } catch (std::exception& E) {
      switch (HandleFailure(op, E, counter)) {
        case TAfterFailure::afSucceeded:
          return true;
        case TAfterFailure::afEnd:
          return false;
        case TAfterFailure::afRetry:
          // Raising the counter to the limit makes the check below apply the end policy without
          // another wait.
          if (op.lastAttempt && op.lastAttempt(E)) counter = kMaxAttempts;
          break;
      }
    }
    if (counter == kMaxAttempts) {
      // Outside the try, so the exception of epRaise leaves the loop instead of counting as one
      // more failure.
      ApplyEndPolicy(op);
      break;
    }
    TMyProc::MySleep(kRetryWaitMs, kWaitSliceMs);
  }
  return false;
}

std::string TMyWebJax::GateContext(const TJaxOperation& op) const {
  return op.gateContext.empty() ? ApiAddr() : op.gateContext;
}

bool TMyWebJax::PassGate(const TJaxOperation& op, int attempt) {
  try {
    WaitAtGate(op.gate, attempt, GateContext(op));
    return true;
  } catch (const std::exception& E) {
    // A guarded gate also swallows TExitException here, before Execute's own handler could see it.
    if (!op.guardGate) throw;
    Log().AddException("TMyWebJax." + op.name, E, "CheckAllConnectionFlags", true);
    return false;
  }
}

// The order matters: beforeLog can end the operation without a log entry, afterLog only once it is
// written, and the classification comes last. It must be called from within a catch handler,
// because the bare throw below rethrows the exception being handled there.
TMyWebJax::TAfterFailure TMyWebJax::HandleFailure(const TJaxOperation& op, std::exception& E,
                                                  int attempt) {
  // Operations without a reply value may get a body without any element.
  if (op.voidReply && Contains(E.what(), kNoTopLevelElement)) return TAfterFailure::afSucceeded;
  if (op.beforeLog && op.beforeLog(E)) return TAfterFailure::afEnd;
  const std::string method = op.methodName ? op.methodName(E) : "TMyWebJax." + op.name;
  const std::string addOn = op.addOn ? op.addOn(attempt) : "attempt=" + std::to_string(attempt);
  Log().AddException(method, E, addOn, true);
  if (op.afterLog && op.afterLog(E)) return TAfterFailure::afEnd;
  switch (ClassifyApiException(E)) {
    case -2:
      // The next attempt then fetches the new binding through GetWeb.
      Rebind();
      break;
    case 0:
      if (op.onStop) op.onStop(E);
      return TAfterFailure::afEnd;
    case 2:
      // Without the flag, code 2 is retried like the default case.
      if (op.raisePermissionDenied) throw;
      break;
    default:
      break;
  }
  return TAfterFailure::afRetry;
}

void TMyWebJax::Rebind() {
  const TDesktop& desktop = Desktop();
  // The address is read anew from the desktop settings, not from apiAddr. The pointer from GetWeb
  // keeps the current node alive while GetDesktopApp resets _web and binds that node again.
  GetDesktopApp(RequestUrl(desktop.ApiAddr(), desktop.AllowSSLFromAPI), true, GetWeb());
}

void TMyWebJax::ApplyEndPolicy(const TJaxOperation& op) {
  switch (op.policy) {
    case TEndPolicy::epRaise:
      throw TExecuteException(op.name);
    case TEndPolicy::epLogFlag:
      if (op.isError) *op.isError = true;
      // epLogFlag differs from epLog only in setting the flag, so it shares the log entry.
      [[fallthrough]];
    case TEndPolicy::epLog:
      Log().AddText(op.endText.empty() ? "Cannot execute " + op.name : op.endText, "<no>", false);
      break;
    case TEndPolicy::epQuiet:
      break;
  }
}

}  // namespace vexil
