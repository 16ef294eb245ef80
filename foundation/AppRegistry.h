#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/MyProcDialogs.h"

namespace vexil {

// A registry value that is not what the program reads there (another type).
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// Every registry value of the client: the sync folder paths the shell
// extension reads, start at login, flags (global and per account), recent
// logins, the installer's values and the resume point of the MD5 check.
// The per-account flags double as the message boxes' don't-ask store.
class IRegistry : public IUserFlags {
 public:
  virtual void AddLoginRecent(const std::string& Value) = 0;
  virtual void ClearSyncFolderPath() = 0;
  virtual bool GetAutorun() = 0;
  virtual bool GetBoolFlag(const std::string& Name, const std::string& SubKey) = 0;
  // GetUserFlag: from IUserFlags.
  virtual std::string GetInstalledBuild() = 0;
  // Nothing when no login is stored.
  virtual std::optional<std::vector<std::string>> GetLoginRecent() = 0;
  virtual bool GetMediaSearch() = 0;
  virtual bool GetMultiLanguage() = 0;
  virtual bool GetExitDlgFlag() = 0;
  virtual std::string GetInstallSource() = 0;
  virtual bool GetSourceInStat() = 0;
  virtual std::string GetSyncFolderPath(std::int64_t Id) = 0;
  virtual void SetAutorun(bool Value) = 0;
  virtual void SetBoolFlag(const std::string& Name, bool Value, const std::string& SubKey) = 0;
  // SetUserFlag: from IUserFlags.
  virtual void SetExitDlgFlag(bool Value) = 0;
  virtual void SetMediaSearch(bool Value) = 0;
  virtual void SetLanguage(const std::string& Key) = 0;
  virtual void SetSyncFolderPath(const std::string& Path, std::int64_t Id) = 0;
  virtual void DeleteUserKey() = 0;
  // Raises what goes wrong; every other operation logs it and answers its default.
  virtual std::int64_t GetMD5CheckId() = 0;
  virtual void SetMD5CheckId(std::int64_t Value) = 0;
};

// The client's registry store on the hives of the platform. Every call opens
// the hive afresh, so values that the installer or another instance changed
// are seen at once; the one state is the media-search default.
class TAppRegistry : public IRegistry {
 public:
  // The signed-in account's login; its MD5 names the account's key.
  using TLoginSource = std::function<std::string()>;
  explicit TAppRegistry(TLoginSource currentLogin);

  void AddLoginRecent(const std::string& Value) override;
  void ClearSyncFolderPath() override;
  bool GetAutorun() override;
  bool GetBoolFlag(const std::string& Name, const std::string& SubKey) override;
  bool GetUserFlag(const std::string& Name) override;
  std::string GetInstalledBuild() override;
  std::optional<std::vector<std::string>> GetLoginRecent() override;
  bool GetMediaSearch() override;
  bool GetMultiLanguage() override;
  bool GetExitDlgFlag() override;
  std::string GetInstallSource() override;
  bool GetSourceInStat() override;
  std::string GetSyncFolderPath(std::int64_t Id) override;
  void SetAutorun(bool Value) override;
  void SetBoolFlag(const std::string& Name, bool Value, const std::string& SubKey) override;
  void SetUserFlag(const std::string& Name, bool Value) override;
  void SetExitDlgFlag(bool Value) override;
  void SetMediaSearch(bool Value) override;
  void SetLanguage(const std::string& Key) override;
  void SetSyncFolderPath(const std::string& Path, std::int64_t Id) override;
  void DeleteUserKey() override;
  std::int64_t GetMD5CheckId() override;
  void SetMD5CheckId(std::int64_t Value) override;

  // The command that starts the running program at login.
  static std::string AutorunCommand();
  // The account's key below the product key: the MD5 of the login in hex.
  static std::string LoginKey(const std::string& login);

 private:
  std::string UserKey() const;

  TLoginSource FCurrentLogin;
  std::atomic<bool> FCheckMediaSearch{false};
};

}  // namespace vexil
