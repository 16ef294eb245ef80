// The account and sign-up operations of the wrapper.
#include "foundation/DateTime.h"
#include "foundation/Globals.h"
#include "serverapi/Account.h"
#include "serverapi/MyWebJax.h"
#include "serverapi/ResponseConverters.h"

namespace vexil {
namespace {

void FillAccountInfo(const accountInfo& reply, TAccountInfo& info) {
  info.AccountPremium = reply.accountPremium;
  info.ActiveUser = reply.activeUser;
  info.BanUser = reply.banUser;
  info.FreeSpace = reply.freeSpace;
  info.MaxFileSize = reply.maxFileSize;
  info.NotOwnedSizeLimit = reply.notOwnedSizeLimit;
  info.OwnedSizeLimit = reply.ownedSizeLimit;
  info.SpaceLimit = reply.spaceLimit;
  info.SyncUser = reply.syncUser;
  info.Verified = reply.verified;
  info.Name = reply.name.value_or("");
  info.Email = reply.email.value_or("");
  info.Locked = reply.lockUser;
  info.LastLogin = reply.lastLogin ? ServerDateTime(*reply.lastLogin) : Now();
  // A reply without an expiration date leaves ExpirationDate as the caller's TAccountInfo already
  // had it, so the caller must pass a freshly constructed one, as GetAccountInfo does.
  if (reply.expirationDate) info.ExpirationDate = ServerDateTime(*reply.expirationDate);
  // The cast keeps only the low eight bits: an account type of 3 stays 3, while 256 would become
  // 0.
  info.AccountType = static_cast<std::uint8_t>(reply.accountType);
}

// The operations that read one number of the account with its identification.
std::int64_t AccountNumber(const char* operation, const TIdentification& ids, THTTPRIOEx& web) {
  return web.Call<std::int64_t>(operation, ids.identity, ids.credentials);
}

// An operation whose server operation takes no identification.
TJaxOperation Unidentified(const char* name) {
  TJaxOperation op(name, TEndPolicy::epLog);
  op.identify = nullptr;
  return op;
}

}  // namespace

// The return value tells whether the operation succeeded, not whether the account is verified.
// AVerified is assigned only once the server has answered, so after a failure it still holds what
// the caller put there.
bool TMyWebJax::IsVerified(bool& AVerified) {
  return Execute(TJaxOperation("IsVerified"), [&](THTTPRIOEx& web, const TIdentification& ids) {
    AVerified = web.Call<bool>("isVerified", ids.identity, ids.credentials);
  });
}

// Reads the stored login and password and hands them to the overload below, so both forms share
// the same error handling.
TAccountInfo TMyWebJax::GetAccountInfo() {
  const TAccount& account = Account();
  return GetAccountInfo(account.FLogin.Get(), account.password.Get());
}

TAccountInfo TMyWebJax::GetAccountInfo(const std::string& ALogin, const std::string& APassword) {
  TAccountInfo info;
  // The bare throw in onStop rethrows the exception being handled, so the hook must be invoked
  // from inside a catch block; elsewhere it would end the program.
  TJaxOperation op("GetAccountInfo");
  // Replaces the identification with one built from the arguments, so a login other than the
  // stored one can be asked about.
  op.identify = [&] { return LoginIdentification(ALogin, APassword); };
  // The caller sees the server's own refusal.
  op.onStop = [](std::exception&) { throw; };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    FillAccountInfo(web.Call<accountInfo>("getAccountInfo", ids.identity, ids.credentials), info);
  });
  return info;
}

std::string TMyWebJax::signUp(const std::string& login, const std::string& password) {
  return SignUp("signUp", login, password, [](THTTPRIOEx& web, const TIdentification& ids) {
    return web.Call<std::string>("signup", ids.identity, ids.credentials);
  });
}

std::string TMyWebJax::signUpWithName(const std::string& login, const std::string& password,
                                      const std::string& FirstName, const std::string& LastName) {
  return SignUp("signUpWithName", login, password,
                [&](THTTPRIOEx& web, const TIdentification& ids) {
                  return web.Call<std::string>("signupWithName", ids.identity, ids.credentials,
                                               FirstName, LastName);
                });
}

// Both public sign-ups come here and differ only in the attempt they pass. The returned string
// carries either the server's answer or the text of the refusal, and is empty when neither lambda
// has run. Both lambdas write to the local result, which is read only after Execute has returned.
std::string TMyWebJax::SignUp(const char* name, const std::string& login,
                              const std::string& password, const TTextAttempt& attempt) {
  std::string result;
  TJaxOperation op(name, TEndPolicy::epRaise, TGateKind::gkSignUp);
  op.identify = [&] { return SignUpIdentification(login, password); };
  // The service's refusal is the answer for the user.
  op.onStop = [&](std::exception& E) { result = E.what(); };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) { result = attempt(web, ids); });
  return result;
}

std::int64_t TMyWebJax::getFreeSpace() {
  // The start value -1 marks a missing answer, so that it differs from a real answer of 0.
  std::int64_t result = -1;
  Execute(TJaxOperation("getFreeSpace"), [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = AccountNumber("getFreeSpace", ids, web);
  });
  return result;
}

std::int64_t TMyWebJax::getMaxFileSize() {
  std::int64_t result = -1;
  Execute(TJaxOperation("getMaxFileSize", TEndPolicy::epLog),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            result = AccountNumber("getMaxFileSize", ids, web);
          });
  return result;
}

std::int64_t TMyWebJax::getOwnedSizeLimit() {
  std::int64_t result = -1;
  // The identification parameter stays unnamed because the limit is asked for without any account
  // data.
  Execute(Unidentified("getOwnedSizeLimit"), [&](THTTPRIOEx& web, const TIdentification&) {
    result = web.Call<std::int64_t>("getOwnedSizeLimit");
  });
  return result;
}

std::int64_t TMyWebJax::getNotOwnedSizeLimit() {
  std::int64_t result = -1;
  Execute(Unidentified("getNotOwnedSizeLimit"), [&](THTTPRIOEx& web, const TIdentification&) {
    result = web.Call<std::int64_t>("getNotOwnedSizeLimit");
  });
  return result;
}

}  // namespace vexil
