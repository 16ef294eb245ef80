/*
 * Decides whether an installer file matches the Ed25519 signature stored beside it.
 * InstallUpdateSignatureCheck reads the key once, builds one TUpdateSignature from it and
 * registers a callback that answers with an empty text for a match and a reason otherwise. Check
 * works from the key to the signature file to the mapped installer, and the first problem ends it.
 * The download uses DecodeUpdateSignature too, to test a fetched signature's form before storing
 * it.
 */
#include "app/update/UpdateSignature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "foundation/BuildSettings.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "platform/PrivateFile.h"
#include "platform/Registry.h"
#include "serverapi/SoapTypes.h"

namespace vexil {
namespace {

constexpr std::size_t kSignatureSize = 64;
constexpr std::size_t kKeySize = 32;

// Accepts padding only in the last two places: "QUI=" and "QQ==" pass, "Q===" does not, as its
// first "=" is at 1 and 4 - 2 is 2. The size test comes first, so the subtraction cannot wrap
// below zero.
bool IsBase64Text(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  const std::size_t padding = text.find('=');
  if (padding != std::string::npos &&
      (padding < text.size() - 2 || text.find_first_not_of('=', padding) != std::string::npos)) {
    return false;
  }
  for (const char c : text.substr(0, padding)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') return false;
  }
  return true;
}

// The bytes of a base64 text, or nothing.
std::optional<std::string> Base64Bytes(const std::string& text) {
  // The strict test runs before decoding, so the result does not depend on how DecodeBase64 treats
  // stray characters.
  if (!IsBase64Text(text)) return std::nullopt;
  try {
    const TByteDynArray bytes = DecodeBase64(text);
    return std::string(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The installer's bytes, mapped from the file opened without following a
// link: only a regular file of this user counts.
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& path) {
    // With O_NOFOLLOW the open fails when the last part of the path is a symbolic link. The checks
    // below question the open descriptor, not the path, so they concern the very file that is
    // mapped.
    fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
      problem_ = "The installer cannot be read: " + std::string(std::strerror(errno));
      return;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
      problem_ = "The installer is not a file of this user";
      return;
    }
    size_ = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file stays unmapped without counting as a
    // problem; Data then supplies a valid address to go with size 0.
    if (size_ == 0) return;
    void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapped == MAP_FAILED) {
      problem_ = "The installer cannot be read: " + std::string(std::strerror(errno));
      return;
    }
    data_ = static_cast<const unsigned char*>(mapped);
  }
  // The early returns of the constructor leave the descriptor open, and it is closed here. A copy
  // would unmap and close a second time, hence the deleted copy operations.
  ~TMappedFile() {
    if (data_ != nullptr) munmap(const_cast<unsigned char*>(data_), size_);
    if (fd_ >= 0) close(fd_);
  }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  const std::string& Problem() const { return problem_; }
  const unsigned char* Data() const {
    static const unsigned char kNone = 0;
    return data_ != nullptr ? data_ : &kNone;
  }
  std::size_t Size() const { return size_; }

 private:
  int fd_ = -1;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::string problem_;
};

// Ed25519 takes the whole message in one call and no separate digest, which is why the digest
// argument is null and the file is mapped whole. EVP_DigestVerify can report an error as well as a
// mismatch; comparing with 1 turns both into false.
bool Verified(const std::string& key, const std::string& signature, const TMappedFile& file) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(key.data()), key.size()),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  return publicKey && context &&
         EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), file.Data(), file.Size()) == 1;
}

}  // namespace

std::optional<std::string> DecodeUpdateSignature(const std::string& text, std::string& reason) {
  std::string line = text;
  // One line ending is dropped, "\n" or "\r\n". A second one stays in the text and is refused by
  // the next test.
  if (line.ends_with("\n")) line.pop_back();
  if (line.ends_with("\r")) line.pop_back();
  if (line.find_first_of("\r\n") != std::string::npos) {
    reason = "The signature is not one line";
    return std::nullopt;
  }
  const std::optional<std::string> bytes = Base64Bytes(line);
  if (!bytes) {
    reason = "The signature is not base64 text";
    return std::nullopt;
  }
  // 64 bytes take 88 characters ending in "==": 88 / 4 * 3 is 66, less 2 for the padding.
  if (bytes->size() != kSignatureSize) {
    reason = "The signature has " + std::to_string(bytes->size()) + " bytes instead of " +
             std::to_string(kSignatureSize);
    return std::nullopt;
  }
  return bytes;
}

// A bad key does not throw: key_ stays empty and Check returns keyProblem_ for every installer.
TUpdateSignature::TUpdateSignature(const std::string& publicKey) {
  if (publicKey.empty()) {
    keyProblem_ = "No key to check the update installer's signature with";
    return;
  }
  const std::optional<std::string> raw = Base64Bytes(publicKey);
  if (!raw || raw->size() != kKeySize) {
    keyProblem_ =
        "The key to check the update installer's signature with is not 32 bytes of base64";
    return;
  }
  key_ = *raw;
}

std::string TUpdateSignature::Check(const std::string& installer) const {
  if (!HasKey()) return keyProblem_;
  std::string text;
  try {
    text = ReadOwnFile(TLocalProc::UpdateSignatureFile(installer), kMaxSignatureBytes);
  } catch (const std::system_error& E) {
    // The code file_too_large marks a file over the limit; other system errors, a missing file
    // among them, are reported as no signature.
    return E.code() == std::errc::file_too_large
               ? "The signature file is larger than " + std::to_string(kMaxSignatureBytes) +
                     " bytes"
               : "No signature of the installer: " + std::string(E.what());
  }
  std::string reason;
  const std::optional<std::string> signature = DecodeUpdateSignature(text, reason);
  if (!signature) return reason;
  const TMappedFile file(installer);
  if (!file.Problem().empty()) return file.Problem();
  if (!Verified(key_, *signature, file)) return "The installer's signature does not match";
  return {};
}

std::string TrustedUpdateKey() {
  try {
    Registry machine(RegRoot::LocalMachine, RegAccess::ReadOnly);
    // A value that is set wins even when it is no usable key; the build's key serves only when the
    // value is missing or empty, or reading it throws.
    if (const auto key = machine.ReadString("Software\\Vexil", "UpdatePublicKey");
        key && !key->empty()) {
      return *key;
    }
  } catch (const std::exception&) {
    // No machine hive: the build's key.
  }
  return build::kUpdatePublicKey;
}

void InstallUpdateSignatureCheck() {
  const auto signature = std::make_shared<TUpdateSignature>(TrustedUpdateKey());
  const auto told = std::make_shared<std::atomic<bool>>(false);
  // The callback outlives this function, so it shares ownership of the key and the flag, and its
  // copies use the same two.
  TLocalProc::SetUpdateFileCheck([signature, told](const std::string& installer) {
    std::string verdict = signature->Check(installer);
    // exchange returns the earlier value, so of several threads arriving together just one gets
    // false and writes the log line.
    if (!signature->HasKey() && !told->exchange(true)) {
      if (TLog* log = gLog.Get()) log->AddText(verdict, "TUpdateSignature.Check");
    }
    return verdict;
  });
}

}  // namespace vexil
