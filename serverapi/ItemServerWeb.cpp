#include "serverapi/ItemServerWeb.h"

#include <span>
#include <utility>

#include "serverapi/ConnectionGate.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

// The wrapper's answer through a web object of the pool; `neutral` when the
// object has no wrapper to ask.
template <class R, class Call>
R ThroughWrapper(R neutral, Call&& call) {
  IMyWeb web = AcquireMyWeb();
  if (!web || web->wsdlType != TWSDLType::wtJax || !web->myWebJax) return neutral;
  return call(*web->myWebJax);
}

using TListCall = TMyWebJax::TItemList (TMyWebJax::*)(bool&);

// A listing that reports failure through its flag: nil on failure.
std::unique_ptr<TMyItemList> FlaggedListing(TListCall call) {
  return ThroughWrapper(std::unique_ptr<TMyItemList>(), [call](TMyWebJax& jax) {
    bool isError = false;
    auto listing = (jax.*call)(isError);
    if (isError) listing.reset();
    return listing;
  });
}

}  // namespace

std::string TItemServerWeb::getFileDownloadLink(std::int64_t id) {
  return ThroughWrapper(std::string(), [&](TMyWebJax& jax) { return jax.getFileDownloadLink(id); });
}

TOwnedRef<TMyItem> TItemServerWeb::getItemInfo(std::int64_t id, bool isFile, bool& isError) {
  return ThroughWrapper(TOwnedRef<TMyItem>(),
                        [&](TMyWebJax& jax) { return jax.getItemInfo(id, isFile, isError); });
}

std::string TItemServerWeb::getDirectLink(const std::string& link) {
  return ThroughWrapper(std::string(), [&](TMyWebJax& jax) { return jax.getDirectLink(link); });
}

std::string TItemServerWeb::getDirectLinkEx(const std::string& link) {
  // A plain HTTP call of the web object itself, for every flavour.
  IMyWeb web = AcquireMyWeb();
  return web ? web->getDirectLinkEx(link) : std::string();
}

std::string TItemServerWeb::renameEx(std::int64_t id, bool isFile, const std::string& newName) {
  return ThroughWrapper(std::string(), [&](TMyWebJax& jax) {
    return isFile ? jax.renameFileEx(id, newName) : jax.renameFolderEx(id, newName);
  });
}

std::string TItemServerWeb::getPreviewLink(std::int64_t id) {
  return ThroughWrapper(std::string(), [&](TMyWebJax& jax) { return jax.getPreviewLink(id); });
}

std::int64_t TItemServerWeb::createNewFolder(std::int64_t parentId, const std::string& name) {
  return ThroughWrapper<std::int64_t>(
      0, [&](TMyWebJax& jax) { return jax.createNewFolder(parentId, name); });
}

std::unique_ptr<TFolderProperties> TItemServerWeb::getFolderSharingProperties(std::int64_t id) {
  return ThroughWrapper(std::unique_ptr<TFolderProperties>(),
                        [&](TMyWebJax& jax) { return jax.getFolderSharingProperties(id); });
}

std::string TItemServerWeb::setFolderSharingProperties(std::int64_t id,
                                                       const TFolderProperties& properties) {
  return ThroughWrapper(std::string(), [&](TMyWebJax& jax) {
    return jax.setFolderSharingProperties(id, properties);
  });
}

int TItemServerWeb::getInvitePermission(std::int64_t id) {
  return ThroughWrapper(255, [&](TMyWebJax& jax) { return int{jax.getInvitePermission(id)}; });
}

RFilePropertiesInfo TItemServerWeb::getFilePropertiesInfo(std::int64_t id) {
  RFilePropertiesInfo neutral;
  neutral.fileID = -1;
  return ThroughWrapper(neutral, [&](TMyWebJax& jax) { return jax.getFilePropertiesInfo(id); });
}

std::unique_ptr<TMyItemList> TItemServerWeb::getItems(std::int64_t id, int& errorCode) {
  return ThroughWrapper(std::unique_ptr<TMyItemList>(),
                        [&](TMyWebJax& jax) { return jax.getItems(id, errorCode); });
}

std::unique_ptr<TMyItemList> TItemServerWeb::getRecycleBinItems() {
  return FlaggedListing(&TMyWebJax::getRecycleBinItems);
}

std::unique_ptr<TMyItemList> TItemServerWeb::getFavorites() {
  return FlaggedListing(&TMyWebJax::getFavorites);
}

std::unique_ptr<TMyItemList> TItemServerWeb::getSharedWithMeItems() {
  auto items = std::make_unique<TMyItemList>();
  ThroughWrapper(0, [&](TMyWebJax& jax) {
    const auto invites = jax.getSharedDirsByInvitedEmail();
    if (!invites) return 0;
    for (auto invite = invites->rbegin(); invite != invites->rend(); ++invite) {
      if (invite->Status != eSharedEntityInviteStatus::seisAccepted) continue;
      bool isError = false;
      TOwnedRef<TMyItem> folder = jax.getItemInfo(invite->EntityID, false, isError);
      if (!isError && folder) items->Add(folder.release());
    }
    return 0;
  });
  return items;
}

std::string TItemServerWeb::pasteFilesDirs(std::int64_t toDirId, bool makeCopy,
                                           const std::vector<std::int64_t>& fileIds,
                                           const std::vector<std::int64_t>& dirIds) {
  return ThroughWrapper(std::string(), [&](TMyWebJax& jax) {
    return jax.pasteFilesDirs(toDirId, makeCopy, std::span(fileIds), std::span(dirIds));
  });
}

void TItemServerWeb::CheckAllConnectionFlags(int attempt, const std::string& context) {
  // Plain sleep, the pause wait skipped, the sign-in wait kept.
  vexil::CheckAllConnectionFlags(attempt, context, true, true, false);
}

int TItemServerWeb::ClassifyApiException(std::exception& E) {
  return vexil::ClassifyApiException(E);
}

void InstallItemServer() {
  SetItemServer(std::make_shared<TItemServerWeb>());
}

}  // namespace vexil
