/*
 * Keeps the client's settings as registry values, mostly below kUserKey for the user and
 * kMachineKey for the machine. An operation opens a Registry on the root it needs, reads through
 * ReadText or ReadFlag, which raise on a wrong type, and runs inside Guarded, which turns an
 * exception into a log entry and a neutral answer. GetMD5CheckId works without Guarded and lets
 * its exceptions out. Account flags take the same path as global flags, with the hash of the login
 * as the subkey.
 */
#include "foundation/AppRegistry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/TextTable.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "platform/System.h"

namespace vexil {
namespace {

// Names both the Run value and the autostart entry, so switching autorun off finds what switching
// it on wrote.
constexpr const char* kProductName = "Vexil";
// The keys below are built from this one during static initialisation, which follows the order of
// definition, so it must stay above them.
const std::string kUserKey = "\\SOFTWARE\\Vexil";
const std::string kFolderPathKey = kUserKey + "\\FolderPath";
const std::string kRecentKey = kUserKey + "\\Recent";
const std::string kMD5Key = "\\Software\\Vexil";
const std::string kMD5SubKey = kMD5Key + "\\CheckMD5ID";
const std::string kRunKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kMachineKey = "Software\\Vexil";
constexpr const char* kExitDlg = "ExitDlg";

// The value's text; nothing when it is missing; raises for another type.
std::optional<std::string> ReadText(Registry& reg, const std::string& key,
                                    const std::string& name) {
  const auto value = reg.ReadValue(key, name);
  if (!value) return std::nullopt;
  if (value->type != RegType::String) {
    throw ERegistryException("Invalid data type for '" + name + "'");
  }
  return value->bytes;
}

// A flag (REG_DWORD, 0 is false); nothing when missing; raises for another type.
std::optional<bool> ReadFlag(Registry& reg, const std::string& key, const std::string& name) {
  const auto value = reg.ReadValue(key, name);
  if (!value) return std::nullopt;
  if (value->type != RegType::Dword) {
    throw ERegistryException("Invalid data type for '" + name + "'");
  }
  return value->number != 0;
}

// The platform's strict reading of a Boolean text: nothing when it is none.
std::optional<bool> StrictBool(const std::string& text) {
  // A text that can't be read takes the default, so it gives false here and true on the next line;
  // only a real Boolean gives the same answer twice.
  const bool value = StrToBoolOrDefault(text, false);
  return value == StrToBoolOrDefault(text, true) ? std::optional(value) : std::nullopt;
}

// Called inside the Guarded bodies, so an empty name ends as a log entry and not as an exception
// at the caller.
void CheckFlagName(const std::string& Name) {
  if (Name.empty()) {
    throw TMyException(TranslatedText("Common", "flagCantBeEmpty"));
  }
}

// The type of `neutral` fixes the result type, so a body must return something that converts to
// it. Operations without a result pass 0 and return 0.
template <class R, class F>
R Guarded(const char* operation, R neutral, F&& body) {
  return CatchAndLog((std::string("TAppRegistry.") + operation).c_str(), neutral,
                     std::forward<F>(body));
}

}  // namespace

TAppRegistry::TAppRegistry(TLoginSource currentLogin) : FCurrentLogin(std::move(currentLogin)) {}

// The quotes keep a path with spaces in one piece. GetAutorun compares the stored command with
// this text, so a change of format here makes it rewrite existing entries.
std::string TAppRegistry::AutorunCommand() {
  return "\"" + ExecutablePath() + "\" -startup";
}

std::string TAppRegistry::LoginKey(const std::string& login) {
  return TMyProc::GetStringMD5(login);
}

// Without a login source the login counts as empty text, and its hash still names a subkey, so the
// result is not kUserKey itself.
std::string TAppRegistry::UserKey() const {
  return kUserKey + "\\" + LoginKey(FCurrentLogin ? FCurrentLogin() : std::string());
}

// The logins lie in values numbered without gaps from Value0, so the count is also the next free
// number: with Value0 and Value1 stored, a new login becomes Value2.
void TAppRegistry::AddLoginRecent(const std::string& Value) {
  Guarded("AddLoginRecent", 0, [&] {
    if (Value.empty()) return 0;
    const auto present = GetLoginRecent();
    const std::size_t count = present ? present->size() : 0;
    for (std::size_t i = 0; i < count; ++i) {
      // A login that differs only in case counts as present and keeps its place and its first
      // spelling.
      if (SameText((*present)[i], Value)) return 0;
    }
    Registry(RegRoot::CurrentUser).WriteString(kRecentKey, "Value" + std::to_string(count), Value);
    return 0;
  });
}

std::optional<std::vector<std::string>> TAppRegistry::GetLoginRecent() {
  using TLogins = std::optional<std::vector<std::string>>;
  return Guarded("GetLoginRecent", TLogins(), [&]() -> TLogins {
    Registry reg(RegRoot::CurrentUser);
    std::vector<std::string> logins;
    // The first missing or empty value ends the list: with Value0 and Value2 stored, only Value0
    // is returned. A value of another type raises, and the whole answer is then nothing.
    for (int i = 0;; ++i) {
      const auto login = ReadText(reg, kRecentKey, "Value" + std::to_string(i));
      if (!login || login->empty()) break;
      logins.push_back(*login);
    }
    return logins.empty() ? TLogins() : TLogins(std::move(logins));
  });
}

void TAppRegistry::ClearSyncFolderPath() {
  Guarded("ClearSyncFolderPath", 0, [&] {
    Registry(RegRoot::CurrentUser).DeleteKey(kFolderPathKey);
    return 0;
  });
}

// Each folder is one value named by its id in decimal, and an empty path removes that value. A
// failed store raises only as far as Guarded, so the caller isn't told.
void TAppRegistry::SetSyncFolderPath(const std::string& Path, std::int64_t Id) {
  Guarded("SetSyncFolderPath", 0, [&] {
    Registry reg(RegRoot::CurrentUser);
    if (Path.empty()) {
      reg.DeleteValue(kFolderPathKey, std::to_string(Id));
    } else {
      // The shell extension would not see the folder: said in the log.
      if (!reg.WriteString(kFolderPathKey, std::to_string(Id), Path)) {
        throw TMyException("The sync folder's path could not be stored: " + Path);
      }
    }
    return 0;
  });
}

std::string TAppRegistry::GetSyncFolderPath(std::int64_t Id) {
  return Guarded("GetSyncFolderPath", std::string(), [&] {
    Registry reg(RegRoot::CurrentUser);
    std::string name = std::to_string(Id);
    // Id 0 stands for no particular folder: the first value name that the registry lists is taken,
    // and the answer is empty when there is none.
    if (Id == 0) {
      const auto names = reg.ValueNames(kFolderPathKey);
      if (names.empty()) return std::string();
      name = names.front();
    }
    return ReadText(reg, kFolderPathKey, name).value_or("");
  });
}

bool TAppRegistry::GetAutorun() {
  return Guarded("GetAutorun", false, [&] {
    Registry reg(RegRoot::LocalMachine);
    if (!reg.Writable() || !reg.KeyExists(kRunKey)) return false;
    const std::string command = ReadText(reg, kRunKey, kProductName).value_or("");
    if (command.empty()) return false;
    // This getter may also write: when the stored command is not that of the running program, for
    // example after it was moved, the entry is brought up to date. Case differences don't count.
    if (!SameText(command, AutorunCommand())) {
      reg.WriteString(kRunKey, kProductName, AutorunCommand());
    }
    return true;
  });
}

void TAppRegistry::SetAutorun(bool Value) {
  Guarded("SetAutorun", 0, [&] {
    // The Run key always exists where the program came from; here it is made.
    Registry reg(RegRoot::CurrentUser);
    // Autorun is kept in two places, and both branches must treat them alike. If the registry step
    // raises, the autostart entry is left as it was.
    if (Value) {
      reg.WriteString(kRunKey, kProductName, AutorunCommand());
      WriteAutostartEntry(kProductName, {ExecutablePath(), "-startup"});
    } else {
      reg.DeleteValue(kRunKey, kProductName);
      RemoveAutostartEntry(kProductName);
    }
    return 0;
  });
}

void TAppRegistry::SetBoolFlag(const std::string& Name, bool Value, const std::string& SubKey) {
  Guarded("SetBoolFlag", 0, [&] {
    CheckFlagName(Name);
    // An empty SubKey addresses the global flags directly in the product key; SetUserFlag passes
    // the login's hash here. GetBoolFlag must build the key in the same way.
    const std::string key = SubKey.empty() ? kUserKey : kUserKey + "\\" + SubKey;
    Registry(RegRoot::CurrentUser).WriteDword(key, Name, Value ? 1 : 0);
    return 0;
  });
}

bool TAppRegistry::GetBoolFlag(const std::string& Name, const std::string& SubKey) {
  return Guarded("GetBoolFlag", false, [&] {
    CheckFlagName(Name);
    const std::string key = SubKey.empty() ? kUserKey : kUserKey + "\\" + SubKey;
    Registry reg(RegRoot::CurrentUser);
    // A missing flag reads as false, and so does one that raises, so callers can't tell these from
    // a stored false.
    return ReadFlag(reg, key, Name).value_or(false);
  });
}

bool TAppRegistry::GetUserFlag(const std::string& Name) {
  // The login is asked for on each call, so after a change of account the flags of the new one are
  // used.
  return GetBoolFlag(Name, LoginKey(FCurrentLogin ? FCurrentLogin() : std::string()));
}

void TAppRegistry::SetUserFlag(const std::string& Name, bool Value) {
  SetBoolFlag(Name, Value, LoginKey(FCurrentLogin ? FCurrentLogin() : std::string()));
}

bool TAppRegistry::GetExitDlgFlag() {
  return GetUserFlag(kExitDlg);
}

void TAppRegistry::SetExitDlgFlag(bool Value) {
  SetUserFlag(kExitDlg, Value);
}

void TAppRegistry::DeleteUserKey() {
  Guarded("DeleteUserKey", 0, [&] {
    // The key is worked out from the login at this moment, so call this while the account to be
    // removed is still the current one. Recent logins and sync folder paths lie beside this key,
    // not below it.
    Registry(RegRoot::CurrentUser).DeleteKey(UserKey());
    return 0;
  });
}

std::string TAppRegistry::GetInstalledBuild() {
  return Guarded("GetInstalledBuild", std::string(), [&] {
    Registry reg(RegRoot::LocalMachine);
    return ReadText(reg, kMachineKey, "Build").value_or("");
  });
}

std::string TAppRegistry::GetInstallSource() {
  return Guarded("GetInstallSource", std::string(), [&] {
    Registry reg(RegRoot::LocalMachine);
    return ReadText(reg, kMachineKey, "Source").value_or("");
  });
}

bool TAppRegistry::GetMultiLanguage() {
  return Guarded("GetMultiLanguage", false, [&] {
    Registry reg(RegRoot::LocalMachine);
    // A missing or unreadable text gives false without a log entry, unlike in GetMediaSearch,
    // where an unreadable text raises.
    return StrToBoolOrDefault(ReadText(reg, kMachineKey, "MultiLanguage").value_or(""), false);
  });
}

bool TAppRegistry::GetSourceInStat() {
  return Guarded("GetSourceInStat", false, [&] {
    Registry reg(RegRoot::LocalMachine);
    return StrToBoolOrDefault(ReadText(reg, kMachineKey, "SourceInStat").value_or(""), false);
  });
}

bool TAppRegistry::GetMediaSearch() {
  // Taken before the registry is touched, because it answers both for a missing value and for a
  // failed read.
  const bool fallback = FCheckMediaSearch.load();
  return Guarded("GetMediaSearch", fallback, [&] {
    Registry reg(RegRoot::LocalMachine);
    const auto text = ReadText(reg, kMachineKey, "CheckMediaSearch");
    if (!text) return fallback;
    const auto value = StrictBool(*text);
    if (!value) throw ERegistryException("'" + *text + "' is not a valid boolean value");
    return *value;
  });
}

void TAppRegistry::SetMediaSearch(bool Value) {
  // Stored in memory first, so that GetMediaSearch answers with it even when the registry holds no
  // value.
  FCheckMediaSearch.store(Value);
  Guarded("SetMediaSearch", 0, [&] {
    Registry reg(RegRoot::LocalMachine);
    if (reg.KeyExists(kMachineKey)) {
      // Written as text because GetMediaSearch reads it with ReadText, which raises on a number.
      reg.WriteString(kMachineKey, "CheckMediaSearch", Value ? "True" : "False");
    }
    return 0;
  });
}

void TAppRegistry::SetLanguage(const std::string& Key) {
  Guarded("SetLanguage", 0, [&] {
    Registry reg(RegRoot::LocalMachine);
    if (reg.KeyExists(kMachineKey)) reg.WriteString(kMachineKey, "Install_Lang_Key", Key);
    return 0;
  });
}

std::int64_t TAppRegistry::GetMD5CheckId() {
  Registry reg(RegRoot::CurrentUser);
  const auto text = ReadText(reg, kMD5SubKey, "CheckMD5ID");
  if (!text) return 0;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old error would make a good number
  // look bad.
  errno = 0;
  const long long value = std::strtoll(text->c_str(), &end, 10);
  // The whole text must be one number in range: "12a" stops before the end and gives 0, the same
  // answer as for a missing value.
  const bool number = !text->empty() && end == text->c_str() + text->size() && errno == 0;
  return number ? static_cast<std::int64_t>(value) : 0;
}

void TAppRegistry::SetMD5CheckId(std::int64_t Value) {
  Guarded("SetMD5CheckId", 0, [&] {
    Registry(RegRoot::CurrentUser).WriteString(kMD5SubKey, "CheckMD5ID", std::to_string(Value));
    return 0;
  });
}

}  // namespace vexil
