// Signing in, the account's state flags, the password operations and the
// uploader registration of the wrapper.
#include "foundation/Exceptions.h"
#include "foundation/TextTable.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/MyWebJax.h"
#include "serverapi/ReplyValues.h"

namespace vexil {
namespace {

// A state flag of the account: failures reach the caller through `isError`.
TJaxOperation FlagOperation(const char* name, bool& isError) {
  TJaxOperation op(name, TEndPolicy::epLogFlag);
  op.isError = &isError;
  return op;
}

std::string AttemptColon(int attempt) {
  return "attempt:" + std::to_string(attempt);
}

}  // namespace

bool TMyWebJax::AccountFlag(const TJaxOperation& op) {
  bool result = false;
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = web.Call<bool>(op.name, ids.identity, ids.credentials);
  });
  return result;
}

std::string TMyWebJax::login(bool /*AWithoutLoginForm*/) {
  std::string result = "Cannot execute login";
  // The sign-in is what a wait for the user's sign-in waits for: it passes
  // that wait (a re-login checks the new credentials while it is raised).
  TJaxOperation op("login", TEndPolicy::epRaise, TGateKind::gkSignUp);
  // A refusal of the credentials is this operation's answer; it raises no
  // sign-in request of its own.
  op.afterLog = [&](std::exception& E) {
    if (!IsReloginText(E.what())) return false;
    result = E.what();
    return true;
  };
  op.onStop = [&](std::exception& E) { result = E.what(); };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = web.Call<std::string>("login", ids.identity, ids.credentials);
  });
  return result;
}

bool TMyWebJax::verifyEmail() {
  bool refused = false;
  TJaxOperation op("verifyEmail", TEndPolicy::epRaise, TGateKind::gkSignUp);
  // The service's explicit refusal is not tried again.
  op.afterLog = [&](std::exception&) -> bool {
    if (refused) throw TExecuteException(op.name);
    return false;
  };
  return Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    const auto reply =
        CallForObject<baseResponse>(web, "verifyEmail", ids.identity, ids.credentials);
    if (reply && reply->success) return;
    refused = true;
    throw TMyException(reply ? reply->errorMessage.value_or("") : "");
  });
}

bool TMyWebJax::isAccountPremium(bool& isError) {
  return AccountFlag(FlagOperation("isAccountPremium", isError));
}

bool TMyWebJax::isAccountActive(bool& isError) {
  return AccountFlag(FlagOperation("isAccountActive", isError));
}

bool TMyWebJax::isAccountBanned(bool& isError) {
  return AccountFlag(FlagOperation("isAccountBanned", isError));
}

bool TMyWebJax::isExistsLoginPassword(bool& isError) {
  bool result = false;
  TJaxOperation op = FlagOperation("isExistsLoginPassword", isError);
  op.addOn = AttemptColon;
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = web.Call<bool>("isExistsLoginPassword", ids.identity, ids.credentials);
  });
  return result;
}

bool TMyWebJax::hasRightUpload(bool& isError) {
  bool result = false;
  TJaxOperation op = FlagOperation("hasRightUpload", isError);
  op.identify = nullptr;
  Execute(op, [&](THTTPRIOEx& web, const TIdentification&) {
    result = web.Call<bool>("hasRightUpload");
  });
  return result;
}

std::int64_t TMyWebJax::getSpaceLimit() {
  std::int64_t result = -1;
  TJaxOperation op("getSpaceLimit", TEndPolicy::epLog);
  op.addOn = AttemptColon;
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = web.Call<std::int64_t>("getSpaceLimit", ids.identity, ids.credentials);
  });
  return result;
}

std::string TMyWebJax::changePassword(const std::string& NewPsw) {
  std::string result;
  TJaxOperation op("changePassword", TEndPolicy::epQuiet);
  op.onStop = [&](std::exception& E) { result = E.what(); };
  const bool answered = Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = web.Call<std::string>("changePassword", ids.identity, ids.credentials, NewPsw);
  });
  // No attempt reached the service: that is no success, whose answer is empty.
  if (!answered && result.empty()) result = TranslatedText("Errors", "programExecution");
  return result;
}

bool TMyWebJax::uploaderLoggedIn(const std::string& uploaderVersion, const std::string& macAddress,
                                 bool& isError) {
  bool result = false;
  Execute(FlagOperation("uploaderLoggedIn", isError),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            result = web.Call<bool>("uploaderLoggedIn", ids.identity, ids.credentials,
                                    uploaderVersion, macAddress);
          });
  return result;
}

std::int64_t TMyWebJax::getCurrentUploaderVersion() {
  std::int64_t result = 0;
  TJaxOperation op("getCurrentUploaderVersion", TEndPolicy::epLog);
  op.identify = nullptr;
  Execute(op, [&](THTTPRIOEx& web, const TIdentification&) {
    result = web.Call<std::int64_t>("getCurrentUploaderVersion");
  });
  return result;
}

std::string TMyWebJax::ResetPassword(const std::string& EMail) {
  std::string result;
  // Asked from the sign-in window: no signed-in account to wait for.
  TJaxOperation op("ResetPassword", TEndPolicy::epQuiet, TGateKind::gkSignUp);
  op.identify = nullptr;
  // Whatever went wrong last is the reason the user reads.
  op.beforeLog = [&](std::exception& E) {
    result = E.what();
    return false;
  };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification&) {
    result = web.Call<std::string>("restorePassword", EMail);
  });
  return result;
}

}  // namespace vexil
