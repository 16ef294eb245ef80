/*
 * Encrypts secrets with AES-256-GCM under a key kept in a file, and gives them as base64 text fit
 * for storing. Protect makes the key file when it is missing, while Unprotect only reads it. The
 * key is loaded on first need and cached in the object under its mutex. Both directions must agree
 * on one layout: kMagic, nonce, encrypted body, tag.
 */
#include "foundation/DataProtector.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/PrivateFile.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

// With 5 bytes here, 12 of nonce and 16 of tag, a sealed value has 33 bytes more than its secret:
// 3 bytes of secret become 36, or 48 characters of base64.
constexpr std::string_view kMagic = "VXDP\x01";  // format tag and version, also authenticated
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

TCipherContext NewContext() {
  TCipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) {
    throw std::runtime_error("no cipher context");
  }
  return context;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* Bytes(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

std::string ToBase64(std::string_view data) {
  // The extra byte is for the terminating zero that EVP_EncodeBlock writes: 36 bytes of data need
  // 49 here, and the resize cuts the text to 48.
  std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(Bytes(text), Bytes(data), static_cast<int>(data.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

std::optional<std::string> FromBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string data(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(Bytes(data), Bytes(text), static_cast<int>(text.size()));
  if (length < 0) {
    return std::nullopt;
  }
  // The decoder counts padding as zero bytes.
  size_t padding = 0;
  // For example, "QQ==" decodes to 3 bytes, and its two padding signs leave 1 real byte.
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) {
    ++padding;
  }
  if (padding > 2) {
    return std::nullopt;
  }
  data.resize(static_cast<size_t>(length) - padding);
  return data;
}

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  // Failure must raise, since the buffer of zeros would otherwise serve as a key or nonce.
  if (RAND_bytes(Bytes(bytes), static_cast<int>(count)) != 1) {
    throw std::runtime_error("no random bytes");
  }
  return bytes;
}

std::optional<std::string> ReadKeyFile(const fs::path& keyFile) {
  const int fd = open(keyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  // One byte more than a key is asked for, so a file that is too long gives 33 bytes and is
  // refused like one that is too short.
  std::string key(kKeySize + 1, '\0');
  const ssize_t got = read(fd, key.data(), key.size());
  close(fd);
  if (got != static_cast<ssize_t>(kKeySize)) {
    return std::nullopt;
  }
  key.resize(kKeySize);
  return key;
}

}  // namespace

TDataProtector::TDataProtector(fs::path keyFile) : keyFile_(std::move(keyFile)) {}

fs::path TDataProtector::UserKeyFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An empty XDG_CONFIG_HOME counts as unset, and .config in the home folder is used instead.
  const fs::path base =
      config && *config ? fs::path(config) : fs::path(home ? home : "") / ".config";
  return base / "Vexil" / "protector.key";
}

std::optional<std::string> TDataProtector::Key(bool create) {
  // Held through reading and creating, so threads that share this object end up with the same key.
  // A failed read isn't cached, and the next call tries again.
  std::lock_guard lock(mutex_);
  if (!key_) {
    key_ = ReadKeyFile(keyFile_);
  }
  if (!key_ && create) {
    // Never replaced: that would lose every value protected with the old key.
    MakePrivateFolder(keyFile_.parent_path());
    CreatePrivateFile(keyFile_, RandomBytes(kKeySize));
    // Read back instead of keeping the bytes just made, so the key in use is the one that later
    // runs will find in the file.
    key_ = ReadKeyFile(keyFile_);
    if (!key_) {
      throw std::runtime_error("unusable key file " + keyFile_.string());
    }
  }
  return key_;
}

std::string TDataProtector::Protect(std::string_view secret) {
  const std::string key = *Key(true);
  // GCM must not see the same nonce twice under one key, so each call draws a new one. Equal
  // secrets therefore give different texts.
  const std::string nonce = RandomBytes(kNonceSize);
  std::string sealed(kMagic);
  sealed += nonce;
  const size_t bodyStart = sealed.size();
  // GCM keeps the length of the text, so the body takes exactly the secret's size and the tag
  // follows it directly.
  sealed.resize(bodyStart + secret.size() + kTagSize);

  TCipherContext context = NewContext();
  int length = 0;
  int tail = 0;
  // The order is fixed: the magic goes in first with no output buffer, which makes it
  // authenticated but not encrypted, then the secret, and the tag can be fetched only after the
  // final step.
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) !=
          1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, Bytes(kMagic),
                        static_cast<int>(kMagic.size())) != 1 ||
      EVP_EncryptUpdate(context.get(), Bytes(sealed) + bodyStart, &length, Bytes(secret),
                        static_cast<int>(secret.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), Bytes(sealed) + bodyStart + length, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          Bytes(sealed) + bodyStart + secret.size()) != 1) {
    throw std::runtime_error("encryption failed");
  }
  return ToBase64(sealed);
}

TDataProtector::TUnprotectResult TDataProtector::Unprotect(std::string_view stored) {
  const std::optional<std::string> sealed = FromBase64(stored);
  // Anything that isn't base64, is shorter than 33 bytes or lacks the magic is reported as Plain.
  // The returned secret is empty then, and the caller still holds the text itself.
  if (!sealed || sealed->size() < kMagic.size() + kNonceSize + kTagSize ||
      sealed->compare(0, kMagic.size(), kMagic) != 0) {
    return {TUnprotectStatus::Plain, {}};
  }
  std::optional<std::string> key;
  try {
    // No key is created here, because a new one could not open a value sealed earlier. An
    // exception counts as having no key.
    key = Key(false);
  } catch (...) {
  }
  if (!key) {
    return {TUnprotectStatus::Undecryptable, {}};
  }
  const std::string_view view(*sealed);
  const std::string_view nonce = view.substr(kMagic.size(), kNonceSize);
  const std::string_view body =
      view.substr(kMagic.size() + kNonceSize, view.size() - kMagic.size() - kNonceSize - kTagSize);
  std::string tag(view.substr(view.size() - kTagSize));
  std::string secret(body.size(), '\0');

  TCipherContext context = NewContext();
  int length = 0;
  int tail = 0;
  // The tag must be set before the final step, which checks it. Until that succeeds the decrypted
  // bytes are unproven, so on failure they are dropped and not returned.
  const bool ok =
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(*key), Bytes(nonce)) ==
          1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(kMagic),
                        static_cast<int>(kMagic.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), Bytes(secret), &length, Bytes(body),
                        static_cast<int>(body.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, Bytes(tag)) == 1 &&
      EVP_DecryptFinal_ex(context.get(), Bytes(secret) + length, &tail) == 1;
  if (!ok) {
    return {TUnprotectStatus::Undecryptable, {}};
  }
  return {TUnprotectStatus::Unprotected, std::move(secret)};
}

std::string ProtectForUser(std::string_view secret) {
  // The protector lives for this one call, so its cached key goes with it and the file is read
  // each time.
  return TDataProtector(TDataProtector::UserKeyFile()).Protect(secret);
}

TDataProtector::TUnprotectResult UnprotectForUser(std::string_view stored) {
  return TDataProtector(TDataProtector::UserKeyFile()).Unprotect(stored);
}

}  // namespace vexil
