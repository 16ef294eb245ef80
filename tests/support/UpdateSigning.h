#pragma once

#include <string>

namespace vexil::test {

// An Ed25519 key pair made for one test (no private key is kept anywhere):
// its public key in the form the program is given it, and the detached
// signatures of installers as their publisher makes them.
class UpdateSigningKey {
 public:
  UpdateSigningKey();
  ~UpdateSigningKey();
  UpdateSigningKey(const UpdateSigningKey&) = delete;
  UpdateSigningKey& operator=(const UpdateSigningKey&) = delete;

  // Base64 of the raw 32 bytes.
  std::string PublicKey() const;
  // Base64 of the 64-byte signature of `bytes`, one line with its newline.
  std::string Sign(const std::string& bytes) const;

 private:
  void* key_;  // EVP_PKEY
};

}  // namespace vexil::test
