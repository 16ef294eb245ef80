/*
 * Makes a throwaway Ed25519 key pair and uses it to sign bytes, handing out both the public key
 * and the signatures as Base64 text. The key is created in the constructor and freed in the
 * destructor, and every OpenSSL failure becomes an exception.
 */
#include "tests/support/UpdateSigning.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace vexil::test {
namespace {

EVP_PKEY* Key(void* key) {
  return static_cast<EVP_PKEY*>(key);
}

std::string Base64(const unsigned char* data, std::size_t size) {
  // Every 3 bytes begun take 4 characters, so 32 bytes give 44 and 64 give 88. The extra byte
  // holds the terminating zero the encoder writes, and the resize cuts it off again.
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(size));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

UpdateSigningKey::UpdateSigningKey() : key_(nullptr) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_keygen(context.get(), &made) != 1) {
    throw std::runtime_error("no Ed25519 key pair");
  }
  key_ = made;
}

UpdateSigningKey::~UpdateSigningKey() {
  EVP_PKEY_free(Key(key_));
}

std::string UpdateSigningKey::PublicKey() const {
  unsigned char raw[32];
  std::size_t size = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(Key(key_), raw, &size) != 1 || size != sizeof raw) {
    throw std::runtime_error("no public key");
  }
  return Base64(raw, size);
}

std::string UpdateSigningKey::Sign(const std::string& bytes) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  // No digest is named because Ed25519 does its own hashing; for the same reason the whole message
  // goes through the one-shot call.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, Key(key_)) != 1 ||
      EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    throw std::runtime_error("cannot sign");
  }
  return Base64(signature, size) + "\n";
}

}  // namespace vexil::test
