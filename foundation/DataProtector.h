#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vexil {

// Keeps secrets that must be stored (the proxy password, the share passwords
// of folders) readable by this user on this machine only: AES-256-GCM with a
// random key of this user, kept in a file of mode 0600 in a 0700 folder and
// made on first use. Protected values are Base64 text, so they fit in XML
// elements and database text columns.
class TDataProtector {
 public:
  enum class TUnprotectStatus {
    Plain,          // not a protected value at all (e.g. stored in clear by an older version)
    Unprotected,    // decrypted
    Undecryptable,  // protected, but not with this user's key, or damaged
  };
  struct TUnprotectResult {
    TUnprotectStatus status = TUnprotectStatus::Plain;
    std::string text;  // the secret when Unprotected, else empty
  };

  explicit TDataProtector(std::filesystem::path keyFile);

  // The protected form of `secret`. Raises std::runtime_error (or a
  // std::system_error of the key file) when no key can be had.
  std::string Protect(std::string_view secret);
  // Never raises; a missing key file makes every protected value Undecryptable.
  TUnprotectResult Unprotect(std::string_view stored);

  // The key file of the current user: "protector.key" in the folder Vexil of
  // the user's configuration folder.
  static std::filesystem::path UserKeyFile();

 private:
  // The key, read or (with `create`) made; nullopt when there is none.
  std::optional<std::string> Key(bool create);

  std::filesystem::path keyFile_;
  std::mutex mutex_;
  std::optional<std::string> key_;
};

// Protect and Unprotect with the current user's key.
std::string ProtectForUser(std::string_view secret);
TDataProtector::TUnprotectResult UnprotectForUser(std::string_view stored);

}  // namespace vexil
