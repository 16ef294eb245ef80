#pragma once

#include <optional>
#include <string>

namespace vexil {

// The signature an update installer must carry before the program keeps or
// starts it: a detached file beside it (its name with ".sig"), one line, the
// base64 of the 64-byte Ed25519 signature of the whole installer, made with
// the key of the product's publisher.

// The longest signature file that is read.
inline constexpr std::size_t kMaxSignatureBytes = 4096;

// The 64 bytes of a signature file's text; nothing, with the reason, for
// anything else (more than one line, not base64, another length).
std::optional<std::string> DecodeUpdateSignature(const std::string& text, std::string& reason);

// The check against one public key (base64 of its raw 32 bytes). Any
// thread; it holds no state but the key.
class TUpdateSignature {
 public:
  explicit TUpdateSignature(const std::string& publicKey);
  // Empty when the installer's signature file holds its signature by the
  // key; otherwise why not (no key, no or a bad signature file, an
  // installer that is no regular file of this user, another file or key).
  std::string Check(const std::string& installer) const;
  bool HasKey() const { return !key_.empty(); }

 private:
  std::string key_;  // the raw 32 bytes; empty without a usable key
  std::string keyProblem_;
};

// The key the program trusts: the machine-wide registry value
// "UpdatePublicKey" under "Software\Vexil" when it is set (the installation
// writes it; only the machine's administrator can change it), else the
// build's VEXIL_UPDATE_PUBLIC_KEY.
std::string TrustedUpdateKey();
// Installs the check of the trusted key as the update check of the local
// file layer; without a key every installer is refused, and the log says
// so once.
void InstallUpdateSignatureCheck();

}  // namespace vexil
