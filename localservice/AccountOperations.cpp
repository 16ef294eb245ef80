/*
 * Answers the account side of the SOAP interface: sign-up, passwords, limits, status flags and the
 * addresses and versions of tools. AddAccountOperations fills the handler table by operation name;
 * a handler takes its arguments from the TSoapCall by position, works on the call's account or
 * store and returns a TSoapValue. A failed check goes through Refuse, and the code after it relies
 * on Refuse not coming back.
 */
#include <string>

#include "localservice/SoapCall.h"

namespace vexil {
namespace {

std::int64_t FreeSpace(TSoapCall& call) {
  // Held at zero for an account that uses more than its limit: limit 100 with 130 used gives 0,
  // not -30.
  return std::max<std::int64_t>(0, call.account.spaceLimit - call.store.UsedSpace(call.account.id));
}

accountInfo InfoOf(TSoapCall& call) {
  const TServiceAccount& a = call.account;
  accountInfo info;
  // A publicOnly call learns just the active flag; all other fields but syncUser keep their
  // defaults. A new private field therefore has to be filled below this return.
  if (call.publicOnly) {
    info.activeUser = a.active;
    info.syncUser = true;
    return info;
  }
  info.accountPremium = a.premium;
  info.accountType = a.accountType;
  info.activeUser = a.active;
  info.banUser = a.banned;
  info.email = a.email;
  // 0 means no expiry, so the field is left alone instead of getting a date made from 0.
  if (a.expirationMs != 0) info.expirationDate = DateOf(a.expirationMs);
  info.freeSpace = FreeSpace(call);
  info.lastLogin = DateOf(NowMs());
  info.lockUser = a.locked;
  info.maxFileSize = a.maxFileSize;
  info.name = a.name;
  info.notOwnedSizeLimit = a.notOwnedSizeLimit;
  info.ownedSizeLimit = a.ownedSizeLimit;
  info.spaceLimit = a.spaceLimit;
  info.syncUser = true;
  info.verified = a.verified;
  return info;
}

// Sign-up: the first argument is the plain login, the second the client's
// tag followed by the password's "md5:" form.
TSoapValue SignUp(TSoapCall& call, const std::string& name) {
  const std::string login = call.Arg<std::string>(0);
  const std::string credentials = call.Arg<std::string>(1);
  // The last "md5:" counts, so a tag that holds the same letters does not cut the password short.
  // The prefix itself stays in the stored form.
  const std::size_t md5 = credentials.rfind("md5:");
  if (login.empty() || md5 == std::string::npos) Refuse("Invalid login or password");
  if (call.store.FindAccount(login)) Refuse("User with login " + login + " already exists");
  TServiceAccount account;
  account.login = login;
  // A login with "@" doubles as the address. A plain one leaves it empty, and RestorePassword
  // refuses the account while it is.
  account.email = login.find('@') == std::string::npos ? "" : login;
  account.password = credentials.substr(md5);
  account.name = name;
  account.verified = false;
  call.store.CreateAccount(account);
  return ToValue(std::string());
}

std::string Config(TSoapCall& call, const std::string& name) {
  return call.store.Config(name);
}

std::int64_t ConfigNumber(TSoapCall& call, const std::string& name, std::int64_t fallback) {
  return call.store.ConfigNumber(name, fallback);
}

TSoapValue ChangePassword(TSoapCall& call) {
  std::string password = call.Arg<std::string>(2);
  if (password.empty()) Refuse("Password must not be empty");
  // The change is made on a copy and written back whole; call.account keeps the old password for
  // the rest of this call.
  TServiceAccount account = call.account;
  account.password = password;
  call.store.UpdateAccount(account);
  return ToValue(std::string());
}

// The password reminder goes to the account's address; the service only
// keeps that it was asked for.
TSoapValue RestorePassword(TSoapCall& call) {
  const std::string email = call.Arg<std::string>(0);
  const auto account = call.store.FindAccount(email);
  // Finding an account is not enough: its recorded address must equal the argument too.
  if (email.empty() || !account || account->email != email) {
    Refuse("No account with the e-mail " + email);
  }
  return ToValue(std::string());
}

}  // namespace

void AddAccountOperations(TSoapHandlers& h) {
  h["login"] = [](TSoapCall&) { return ToValue(std::string()); };
  h["getAccountInfo"] = [](TSoapCall& c) { return ToValue(InfoOf(c)); };
  h["getFreeSpace"] = [](TSoapCall& c) { return ToValue(FreeSpace(c)); };
  h["getSpaceLimit"] = [](TSoapCall& c) { return ToValue(c.account.spaceLimit); };
  h["getMaxFileSize"] = [](TSoapCall& c) { return ToValue(c.account.maxFileSize); };
  h["getNotOwnedSizeLimit"] = [](TSoapCall& c) {
    // The limit comes from the config, or is 1073741824 without an entry; the account's own field
    // is what getAccountInfo reports.
    return ToValue(ConfigNumber(c, "notOwnedSizeLimit", 1LL << 30));
  };
  h["getOwnedSizeLimit"] = [](TSoapCall& c) {
    return ToValue(ConfigNumber(c, "ownedSizeLimit", 1LL << 30));
  };
  h["isVerified"] = [](TSoapCall& c) { return ToValue(c.account.verified); };
  h["isAccountActive"] = [](TSoapCall& c) { return ToValue(c.account.active); };
  h["isAccountBanned"] = [](TSoapCall& c) { return ToValue(c.account.banned); };
  h["isAccountPremium"] = [](TSoapCall& c) { return ToValue(c.account.premium); };
  h["isExistsLoginPassword"] = [](TSoapCall&) { return ToValue(true); };
  h["hasRightUpload"] = [](TSoapCall&) { return ToValue(true); };
  h["uploaderLoggedIn"] = [](TSoapCall&) { return ToValue(true); };
  h["getCurrentUploaderVersion"] = [](TSoapCall& c) {
    return ToValue(ConfigNumber(c, "uploaderVersion", 0));
  };
  h["signup"] = [](TSoapCall& c) { return SignUp(c, ""); };
  h["signupWithName"] = [](TSoapCall& c) {
    return SignUp(c, c.Arg<std::string>(2) + " " + c.Arg<std::string>(3));
  };
  h["verifyEmail"] = [](TSoapCall&) {
    baseResponse reply;
    reply.success = true;
    reply.message = "Verification e-mail sent";
    return ToValue(reply);
  };
  h["changePassword"] = ChangePassword;
  h["restorePassword"] = RestorePassword;
  h["getToolUrl"] = [](TSoapCall& c) {
    // Arguments "sync" and "linux" read the config key "tool.sync.linux.url"; getToolVersion
    // differs only in the ending.
    return ToValue(
        Config(c, "tool." + c.Arg<std::string>(0) + "." + c.Arg<std::string>(1) + ".url"));
  };
  h["getToolVersion"] = [](TSoapCall& c) {
    return ToValue(
        Config(c, "tool." + c.Arg<std::string>(0) + "." + c.Arg<std::string>(1) + ".version"));
  };
  h["getToolList"] = [](TSoapCall&) { return ToValue(stringArray{}); };
}

}  // namespace vexil
