/*
 * Each item operation here acquires a web object for that one call, runs the operation of the same
 * name on it and hands the answer back, or a fixed neutral value when no object could be had.
 * ThroughWeb holds that pattern, and FlaggedListing adds the handling of a failure flag for two of
 * the listings. The connection check and the exception classification need no web object and go to
 * free functions instead. InstallItemServer passes an instance to SetItemServer.
 */
#include "serverapi/ItemServerWeb.h"

#include <span>
#include <utility>

#include "serverapi/ConnectionGate.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

// The web object's answer: one from the pool, `neutral` when none could be
// had. The object itself answers neutrally for a flavour without a wrapper.
template <class R, class Call>
R ThroughWeb(R neutral, Call&& call) {
  // The holder stays in scope until the answer has been built, so the web object remains held for
  // the whole call. Two operations in a row each acquire their own.
  IMyWeb web = AcquireMyWeb();
  if (!web) return neutral;
  return call(*web.GetInstance());
}

using TListCall = TMyWeb::TItemList (TMyWeb::*)(bool&);

// A listing that reports failure through its flag: nil on failure.
std::unique_ptr<TMyItemList> FlaggedListing(TListCall call) {
  return ThroughWeb(std::unique_ptr<TMyItemList>(), [call](TMyWeb& web) {
    bool isError = false;
    auto listing = (web.*call)(isError);
    // A listing that arrives together with the flag is dropped, so a partly read one cannot pass
    // for complete. Nil therefore means either a failure or no web object.
    if (isError) listing.reset();
    return listing;
  });
}

}  // namespace

std::string TItemServerWeb::getFileDownloadLink(std::int64_t id) {
  return ThroughWeb(std::string(), [&](TMyWeb& web) { return web.getFileDownloadLink(id); });
}

TOwnedRef<TMyItem> TItemServerWeb::getItemInfo(std::int64_t id, bool isFile, bool& isError) {
  // Without a web object isError is not written, so the caller has to set it before the call.
  return ThroughWeb(TOwnedRef<TMyItem>(),
                    [&](TMyWeb& web) { return web.getItemInfo(id, isFile, isError); });
}

std::string TItemServerWeb::getDirectLink(const std::string& link) {
  return ThroughWeb(std::string(), [&](TMyWeb& web) { return web.getDirectLink(link); });
}

std::string TItemServerWeb::getDirectLinkEx(const std::string& link) {
  return ThroughWeb(std::string(), [&](TMyWeb& web) { return web.getDirectLinkEx(link); });
}

std::string TItemServerWeb::renameEx(std::int64_t id, bool isFile, const std::string& newName) {
  return ThroughWeb(std::string(), [&](TMyWeb& web) { return web.renameEx(id, isFile, newName); });
}

std::string TItemServerWeb::getPreviewLink(std::int64_t id) {
  return ThroughWeb(std::string(), [&](TMyWeb& web) { return web.getPreviewLink(id); });
}

std::int64_t TItemServerWeb::createNewFolder(std::int64_t parentId, const std::string& name) {
  // The type is spelled out because a plain 0 would make R an int, and a folder id above
  // 2147483647 would be cut on its way back.
  return ThroughWeb<std::int64_t>(0,
                                  [&](TMyWeb& web) { return web.createNewFolder(parentId, name); });
}

std::unique_ptr<TFolderProperties> TItemServerWeb::getFolderSharingProperties(std::int64_t id) {
  return ThroughWeb(std::unique_ptr<TFolderProperties>(),
                    [&](TMyWeb& web) { return web.getFolderSharingProperties(id); });
}

std::string TItemServerWeb::setFolderSharingProperties(std::int64_t id,
                                                       const TFolderProperties& properties) {
  return ThroughWeb(std::string(),
                    [&](TMyWeb& web) { return web.setFolderSharingProperties(id, properties); });
}

int TItemServerWeb::getInvitePermission(std::int64_t id) {
  // 255 is the answer without a web object; it still fits the byte that GetSharedFolderProperties
  // stores it in. The braces reject a narrowing conversion at compile time.
  return ThroughWeb(255, [&](TMyWeb& web) { return int{web.getInvitePermission(id)}; });
}

RFilePropertiesInfo TItemServerWeb::getFilePropertiesInfo(std::int64_t id) {
  RFilePropertiesInfo neutral;
  // A fileID of -1 tells the caller that no file was described.
  neutral.fileID = -1;
  return ThroughWeb(neutral, [&](TMyWeb& web) { return web.getFilePropertiesInfo(id); });
}

std::unique_ptr<TMyItemList> TItemServerWeb::getItems(std::int64_t id, int& errorCode) {
  return ThroughWeb(std::unique_ptr<TMyItemList>(),
                    [&](TMyWeb& web) { return web.getItems(id, errorCode); });
}

std::unique_ptr<TMyItemList> TItemServerWeb::getRecycleBinItems() {
  return FlaggedListing(&TMyWeb::getRecycleBinItems);
}

std::unique_ptr<TMyItemList> TItemServerWeb::getFavorites() {
  return FlaggedListing(&TMyWeb::getFavorites);
}

std::unique_ptr<TMyItemList> TItemServerWeb::getSharedWithMeItems() {
  // Always a list: no accepted invitation is an empty folder, not a failure.
  auto items = ThroughWeb(std::unique_ptr<TMyItemList>(), [](TMyWeb& web) {
    bool isError = false;
    return web.getSharedWithMeItems(isError);
  });
  return items ? std::move(items) : std::make_unique<TMyItemList>();
}

std::string TItemServerWeb::pasteFilesDirs(std::int64_t toDirId, bool makeCopy,
                                           const std::vector<std::int64_t>& fileIds,
                                           const std::vector<std::int64_t>& dirIds) {
  return ThroughWeb(std::string(), [&](TMyWeb& web) {
    // The spans only view the caller's vectors, which outlive this blocking call; nothing is
    // copied here.
    return web.pasteFilesDirs(toDirId, makeCopy, std::span(fileIds), std::span(dirIds));
  });
}

void TItemServerWeb::CheckAllConnectionFlags(int attempt, const std::string& context) {
  // Plain sleep, the pause wait skipped, the sign-in wait kept.
  vexil::CheckAllConnectionFlags(attempt, context, true, true, false);
}

int TItemServerWeb::ClassifyApiException(std::exception& E) {
  // The namespace must stay in the call: the bare name would find this member first and recurse
  // without end.
  return vexil::ClassifyApiException(E);
}

void InstallItemServer() {
  SetItemServer(std::make_shared<TItemServerWeb>());
}

}  // namespace vexil
