// The operations of the web object: the jax flavour forwards to its
// wrapper, the other flavours answer their neutral result without a call.
#include "serverapi/MyWeb.h"

namespace vexil {

bool TMyWeb::IsVerified(bool& AVerified) {
  return Forward(
      true, [&](TMyWebJax& jax) { return jax.IsVerified(AVerified); }, [&] { AVerified = true; });
}

TAccountInfo TMyWeb::GetAccountInfo() {
  return Forward(TAccountInfo{}, [](TMyWebJax& jax) { return jax.GetAccountInfo(); });
}

TAccountInfo TMyWeb::GetAccountInfo(const std::string& ALogin, const std::string& APassword) {
  return Forward(TAccountInfo{},
                 [&](TMyWebJax& jax) { return jax.GetAccountInfo(ALogin, APassword); });
}

std::string TMyWeb::signUp(const std::string& login, const std::string& password) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.signUp(login, password); });
}

std::string TMyWeb::signUpWithName(const std::string& login, const std::string& password,
                                   const std::string& FirstName, const std::string& LastName) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.signUpWithName(login, password, FirstName, LastName);
  });
}

std::int64_t TMyWeb::getFreeSpace() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getFreeSpace(); });
}

std::int64_t TMyWeb::getMaxFileSize() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getMaxFileSize(); });
}

std::int64_t TMyWeb::getOwnedSizeLimit() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getOwnedSizeLimit(); });
}

std::int64_t TMyWeb::getNotOwnedSizeLimit() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getNotOwnedSizeLimit(); });
}

std::string TMyWeb::login(bool AWithoutLoginForm) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.login(AWithoutLoginForm); });
}

bool TMyWeb::verifyEmail() {
  return Forward(false, [](TMyWebJax& jax) { return jax.verifyEmail(); });
}

std::int64_t TMyWeb::getSharedDirSize(std::int64_t FolderID) {
  return Forward<std::int64_t>(-1, [&](TMyWebJax& jax) { return jax.getSharedDirSize(FolderID); });
}

bool TMyWeb::deleteFile(std::int64_t fileID) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.deleteFile(fileID); });
}

bool TMyWeb::deleteFileFinal(std::int64_t fileID) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.deleteFileFinal(fileID); });
}

}  // namespace vexil
